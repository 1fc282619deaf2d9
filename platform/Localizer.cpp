/*
 * Loads one string table per "<name>.lproj" folder under the resource root at construction, keyed
 * by the folder name without ".lproj", and chooses the default folder once from the preferred
 * language tags. After that, lookups only read tables_ and defaultFolder_. localizedText maps a
 * LocaleInfo to a folder, with special cases for Chinese scripts and Portuguese regions, and falls
 * back to defaultLookup, which tries the default folder, then "en", then returns the key.
 * parseStrings is a small scanner for the "key" = "value"; format that stops at the first entry it
 * cannot read.
 */
#include "platform/Localizer.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {
// The last resort both for the default folder and for lookups, and the language used when a locale
// has none.
const QString fallbackFolder = QStringLiteral("en");

// True only when text has exactly `length` ASCII letters, all lower case or all upper case as
// `upper` asks; "De" fails both.
bool isLetters(const QString& text, int length, bool upper) {
    if (text.size() != length) {
        return false;
    }
    for (const QChar c : text) {
        if (!(upper ? (c >= u'A' && c <= u'Z') : (c >= u'a' && c <= u'z'))) {
            return false;
        }
    }
    return true;
}
} // namespace

// Splits on '-' and '_'. The first part becomes the language when it has two or three lower-case
// letters, and any later part of two upper-case letters or three digits becomes the region, the
// last such part winning. "zh-Hant_TW" gives "zh" and "TW" ("Hant" fits neither), "es-419" gives
// region "419", and "EN" gives no language.
LocaleInfo LocaleInfo::fromIdentifier(const QString& identifier) {
    LocaleInfo info;
    info.identifier = identifier;
    const QStringList parts = identifier.split(QRegularExpression(QStringLiteral("[-_]")));
    if (!parts.isEmpty() &&
        (isLetters(parts.first(), 2, false) || isLetters(parts.first(), 3, false))) {
        info.language = parts.first();
    }
    for (int i = 1; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        bool digits = part.size() == 3;
        for (const QChar c : part) {
            digits = digits && c.isDigit();
        }
        if (isLetters(part, 2, true) || digits) {
            info.region = part;
        }
    }
    return info;
}

LocaleInfo LocaleInfo::system() {
    return fromIdentifier(QLocale::system().name());
}

Localizer::Localizer(QString resourceRoot, QStringList preferredLanguages) {
    const QDir root(resourceRoot);
    // Only directories matching "*.lproj" count; one without a readable Localizable.strings gets
    // no table, so chooseDefaultFolder passes over it.
    const QStringList folders = root.entryList({QStringLiteral("*.lproj")}, QDir::Dirs);
    for (const QString& folderName : folders) {
        QFile file(root.filePath(folderName + QStringLiteral("/Localizable.strings")));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        // chopped(6) removes ".lproj", so "pt-BR.lproj" becomes table "pt-BR"; the file is decoded
        // as UTF-8.
        tables_.insert(folderName.chopped(6), parseStrings(decoder.decode(file.readAll())));
    }
    // An empty list, which is the default argument, means the system's UI languages.
    if (preferredLanguages.isEmpty()) {
        preferredLanguages = QLocale::system().uiLanguages();
    }
    defaultFolder_ = chooseDefaultFolder(preferredLanguages);
}

