#include "lookup/BarcodeForms.h"

QString expandUpcE(const QString& code) {
    if (code.size() != 8) {
        return {};
    }
    // N X1 X2 X3 X4 X5 X6 K
    const QString n = code.mid(0, 1);
    const QString x1 = code.mid(1, 1);
    const QString x2 = code.mid(2, 1);
    const QString x3 = code.mid(3, 1);
    const QString x4 = code.mid(4, 1);
    const QString x5 = code.mid(5, 1);
    const QChar x6 = code.at(6);
    const QString k = code.mid(7, 1);
    switch (x6.unicode()) {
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
    if (code.size() == 12) {
        return QStringLiteral("0") + code;
    }
    if (code.size() == 8) {
        const QString expanded = expandUpcE(code);
        if (expanded.size() == 12) {
            return expanded;
        }
    }
    return std::nullopt;
}
