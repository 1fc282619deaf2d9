#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Small pictures of photos kept as files, so that a photo is decoded for a row once, not each
// time a list shows it: decoding a 12-megapixel JPEG even at an eighth of its size reads all of
// its bytes (tens of milliseconds), its thumbnail file a few kilobytes. An entry is named after
// the photo's path, its size and time of change and the size asked for, so a changed photo gets
// a new entry. Safe to use from several threads at once.
class ThumbnailCache {
public:
    // Without a folder nothing is kept and every thumbnail is decoded.
    explicit ThumbnailCache(QString folder);

    // The largest size kept; anything larger (the full-screen view) is decoded each time.
    static constexpr int largestSide = 256;

    // The photo at `path` covering `bounds`, as PhotoCodec::decode gives it; a null image when it
    // cannot be read.
    QImage thumbnail(const QString& path, QSize bounds) const;

    const QString& folder() const { return folder_; }

private:
    QString entryPath(const QString& path, QSize bounds) const;

    QString folder_;
};
