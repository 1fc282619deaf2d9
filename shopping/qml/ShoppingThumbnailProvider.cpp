#include "ShoppingThumbnailProvider.h"

#include "shopping/PhotoCodec.h"

#include <QRunnable>
#include <QUrl>

namespace {
class DecodedPhoto : public QQuickImageResponse, public QRunnable {
public:
    DecodedPhoto(QString path, QSize size) : path_(std::move(path)), size_(size) {
        setAutoDelete(false);
    }

    void run() override {
        image_ = PhotoCodec::decode(path_, size_);
        Q_EMIT finished();
    }

    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }

    QString errorString() const override {
        return image_.isNull() ? QStringLiteral("The photo cannot be read") : QString();
    }

private:
    QString path_;
    QSize size_;
    QImage image_;
};
} // namespace

ShoppingThumbnailProvider::ShoppingThumbnailProvider() {
    // Two decoders keep up with scrolling without taking every core.
    pool_.setMaxThreadCount(2);
}

QQuickImageResponse* ShoppingThumbnailProvider::requestImageResponse(const QString& encodedPath,
                                                                     const QSize& requestedSize) {
    auto* response =
        new DecodedPhoto(QUrl::fromPercentEncoding(encodedPath.toUtf8()), requestedSize);
    pool_.start(response);
    return response;
}
