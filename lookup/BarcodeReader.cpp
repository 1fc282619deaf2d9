/*
 * Hooks a video sink's frame signal and, while active, decodes at most one downscaled frame per
 * interval, deactivating itself at the first code. Picture files go through the file decoder
 * instead. Codes arrive as `codeRead`, and file failures as `readFailed`.
 */
#include "lookup/BarcodeReader.h"

#include "lookup/BarcodeDecoder.h"
#include "platform/PicturesFolder.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QVideoFrame>

namespace {
// Reading a frame takes a good part of a frame's time: a few reads a second find a code as
// fast as a hand holds it still, and leave the view smooth.
constexpr qint64 frameReadInterval = 250;
constexpr int largestFrameWidth = 1280;
} // namespace

BarcodeReader::BarcodeReader(QObject* parent) : QObject(parent) {}

void BarcodeReader::setVideoSink(QVideoSink* sink) {
    if (sink_ == sink) {
        return;
    }
    // The old sink's connection is dropped first, so a replaced sink's frames stop arriving.
    disconnect(frames_);
    sink_ = sink;
    if (sink_) {
        frames_ = connect(sink_, &QVideoSink::videoFrameChanged, this, &BarcodeReader::readFrame);
    }
    Q_EMIT videoSinkChanged();
}

bool BarcodeReader::cameraAvailable() const {
    return !QMediaDevices::videoInputs().isEmpty();
}

void BarcodeReader::setActive(bool active) {
    if (active_ == active) {
        return;
    }
    active_ = active;
    // The first frame after a change is then read at once instead of waiting out the interval.
    sinceLastRead_.invalidate();
    Q_EMIT activeChanged();
}

void BarcodeReader::readFrame(const QVideoFrame& frame) {
    if (!active_ || !frame.isValid()) {
        return;
    }
    // For example, a frame 100 ms after the last read is skipped; one at 250 ms or later is read
    // and restarts the timer.
    if (sinceLastRead_.isValid() && sinceLastRead_.elapsed() < frameReadInterval) {
        return;
    }
    sinceLastRead_.start();
    QImage picture = frame.toImage();
    if (picture.width() > largestFrameWidth) {
        picture = picture.scaledToWidth(largestFrameWidth);
    }
    if (const auto code = decodeBarcode(picture)) {
        // Deactivated before the signal, so frames arriving afterwards are ignored and the code is
        // reported once.
        setActive(false);
        Q_EMIT codeRead(code->text, code->format);
    }
}

QUrl BarcodeReader::picturesFolder() {
    return ::picturesFolder();
}

void BarcodeReader::readPicture(const QUrl& file) {
    QString error;
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (const auto code = decodeBarcodeFile(path, &error)) {
        Q_EMIT codeRead(code->text, code->format);
    } else {
        Q_EMIT readFailed(error);
    }
}
