#pragma once

#include "platform/Localizer.h"
#include "store/MealPlanSnapshot.h"

#include <optional>

class Documents;
class Settings;

// The ten files of the store in the documents folder, and the setting "databaseTimestamp".
class LocalFiles {
public:
    // The files in the order a save writes them.
    enum File {
        OldShoppingList,
        ShoppingList,
        FridgeItems,
        Stores,
        ShoppingSections,
        FridgeSections,
        ShoppingSuggestions,
        SectionMapping,
        ImageMapping,
        ImageSyncMapping,
        FileCount
    };
    static QString fileName(File file);

    static inline const QString timestampKey = QStringLiteral("databaseTimestamp");
    // The milliseconds of the same moment, which order two saved states of one second.
    static inline const QString timestampMillisKey = QStringLiteral("databaseTimestampMillis");
    // The time of the saved state, or nothing when no save or restore has stamped one.
    static std::optional<StateStamp> savedStamp(const Settings& settings);
    static void storeStamp(Settings& settings, const StateStamp& stamp);

    // Localization keys of the default sections, after "[none]".
    static const QStringList& shoppingSectionKeys();
    static const QStringList& fridgeSectionKeys();

    LocalFiles(Documents& documents, Settings& settings, const Localizer& localizer,
               LocaleInfo locale);

    // Encodes and writes the ten files atomically, in order; stops at the first failure and
    // returns its error. On success stamps `stamp` into the snapshot and "databaseTimestamp".
    std::optional<QString> writeAll(MealPlanSnapshot& snapshot, const StateStamp& stamp) const;
    // A fresh store filled from the files; a file that cannot be read leaves its field as it was.
    // A file that is not valid UTF-8 is read leniently (each invalid sequence becomes U+FFFD), so
    // every readable row survives; its bytes are first kept beside it as
    // "<name>.unreadable-<now>", since the next save replaces the file with what could be read.
    MealPlanSnapshot readAll(qint64 now) const;
    // The lists of a phone that has no files yet: empty, with the default sections.
    MealPlanSnapshot defaults() const;

    // The lists of a section file after loading: "[none]" first, or the defaults when empty.
    TextList withShoppingSectionDefaults(TextList sections) const;
    TextList withFridgeSectionDefaults(TextList sections) const;

    QString encode(const MealPlanSnapshot& snapshot, File file) const;

    Documents& documents() const { return documents_; }

private:
    std::optional<QString> readFile(File file, qint64 now) const;
    TextList withSectionDefaults(TextList sections, const QStringList& defaultKeys) const;

    Documents& documents_;
    Settings& settings_;
    const Localizer& localizer_;
    LocaleInfo locale_;
};
