#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Item photos as files: JPEG at quality 90 of 100 (what the eye cannot tell from the original, at
// a third to a fifth of the size of maximum quality), the picture neither scaled nor cropped; and
// decoding straight at the size a view shows, so a list of large photos never holds them whole.
namespace PhotoCodec {
inline constexpr int jpegQuality = 90;

std::optional<QByteArray> encodeJpeg(const QImage& picture);
// The picture file at `path` (any format Qt reads, turned upright by its orientation tag),
// encoded as JPEG.
std::optional<QByteArray> encodePictureFile(const QString& path);
// The picture at `path` decoded so that it covers `bounds` (aspect kept); the whole picture when
// `bounds` is empty. `original` gets the picture's full size. A null image when it cannot be read.
QImage decode(const QString& path, QSize bounds, QSize* original = nullptr);
} // namespace PhotoCodec
