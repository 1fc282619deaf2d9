#include "store/TextHelpers.h"

#include <QTextBoundaryFinder>

namespace {
// Below U+0300 (where the combining marks begin) every code unit is a character of its own,
// except a carriage return followed by a line feed.
constexpr char16_t firstJoiningUnit = 0x0300;
// Below U+0600 no character joins the one after it (the prepended marks start there).
constexpr char16_t firstPrependUnit = 0x0600;

bool isSimple(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() >= firstJoiningUnit) {
            return false;
        }
    }
    return true;
}

bool isAscii(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isCharacterBoundary(QStringView text, qsizetype position) {
    if (position <= 0 || position >= text.size()) {
        return true;
    }
    const char16_t before = text.at(position - 1).unicode();
    const char16_t after = text.at(position).unicode();
    if (before < firstPrependUnit && after < firstJoiningUnit) {
        return !(before == u'\r' && after == u'\n');
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

QString asciiLower(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        o[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
    }
    return out;
}
} // namespace

qsizetype lengthWithoutTrailingBlanks(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ' && isCharacterBoundary(text, end - 1)) {
        --end;
    }
    return end;
}

QString trimTrailingBlanks(const QString& text) {
    qsizetype end = text.size();
    while (true) {
        end = lengthWithoutTrailingBlanks(QStringView(text).first(end));
        // A line feed is always a character of its own, unless it follows a carriage return.
        if (end > 0 && text.at(end - 1) == u'\n' && !(end >= 2 && text.at(end - 2) == u'\r')) {
            --end;
            continue;
        }
        break;
    }
    return end == text.size() ? text : text.left(end);
}

qsizetype characterCount(QStringView text) {
    if (isSimple(text)) {
        qsizetype count = text.size();
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (text.at(i) == u'\n' && text.at(i - 1) == u'\r') {
                --count;
            }
        }
        return count;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

QStringList characters(QStringView text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        out.append(text.sliced(start, end - start).toString());
        start = end;
    }
    return out;
}

QString leftCharacters(const QString& text, qsizetype maxCharacters) {
    // Every character takes at least one code unit.
    if (text.size() <= maxCharacters) {
        return text;
    }
    if (maxCharacters <= 0) {
        return {};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype count = 0; count < maxCharacters; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

QString typedText(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

QString lowercaseKey(const QString& text) {
    if (isAscii(text)) {
        return asciiLower(text);
    }
    return text.normalized(QString::NormalizationForm_C)
        .toLower()
        .normalized(QString::NormalizationForm_C);
}

bool sameLowercased(const QString& text, const QString& other) {
    return lowercaseKey(text) == lowercaseKey(other);
}

bool startsWithLowercased(const QString& text, const QString& lowercasePrefix) {
    const qsizetype n = lowercasePrefix.size();
    if (n == 0) {
        return true;
    }
    if (isAscii(lowercasePrefix) && text.size() >= n && isAscii(QStringView(text).first(n))) {
        // Only ASCII lowercases to ASCII here, except U+0130 and U+212A, which are not ASCII and
        // so take the full path below.
        const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
        const char16_t* p = reinterpret_cast<const char16_t*>(lowercasePrefix.constData());
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = t[i];
            if (((c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c) != p[i]) {
                return false;
            }
        }
        // The text's next code unit must begin a new character ("cafe" does not begin "café"
        // written with a combining accent).
        if (text.size() == n ||
            (t[n] < firstJoiningUnit && !(t[n - 1] == u'\r' && t[n] == u'\n'))) {
            return true;
        }
    }
    const QString key = lowercaseKey(text);
    return key.startsWith(lowercasePrefix) && isCharacterBoundary(key, n);
}
