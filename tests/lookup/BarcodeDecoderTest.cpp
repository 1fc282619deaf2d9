// The scanner's decoder on pictures made by other encoders: GNU barcode for the linear
// symbologies, zxing-cpp's writer for PDF417 and Aztec.

#include "lookup/BarcodeDecoder.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

namespace {
// Drawing the digits under a symbol needs fonts, and fonts need the GUI application.
void ensureGuiApplication() {
    // The offscreen platform is set before the application exists, so the test needs no display;
    // an application that another test already created is reused as it is.
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // argc and argv are static because the application keeps using them for its whole life,
        // and this application is never deleted.
        static int argc = 1;
        static char name[] = "tst_lookup_scanner";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}

// GNU barcode draws the symbol as SVG; it is rasterised on white at three pixels per point and
// saved as PNG, as a photo of a label would come in.
QImage gnuBarcodePicture(const QString& encoding, const QString& text, bool withChecksum = true) {
    // The text and encoding go on the command line, and the symbol is read from standard output;
    // "-c" is added only when the checksum is to be left out.
    QStringList args{QStringLiteral("-b"), text, QStringLiteral("-e"), encoding,
                     QStringLiteral("-S")};
    if (!withChecksum) {
        args << QStringLiteral("-c");
    }
    QProcess process;
    process.start(QStringLiteral("barcode"), args);
    // A process that cannot start, runs past ten seconds or exits with non-zero status gives a
    // null QImage; the caller's ASSERT_FALSE(isNull) then reports it with the case title.
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        return {};
    }
    // The renderer and painter below need the GUI application for the digits' fonts, so it is
    // created before they are.
    ensureGuiApplication();
    QSvgRenderer svg(process.readAllStandardOutput());
    if (!svg.isValid()) {
        return {};
    }
    // The image is three times the SVG's default size each way, and render() scales the drawing to
    // fill it; the white fill makes every spot the drawing leaves untouched read as background.
    QImage picture(svg.defaultSize() * 3, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    svg.render(&painter);
    return picture;
}

// The matrix comes from the requested 300 by 300 and the symbol's own shape, so the picture takes
// its size from the matrix and not from those numbers; the margin of 10 leaves a quiet zone around
// the symbol.
QImage zxingPicture(ZXing::BarcodeFormat format, const std::string& text) {
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(format).setMargin(10).encode(text, 300, 300);
    QImage picture(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            // Each set cell becomes one black pixel and each clear cell one white pixel.
            picture.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return picture;
}

// Each character's position in the 43-character alphabet is added up, and the sum modulo 43 picks
// the check character; for "AB" that is 10 + 11 = 21, which gives "L".
QChar code39Mod43(const QString& text) {
    static const QString alphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%");
    int sum = 0;
    for (const QChar c : text) {
        sum += int(alphabet.indexOf(c));
    }
    return alphabet.at(sum % 43);
}

// The title labels failure messages and names the PNG file; text and format are what the decoder
// must report for the picture.
struct PictureCase {
    std::string title;
    QImage picture;
    QString text;
    QString format;
};

// Each picture is saved to a temporary PNG and read back through decodeBarcodeFile, and the first
// case that fails stops the loop.
TEST(BarcodeDecoder, ReadsEveryScannerSymbology) {
    if (QStandardPaths::findExecutable(QStringLiteral("barcode")).isEmpty()) {
        GTEST_SKIP() << "GNU barcode is not installed";
    }
    // The same text is drawn once without and once with its check character; with it, the decoder
    // must hand the check character back as part of the text.
    const QString code39 = QStringLiteral("KESTROVA-39");
    // UPC-E gets seven digits and must be read as eight, because the symbol adds a check digit.
    const QList<PictureCase> cases{
        {"EAN-13", gnuBarcodePicture(QStringLiteral("ean"), QStringLiteral("4006795360066")),
         QStringLiteral("4006795360066"), QStringLiteral("EAN-13")},
        {"EAN-8", gnuBarcodePicture(QStringLiteral("ean"), QStringLiteral("24050418")),
         QStringLiteral("24050418"), QStringLiteral("EAN-8")},
        // A UPC-A symbol comes in as its 13-digit EAN form.
        {"UPC-A", gnuBarcodePicture(QStringLiteral("upc"), QStringLiteral("051000012517")),
         QStringLiteral("0051000012517"), QStringLiteral("EAN-13")},
        {"UPC-E", gnuBarcodePicture(QStringLiteral("upc-e"), QStringLiteral("0425261")),
         QStringLiteral("04252614"), QStringLiteral("UPC-E")},
        {"Code 39", gnuBarcodePicture(QStringLiteral("39"), code39, false), code39,
         QStringLiteral("Code39")},
        {"Code 39 mod 43", gnuBarcodePicture(QStringLiteral("39"), code39, true),
         code39 + code39Mod43(code39), QStringLiteral("Code39")},
        {"Code 93", gnuBarcodePicture(QStringLiteral("93"), QStringLiteral("SHELF 12")),
         QStringLiteral("SHELF 12"), QStringLiteral("Code93")},
        {"Code 128", gnuBarcodePicture(QStringLiteral("128"), QStringLiteral("Tea/Green?x=1")),
         QStringLiteral("Tea/Green?x=1"), QStringLiteral("Code128")},
        {"PDF417", zxingPicture(ZXing::BarcodeFormat::PDF417, "PDF417 pantry 42"),
         QStringLiteral("PDF417 pantry 42"), QStringLiteral("PDF417")},
        {"Aztec", zxingPicture(ZXing::BarcodeFormat::Aztec, "Aztec 8710161532068"),
         QStringLiteral("Aztec 8710161532068"), QStringLiteral("Aztec")},
    };
    // The folder is removed with the test unless the environment variable is set.
    QTemporaryDir folder;
    // KESTROVA_KEEP_PICTURES=1 keeps the pictures for trying the scanner by hand.
    folder.setAutoRemove(qEnvironmentVariableIsEmpty("KESTROVA_KEEP_PICTURES"));
    for (const PictureCase& c : cases) {
        ASSERT_FALSE(c.picture.isNull()) << c.title;
        // Through a PNG file, as `scan-image` and the picture fallback of the scanner read it.
        const QString path = folder.filePath(QString::fromStdString(c.title) + ".png");
        ASSERT_TRUE(c.picture.save(path));
        QString error;
        // The error text is filled in only for the failure message when no code comes back.
        const auto code = decodeBarcodeFile(path, &error);
        ASSERT_TRUE(code.has_value()) << c.title << ": " << error.toStdString();
        EXPECT_EQ(code->text, c.text) << c.title;
        EXPECT_EQ(code->format, c.format) << c.title;
    }
    // The path is printed only when the pictures are kept, since otherwise the folder is already
    // gone when the test ends.
    if (!folder.autoRemove()) {
        std::printf("pictures kept in %s\n", qPrintable(folder.path()));
    }
}

// A 90-degree turn leaves the bars horizontal in the picture. It goes straight to decodeBarcode
// without a PNG file, so it also covers the in-memory entry point.
TEST(BarcodeDecoder, ReadsATurnedLabel) {
    if (QStandardPaths::findExecutable(QStringLiteral("barcode")).isEmpty()) {
        GTEST_SKIP() << "GNU barcode is not installed";
    }
    const QImage upright =
        gnuBarcodePicture(QStringLiteral("ean"), QStringLiteral("8412500910406"));
    const QImage turned = upright.transformed(QTransform().rotate(90));
    const auto code = decodeBarcode(turned);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(code->text, QStringLiteral("8412500910406"));
}

TEST(BarcodeDecoder, SymbologiesOutsideTheScannersAreNotRead) {
    // A QR code is a fine barcode, but not one the scanner offers.
    EXPECT_FALSE(decodeBarcode(zxingPicture(ZXing::BarcodeFormat::QRCode, "4006795360066")));
    // A picture with nothing on it and a null QImage both give no code.
    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(decodeBarcode(blank));
    EXPECT_FALSE(decodeBarcode(QImage()));
}

// A missing file must be named as such in the error text.
TEST(BarcodeDecoder, FileErrorsSayWhy) {
    QTemporaryDir folder;
    QString error;
    EXPECT_FALSE(decodeBarcodeFile(folder.filePath(QStringLiteral("missing.png")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("no such file"))) << error.toStdString();

    // The name ends in ".png" but the bytes are plain text, so the file exists and is still no
    // picture; all that is asked is some message.
    const QString notAPicture = folder.filePath(QStringLiteral("notes.png"));
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("milk, eggs");
    file.close();
    error.clear();
    EXPECT_FALSE(decodeBarcodeFile(notAPicture, &error));
    EXPECT_FALSE(error.isEmpty());
}
} // namespace
