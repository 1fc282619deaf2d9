#include "shopping/PhotoCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace {
constexpr int thumbnailReadQuality = 25;
} // namespace

std::optional<QByteArray> PhotoCodec::encodeJpeg(const QImage& picture) {
    if (picture.isNull()) {
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(picture)) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> PhotoCodec::encodePictureFile(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return encodeJpeg(reader.read());
}

QImage PhotoCodec::decode(const QString& path, QSize bounds, QSize* original) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize full = reader.size();
    // An orientation tag that turns the picture swaps its sides.
    if (full.isValid() &&
        reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        full.transpose();
    }
    if (original) {
        *original = full;
    }
    if (full.isValid() && !bounds.isEmpty() &&
        (full.width() > bounds.width() || full.height() > bounds.height())) {
        // Covers the bounds: the view crops the rest. JPEG decodes at a fraction of its size
        // without ever holding the whole picture.
        QSize scaled = full.scaled(bounds, Qt::KeepAspectRatioByExpanding);
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
            scaled.transpose();
        }
        reader.setScaledSize(scaled);
        // Far smaller than the picture (a thumbnail): the JPEG reader's fast path (a quality
        // below 50 picks the fast inverse DCT and plain chroma upsampling) costs less, and
        // nothing of it shows at that size.
        if (qint64(scaled.width()) * scaled.height() * 16 <= qint64(full.width()) * full.height()) {
            reader.setQuality(thumbnailReadQuality);
        }
    }
    return reader.read();
}
