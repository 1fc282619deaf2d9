#include "platform/EmailAddress.h"

namespace EmailAddress {

namespace {

// Full case folding differs from QString::toCaseFolded (simple folding) only where one character
// folds to several; these are the ones an address can plausibly hold.
QString foldFully(const QString& text) {
    QString folded = text.toCaseFolded();
    folded.replace(QChar(0x00DF), QStringLiteral("ss"));           // ß
    folded.replace(QChar(0x1E9E), QStringLiteral("ss"));           // ẞ
    folded.replace(QChar(0x0130), QStringLiteral("i\u0307"));      // İ
    folded.replace(QChar(0x0149), QStringLiteral("\u02BCn"));      // ŉ
    folded.replace(QChar(0xFB00), QStringLiteral("ff"));           // ﬀ (NFKC already splits it)
    folded.replace(QChar(0x1E96), QStringLiteral("h\u0331"));      // ẖ
    folded.replace(QChar(0x1E97), QStringLiteral("t\u0308"));      // ẗ
    folded.replace(QChar(0x1E98), QStringLiteral("w\u030A"));      // ẘ
    folded.replace(QChar(0x1E99), QStringLiteral("y\u030A"));      // ẙ
    folded.replace(QChar(0x01F0), QStringLiteral("j\u030C"));      // ǰ
    folded.replace(QChar(0x0587), QStringLiteral("\u0565\u0582")); // և
    return folded;
}

} // namespace

QString comparisonForm(const QString& address) {
    return foldFully(address.normalized(QString::NormalizationForm_KC));
}

bool sameAddress(const QString& address, const QString& other) {
    return comparisonForm(address) == comparisonForm(other);
}

} // namespace EmailAddress
