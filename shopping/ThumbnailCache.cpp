/*
 * Caches decoded photo thumbnails as JPEG files in one folder. entryPath names an entry by the
 * SHA-1 of the photo's identity and the requested bounds; thumbnail returns that file when it
 * loads, and otherwise decodes the photo and writes the result back.
 */
#include "shopping/ThumbnailCache.h"

#include "shopping/PhotoCodec.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

ThumbnailCache::ThumbnailCache(QString folder) : folder_(std::move(folder)) {}

QString ThumbnailCache::entryPath(const QString& path, QSize bounds) const {
    const QFileInfo photo(path);
    // With no folder, or when the photo is not a regular file, there is no entry, and thumbnail
    // decodes directly.
    if (folder_.isEmpty() || !photo.isFile()) {
        return {};
    }
    // The key holds the absolute path, byte size, modification time in ms and bounds, so changing
    // any one of them names a different file; entries for older versions stay in the folder.
    const QString key = QStringLiteral("%1|%2|%3|%4x%5")
                            .arg(photo.absoluteFilePath())
                            .arg(photo.size())
                            .arg(photo.lastModified().toMSecsSinceEpoch())
                            .arg(bounds.width())
                            .arg(bounds.height());
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    return folder_ + u'/' + QString::fromLatin1(hash.toHex()) + QStringLiteral(".jpg");
}

QImage ThumbnailCache::thumbnail(const QString& path, QSize bounds) const {
    // Only sizes that are non-empty and at most 256 on each side are cached; for example, 300x200
    // is decoded on every call.
    const bool keep =
        !bounds.isEmpty() && bounds.width() <= largestSide && bounds.height() <= largestSide;
    const QString entry = keep ? entryPath(path, bounds) : QString();
    if (entry.isEmpty()) {
        return PhotoCodec::decode(path, bounds);
    }
    QImage cached(entry, "jpeg");
    if (!cached.isNull()) {
        return cached;
    }
    QImage image = PhotoCodec::decode(path, bounds);
    if (image.isNull()) {
        return image;
    }
    // Written whole or not at all; a cache that cannot be written only costs the next decode.
    QDir().mkpath(folder_);
    // QSaveFile writes to a temporary file and only replaces the entry on commit, so a failed
    // write leaves no partial JPEG behind.
    QSaveFile file(entry);
    if (file.open(QIODevice::WriteOnly)) {
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(90);
        if (writer.write(image)) {
            file.commit();
        }
    }
    return image;
}
