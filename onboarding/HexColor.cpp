/*
 * Turns colour text into four integer channel values. Non-alphanumeric characters are stripped
 * from both ends, so "#FFaa00;" is read as "FFaa00". The length of the trimmed text chooses the
 * layout, and lengths 8, 6 and 3 are accepted. Any other length gives one fixed value.
 */
#include "onboarding/HexColor.h"

namespace {
bool isLetterOrDigit(QChar c) {
    return c.isLetterOrNumber();
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}
} // namespace

HexColor colorFromHex(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !isLetterOrDigit(text.at(begin))) {
        ++begin;
    }
    while (end > begin && !isLetterOrDigit(text.at(end - 1))) {
        --end;
    }
    const QStringView trimmed = QStringView(text).mid(begin, end - begin);

    // The longest prefix of hex digits, as an unsigned 64-bit number (more digits wrap, as an
    // unsigned scanner does; only lengths up to 8 are used below).
    quint64 number = 0;
    for (const QChar c : trimmed) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            break;
        }
        number = (number << 4) | quint64(digit);
    }

    const auto byte = [number](int shift) { return int((number >> shift) & 0xFF); };
    // For 8 digits, the first two give the fourth value, so "80FF0000" gives 255, 0, 0, 128. For 6
    // digits the fourth value is 255.
    switch (trimmed.size()) {
    case 8:
        return HexColor{byte(16), byte(8), byte(0), byte(24)};
    case 6:
        return HexColor{byte(16), byte(8), byte(0), 255};
    case 3:
        // Each shorthand digit is repeated by multiplying by 17, so "F80" gives 255, 136, 0 and
        // 255.
        return HexColor{int((number >> 8) & 0xF) * 17, int((number >> 4) & 0xF) * 17,
                        int(number & 0xF) * 17, 255};
    default:
        return HexColor{1, 1, 0, 1};
    }
}
