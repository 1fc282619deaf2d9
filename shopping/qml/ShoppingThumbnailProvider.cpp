#include "ShoppingThumbnailProvider.h"

#include <QRunnable>
#include <QUrl>

namespace {
class DecodedPhoto : public QQuickImageResponse, public QRunnable {
public:
    DecodedPhoto(const ThumbnailCache& cache, QString path, QSize size)
        : cache_(cache)
        , path_(std::move(path))
        , size_(size) {
        setAutoDelete(false);
    }

    void run() override {
        image_ = cache_.thumbnail(path_, size_);
        // Announced on the thread that asked, at its next turn: by then the asker has connected
        // to `finished`, however fast the decoding was.
        QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
    }

    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }

    QString errorString() const override {
        return image_.isNull() ? QStringLiteral("The photo cannot be read") : QString();
    }

private:
    const ThumbnailCache& cache_;
    QString path_;
    QSize size_;
    QImage image_;
};
} // namespace

ShoppingThumbnailProvider::ShoppingThumbnailProvider(QString cacheFolder)
    : cache_(std::move(cacheFolder)) {
    // Two decoders keep up with scrolling without taking every core.
    pool_.setMaxThreadCount(2);
}

QQuickImageResponse* ShoppingThumbnailProvider::requestImageResponse(const QString& encodedPath,
                                                                     const QSize& requestedSize) {
    auto* response =
        new DecodedPhoto(cache_, QUrl::fromPercentEncoding(encodedPath.toUtf8()), requestedSize);
    pool_.start(response);
    return response;
}
