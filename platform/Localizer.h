#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A locale as the text lookup sees it: a two-letter language code and a region code (either may
// be absent) and the identifier as the platform writes it, e.g. "zh_MO" or "pt_BR".
struct LocaleInfo {
    QString language;
    QString region;
    QString identifier;

    // Reads an identifier such as "pt_BR", "de", "zh-Hant_TW" or "zh-Hans-CN".
    static LocaleInfo fromIdentifier(const QString& identifier);
    static LocaleInfo system();
};

// The app's string tables, one per language folder ("<folder>.lproj/Localizable.strings"), and
// `localizedText` over them. The tables are read once at construction and only read afterwards,
// so any thread may look texts up.
class Localizer {
public:
    using Table = QHash<QString, QString>;

    // `resourceRoot` holds the language folders; `preferredLanguages` are BCP 47 tags in the
    // user's order of preference (the system's UI languages by default).
    explicit Localizer(QString resourceRoot = QStringLiteral(":/i18n"),
                       QStringList preferredLanguages = {});

    // The text of `key` for `locale`, with the language-folder rules for Chinese and Portuguese,
    // falling back to the default lookup and finally to the key itself.
    QString localizedText(const QString& key, const LocaleInfo& locale) const;
    // The platform-style lookup: the table of the preferred languages, then "en", then the key.
    QString defaultLookup(const QString& key) const;

    // The folder the default lookup reads, e.g. "de" or "pt-BR".
    const QString& defaultFolder() const { return defaultFolder_; }
    QStringList folders() const { return tables_.keys(); }
    const Table* table(const QString& folder) const;

    // Parses the text of a ".strings" file: "key" = "value"; lines with C and C++ comments.
    static Table parseStrings(const QString& text);

private:
    QString chooseDefaultFolder(const QStringList& preferredLanguages) const;
    static QString lookupIn(const Table& table, const QString& key);

    QHash<QString, Table> tables_;
    QString defaultFolder_;
};
