#pragma once

#include <QImage>
#include <QString>

#include <optional>

// A code read from a picture: its text as the symbol holds it and the symbology's name
// ("EAN-13", "Code39", "PDF417", ...).
struct ScannedCode {
    QString text;
    QString format;
};

// Reads the first barcode of the scanner's symbologies in a picture: EAN-8, EAN-13 (UPC-A
// symbols read as their 13-digit form), UPC-E, Code 39 (with or without its mod 43 check
// character, which then stays part of the text), Code 93, Code 128, PDF417 and Aztec.
// Nothing when the picture holds none of them.
std::optional<ScannedCode> decodeBarcode(const QImage& picture);

// The same for a picture file; `error` says why nothing was read (no such file, not a picture,
// no barcode).
std::optional<ScannedCode> decodeBarcodeFile(const QString& path, QString* error);
