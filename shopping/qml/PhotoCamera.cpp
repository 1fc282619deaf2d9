/*
 * Runs the QML camera singleton. available() creates QMediaDevices lazily and keeps the answer
 * current as cameras come and go. start() builds a capture session from the default camera, an
 * image capture and the viewfinder, and forwards their signals; stop() tears them down again.
 * capture() records where the picture should go and triggers the shot; the delivered image then
 * reaches pictureTaken, which hands it to ShoppingPhotos.
 */
#include "PhotoCamera.h"

#include "shopping/PhotoCodec.h"
#include "shopping/ShoppingPhotos.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>

PhotoCamera::PhotoCamera(QObject* parent) : QObject(parent) {}

PhotoCamera::~PhotoCamera() {
    // Releases the camera if a view left it running.
    stop();
}

bool PhotoCamera::available() const {
    if (!devices_) {
        // Every row's menu asks: the answer is kept until the cameras change.
        auto* self = const_cast<PhotoCamera*>(this);
        devices_ = new QMediaDevices(self);
        available_ = !QMediaDevices::videoInputs().isEmpty();
        // A camera plugged in or out shows or hides "take photo".
        connect(devices_, &QMediaDevices::videoInputsChanged, self, [self] {
            self->available_ = !QMediaDevices::videoInputs().isEmpty();
            Q_EMIT self->availableChanged();
        });
    }
    return available_;
}

bool PhotoCamera::active() const {
    return camera_ && camera_->isActive();
}

bool PhotoCamera::readyForCapture() const {
    return imageCapture_ && imageCapture_->isReadyForCapture();
}

void PhotoCamera::setVideoOutput(QObject* output) {
    if (videoOutput_ == output) {
        return;
    }
    videoOutput_ = output;
    // The session exists only between start and stop; outside that window the output is just
    // remembered and applied at start.
    if (session_) {
        session_->setVideoOutput(output);
    }
    Q_EMIT videoOutputChanged();
}

void PhotoCamera::setErrorString(const QString& text) {
    if (errorString_ != text) {
        errorString_ = text;
        Q_EMIT errorStringChanged();
    }
}

void PhotoCamera::start() {
    // Calling start again while running does nothing, and so does calling it with no camera, in
    // which case errorString is left unchanged.
    if (camera_ || !available()) {
        return;
    }
    setErrorString({});
    session_ = std::make_unique<QMediaCaptureSession>();
    // The camera and the capture are children of this object, and stop deletes them explicitly.
    camera_ = new QCamera(QMediaDevices::defaultVideoInput(), this);
    imageCapture_ = new QImageCapture(this);
    session_->setCamera(camera_);
    session_->setImageCapture(imageCapture_);
    session_->setVideoOutput(videoOutput_);
    connect(camera_, &QCamera::activeChanged, this, &PhotoCamera::activeChanged);
    connect(camera_, &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString& text) { setErrorString(text); });
    connect(imageCapture_, &QImageCapture::readyForCaptureChanged, this,
            &PhotoCamera::readyForCaptureChanged);
    connect(imageCapture_, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString& text) { setErrorString(text); });
    connect(imageCapture_, &QImageCapture::imageCaptured, this,
            [this](int, const QImage& picture) { pictureTaken(picture); });
    camera_->start();
}

void PhotoCamera::stop() {
    // A picture still on its way when the view closes is not wanted any more.
    target_ = {};
    if (!camera_) {
        return;
    }
    // The session is destroyed before the camera and the capture it points to are deleted.
    camera_->stop();
    session_.reset();
    delete imageCapture_;
    imageCapture_ = nullptr;
    delete camera_;
    camera_ = nullptr;
    // Both signals fire so QML re-reads active and readyForCapture, which are now false.
    Q_EMIT activeChanged();
    Q_EMIT readyForCaptureChanged();
}

void PhotoCamera::capture(ShoppingPhotos* photos, const QString& itemId, const QString& product) {
    // If capture is not ready, nothing is taken; the target stays set until stop clears it or the
    // next capture replaces it.
    target_ = {photos, itemId, product};
    if (readyForCapture()) {
        imageCapture_->capture();
    }
}

void PhotoCamera::pictureTaken(const QImage& picture) {
    // `photos` is a QPointer, so it reads null once ShoppingPhotos is destroyed or after stop
    // clears the target; a picture that arrives then is dropped.
    if (!target_.photos || picture.isNull()) {
        return;
    }
    // The same way as a picked file: encoded off the UI thread, written, referenced, uploaded.
    target_.photos->storeShoppingPhoto(target_.itemId, target_.product,
                                       [picture] { return PhotoCodec::encodeJpeg(picture); });
    // Clearing the target means a second delivered picture is not stored again.
    target_ = {};
    Q_EMIT captured();
}
