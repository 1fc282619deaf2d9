#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVideoSink>

// The scanner view's eye: reads the first barcode from camera frames (a few frames a second)
// or from a picture file, and reports it once, as `codeRead`, or an error as `readFailed`.
class BarcodeReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    // Whether the device has a camera; without one the view offers a picture file instead.
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable CONSTANT)
    // Frames are read only while active; a code read ends it.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit BarcodeReader(QObject* parent = nullptr);

    QVideoSink* videoSink() const { return sink_; }
    void setVideoSink(QVideoSink* sink);
    bool cameraAvailable() const;
    bool active() const { return active_; }
    void setActive(bool active);

    Q_INVOKABLE void readPicture(const QUrl& file);
    // Where the picture dialog opens.
    Q_INVOKABLE static QUrl picturesFolder();

Q_SIGNALS:
    void videoSinkChanged();
    void activeChanged();
    void codeRead(const QString& code, const QString& format);
    void readFailed(const QString& description);

private:
    void readFrame(const QVideoFrame& frame);

    QPointer<QVideoSink> sink_;
    QMetaObject::Connection frames_;
    bool active_ = false;
    QElapsedTimer sinceLastRead_;
};
