#include "lookup/BarcodeForms.h"

#include "store/TextHelpers.h"

QString expandUpcE(const QString& code) {
    // Lengths and positions count characters: a scanned text may hold any characters.
    const QStringList c = characters(code);
    if (c.size() != 8) {
        return {};
    }
    // N X1 X2 X3 X4 X5 X6 K
    const QString& n = c[0];
    const QString& x1 = c[1];
    const QString& x2 = c[2];
    const QString& x3 = c[3];
    const QString& x4 = c[4];
    const QString& x5 = c[5];
    const QString& x6 = c[6];
    const QString& k = c[7];
    if (x6.size() != 1) {
        return {};
    }
    switch (x6.at(0).unicode()) {
    case u'0':
    case u'1':
    case u'2':
        return n + x1 + x2 + x6 + QStringLiteral("0000") + x3 + x4 + x5 + k;
    case u'3':
        return n + x1 + x2 + x3 + QStringLiteral("00000") + x4 + x5 + k;
    case u'4':
        return n + x1 + x2 + x3 + x4 + QStringLiteral("00000") + x5 + k;
    case u'5':
    case u'6':
    case u'7':
    case u'8':
    case u'9':
        return n + x1 + x2 + x3 + x4 + x5 + QStringLiteral("0000") + x6 + k;
    default:
        return {};
    }
}

std::optional<QString> nextBarcodeForm(const QString& code) {
    const qsizetype length = characterCount(code);
    if (length == 12) {
        // A code that starts with a combining mark takes the "0" into its first character and
        // stays twelve characters long: it has no longer form (else it would be tried forever).
        QString longer = QStringLiteral("0") + code;
        if (characterCount(longer) != 13) {
            return std::nullopt;
        }
        return longer;
    }
    if (length == 8) {
        const QString expanded = expandUpcE(code);
        if (characterCount(expanded) == 12) {
            return expanded;
        }
    }
    return std::nullopt;
}
