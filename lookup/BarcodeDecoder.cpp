/*
 * Finds the first barcode ZXing reads in a picture among a fixed set of symbologies. The file
 * variant loads the picture with Qt, fills `error` for each way it fails and passes the image to
 * the same decoder.
 */
#include "lookup/BarcodeDecoder.h"

#include <QFileInfo>
#include <QImageReader>

#include <ZXing/ReadBarcode.h>

namespace {
ZXing::DecodeHints scannerHints() {
    using ZXing::BarcodeFormat;
    ZXing::DecodeHints hints;
    hints.setFormats(BarcodeFormat::EAN8 | BarcodeFormat::EAN13 | BarcodeFormat::UPCE |
                     BarcodeFormat::Code39 | BarcodeFormat::Code93 | BarcodeFormat::Code128 |
                     BarcodeFormat::PDF417 | BarcodeFormat::Aztec);
    // A slower, more thorough search that also tries rotated images.
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // Code 39 is read with and without a check character: the symbol does not say which.
    hints.setValidateCode39CheckSum(false);
    return hints;
}
} // namespace

std::optional<ScannedCode> decodeBarcode(const QImage& picture) {
    if (picture.isNull()) {
        return std::nullopt;
    }
    // One byte per pixel, as ZXing's luminance view expects; `view` only points into `gray`, which
    // must outlive it.
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    // Qt pads image lines, so the real line stride is passed.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, scannerHints());
    if (!result.isValid()) {
        return std::nullopt;
    }
    return ScannedCode{QString::fromStdString(result.text()),
                       QString::fromLatin1(ZXing::ToString(result.format()))};
}

std::optional<ScannedCode> decodeBarcodeFile(const QString& path, QString* error) {
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("no such file: ") + path;
        return std::nullopt;
    }
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo reaches the decoder upright.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        *error = path + QStringLiteral(": ") + reader.errorString();
        return std::nullopt;
    }
    auto code = decodeBarcode(picture);
    if (!code) {
        *error = QStringLiteral("no barcode found in ") + path;
    }
    return code;
}
