#pragma once

#include "shopping/ShoppingPhotos.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qqmlregistration.h>

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaDevices;

// The camera behind the photo control's capture view: whether the device has a camera at all
// (the menu offers "take photo" only then), the viewfinder, and the picture taken, which goes the
// way of a picked picture file (`ShoppingPhotos::storeShoppingPhoto`: written as JPEG, referenced
// by the row and the name, uploaded).
//
//   VideoOutput { id: viewfinder }
//   onOpened: { PhotoCamera.videoOutput = viewfinder; PhotoCamera.start() }
//   captureButton.onClicked: PhotoCamera.capture(photos, itemId, product)
//   Connections { target: PhotoCamera; function onCaptured() { view.close() } }
//
// The camera runs only between `start` and `stop`; nothing is opened to answer `available`.
class PhotoCamera : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool readyForCapture READ readyForCapture NOTIFY readyForCaptureChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)
    // The viewfinder: a VideoOutput of the capture view.
    Q_PROPERTY(QObject* videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)

public:
    explicit PhotoCamera(QObject* parent = nullptr);
    ~PhotoCamera() override;

    bool available() const;
    bool active() const;
    bool readyForCapture() const;
    QString errorString() const { return errorString_; }
    QObject* videoOutput() const { return videoOutput_; }
    void setVideoOutput(QObject* output);

    // Opens the device's default camera into the viewfinder.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // Takes a picture for the row of the item `itemId`, named `product`; it is
    // stored when the camera delivers it (`pictureTaken`), and `captured` follows.
    Q_INVOKABLE void capture(ShoppingPhotos* photos, const QString& itemId, const QString& product);
    // The picture the camera delivered for the last `capture`: stored like a picked picture.
    Q_INVOKABLE void pictureTaken(const QImage& picture);

Q_SIGNALS:
    void availableChanged();
    void activeChanged();
    void readyForCaptureChanged();
    void errorStringChanged();
    void videoOutputChanged();
    // The picture taken is on its way into the row; the capture view closes.
    void captured();

private:
    void setErrorString(const QString& text);

    // Made on first use: asking for the devices loads the media backend.
    mutable QMediaDevices* devices_ = nullptr;
    mutable bool available_ = false;
    std::unique_ptr<QMediaCaptureSession> session_;
    QCamera* camera_ = nullptr;
    QImageCapture* imageCapture_ = nullptr;
    QPointer<QObject> videoOutput_;
    QString errorString_;

    struct Target {
        QPointer<ShoppingPhotos> photos;
        QString itemId;
        QString product;
    };
    Target target_;
};