// For each tag in order of preference, it tries the tag itself, then for Chinese "zh-HK" (Hong
// Kong, Macau) and the script folder, for Portuguese the regional folder, then the bare language.
// The first tag with any loaded folder wins. "zh_TW" tries "zh-TW", "zh-Hant" and "zh". If no tag
// matches, the result is "en", whether or not an "en" table was loaded.
QString Localizer::chooseDefaultFolder(const QStringList& preferredLanguages) const {
    for (QString tag : preferredLanguages) {
        tag.replace(u'_', u'-');
        const LocaleInfo info = LocaleInfo::fromIdentifier(tag);
        QStringList candidates{tag};
        if (info.language == QLatin1String("zh")) {
            const bool traditional =
                tag.contains(QLatin1String("Hant")) || info.region == QLatin1String("TW") ||
                info.region == QLatin1String("HK") || info.region == QLatin1String("MO");
            if (info.region == QLatin1String("HK") || info.region == QLatin1String("MO")) {
                candidates << QStringLiteral("zh-HK");
            }
            candidates << (traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans"));
        } else if (info.language == QLatin1String("pt")) {
            candidates << (info.region == QLatin1String("PT") ? QStringLiteral("pt-PT")
                                                              : QStringLiteral("pt-BR"));
        }
        candidates << info.language;
        for (const QString& candidate : candidates) {
            if (tables_.contains(candidate)) {
                return candidate;
            }
        }
    }
    return fallbackFolder;
}

const Localizer::Table* Localizer::table(const QString& folder) const {
    const auto it = tables_.constFind(folder);
    // Null when no table was loaded for the folder.
    return it == tables_.constEnd() ? nullptr : &it.value();
}

QString Localizer::lookupIn(const Table& table, const QString& key) {
    const auto it = table.constFind(key);
    // A key missing from the table yields the key itself.
    return it == table.constEnd() ? key : it.value();
}

QString Localizer::defaultLookup(const QString& key) const {
    for (const QString& folder : {defaultFolder_, fallbackFolder}) {
        // Uses contains instead of lookupIn, so a key absent from the default folder still reaches
        // "en"; when the default folder is "en", that table is simply checked twice.
        if (const Table* t = table(folder); t && t->contains(key)) {
            return t->value(key);
        }
    }
    return key;
}

QString Localizer::localizedText(const QString& key, const LocaleInfo& locale) const {
    // A locale without a language reads the "en" table.
    const QString language = locale.language.isEmpty() ? fallbackFolder : locale.language;
    QString folder;
    if (language == QLatin1String("zh")) {
        if (QString text = defaultLookup(key); !text.isEmpty()) {
            return text;
        }
        const QString& region = locale.region;
        const QString& id = locale.identifier;
        // Region decides before the script in the identifier, so "zh-Hans_TW" selects "zh-Hant".
        if (region == QLatin1String("CN") || region == QLatin1String("SG")) {
            folder = QStringLiteral("zh-Hans");
        } else if (region == QLatin1String("TW") || region == QLatin1String("HK") ||
                   region == QLatin1String("MO")) {
            folder = QStringLiteral("zh-Hant");
        } else if (id.startsWith(QLatin1String("zh-Hans"))) {
            folder = QStringLiteral("zh-Hans");
        } else if (id.startsWith(QLatin1String("zh-Hant"))) {
            folder = QStringLiteral("zh-Hant");
        } else if (id.startsWith(QLatin1String("zh-HK")) || id.startsWith(QLatin1String("zh_MO"))) {
            folder = QStringLiteral("zh-HK");
        } else {
            folder = QStringLiteral("zh-Hans");
        }
    } else if (language == QLatin1String("pt")) {
        // Any Portuguese region other than "PT", or none at all, selects "pt-BR".
        folder = locale.region == QLatin1String("PT") ? QStringLiteral("pt-PT")
                                                      : QStringLiteral("pt-BR");
    } else {
        // Other languages use the folder of the bare language, so "de_AT" reads "de".
        folder = language;
    }

    if (const Table* t = table(folder)) {
        // lookupIn returns the key when it is missing, so a missing key ends here with the key
        // itself; only an entry with an empty value falls through to the default lookup.
        if (QString text = lookupIn(*t, key); !text.isEmpty()) {
            return text;
        }
    }
    if (QString text = defaultLookup(key); !text.isEmpty()) {
        return text;
    }
    return key;
}

// All lambdas advance one shared index i. An entry is a quoted key, '=', a quoted value and an
// optional ';', with whitespace and comments allowed between them. Parsing stops silently at the
// first thing that does not fit and keeps the entries read so far; a later duplicate key
// overwrites an earlier one.
Localizer::Table Localizer::parseStrings(const QString& text) {
    Table table;
    const int n = int(text.size());
    int i = 0;
    auto skipSpaceAndComments = [&] {
        while (i < n) {
            if (text.at(i).isSpace()) {
                ++i;
            } else if (text.mid(i, 2) == QLatin1String("/*")) {
                const int end = int(text.indexOf(QLatin1String("*/"), i + 2));
                i = end < 0 ? n : end + 2;
            } else if (text.mid(i, 2) == QLatin1String("//")) {
                const int end = int(text.indexOf(u'\n', i));
                i = end < 0 ? n : end + 1;
            } else {
                return;
            }
        }
    };
    auto readQuoted = [&]() -> std::optional<QString> {
        if (i >= n || text.at(i) != u'"') {
            return std::nullopt;
        }
        QString out;
        for (++i; i < n; ++i) {
            const QChar c = text.at(i);
            if (c == u'"') {
                ++i;
                return out;
            }
            if (c == u'\\' && i + 1 < n) {
                const QChar e = text.at(++i);
                out += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
            } else {
                out += c;
            }
        }
        // A string without its closing quote yields nothing, which ends parsing.
        return std::nullopt;
    };
    while (true) {
        skipSpaceAndComments();
        const auto key = readQuoted();
        if (!key) {
            break;
        }
        skipSpaceAndComments();
        if (i >= n || text.at(i) != u'=') {
            break;
        }
        ++i;
        skipSpaceAndComments();
        const auto value = readQuoted();
        if (!value) {
            break;
        }
        table.insert(*key, *value);
        skipSpaceAndComments();
        // The ';' is optional, so "a" = "b" "c" = "d" reads two entries.
        if (i < n && text.at(i) == u';') {
            ++i;
        }
    }
    return table;
}
