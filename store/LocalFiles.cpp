/*
 * Maps each stored file of the meal plan to its name and text encoding. writeAll writes every file
 * in enum order and records a save stamp in the settings only when all of them succeed. readAll
 * reads and decodes each file that is present, keeps a copy of the bytes of any file that is not
 * valid UTF-8, and always fills in the section lists' default entries.
 */
#include "store/LocalFiles.h"

#include "platform/Documents.h"
#include "platform/Settings.h"
#include "store/TextFormat.h"

const QStringList& LocalFiles::shoppingSectionKeys() {
    static const QStringList keys = {
        QStringLiteral("deli"),       QStringLiteral("bakery"),     QStringLiteral("meat"),
        QStringLiteral("fish"),       QStringLiteral("vegatables"), QStringLiteral("fruits"),
        QStringLiteral("condiments"), QStringLiteral("diet"),       QStringLiteral("dairy"),
        QStringLiteral("frozen"),     QStringLiteral("sweets"),     QStringLiteral("chips"),
        QStringLiteral("drinks"),     QStringLiteral("baby"),       QStringLiteral("pets"),
        QStringLiteral("nonfood"),    QStringLiteral("other")};
    return keys;
}

const QStringList& LocalFiles::fridgeSectionKeys() {
    static const QStringList keys = {QStringLiteral("sec1"), QStringLiteral("sec2"),
                                     QStringLiteral("sec3")};
    return keys;
}

QString LocalFiles::fileName(File file) {
    // Indexed by File, so the order must follow the enum; FileCount itself has no name.
    static const QString names[FileCount] = {
        QStringLiteral("oldShoppingList.csv"),
        QStringLiteral("shoppingList.csv"),
        QStringLiteral("fridgeItems.csv"),
        QStringLiteral("stores.csv"),
        QStringLiteral("shoppingSections.csv"),
        QStringLiteral("fridgeSections.csv"),
        QStringLiteral("shopping_suggestions.csv"),
        QStringLiteral("shopping_section_mapping.csv"),
        QStringLiteral("shopping_image_mapping.csv"),
        QStringLiteral("shopping_image_sync_mapping.csv"),
    };
    return names[file];
}

// Documents, settings and the localizer are held by reference and must outlive this object.
LocalFiles::LocalFiles(Documents& documents, Settings& settings, const Localizer& localizer,
                       LocaleInfo locale)
    : documents_(documents)
    , settings_(settings)
    , localizer_(localizer)
    , locale_(std::move(locale)) {}

QString LocalFiles::encode(const MealPlanSnapshot& s, File file) const {
    using namespace TextFormat;
    // FileCount yields empty text.
    switch (file) {
    case OldShoppingList:
        return encodeTable(s.oldShoppingList);
    case ShoppingList:
        return encodeTable(s.shoppingList);
    case FridgeItems:
        return encodeHomeTable(s.fridgeList);
    case Stores:
        return encodeList(s.stores);
    case ShoppingSections:
        return encodeList(s.shoppingSections);
    case FridgeSections:
        return encodeList(s.fridgeSections);
    case ShoppingSuggestions:
        return encodeList(s.shoppingSuggestions);
    case SectionMapping:
        return encodeMapping(s.sectionMapping);
    case ImageMapping:
        return encodeMapping(s.imageMapping);
    case ImageSyncMapping:
        return encodeMapping(s.imageSyncMapping);
    case FileCount:
        break;
    }
    return {};
}

std::optional<StateStamp> LocalFiles::savedStamp(const Settings& settings) {
    // Without a seconds value there is no stamp; a missing millis value reads as 0.
    const std::optional<qint64> seconds = settings.integer(timestampKey);
    if (!seconds) {
        return std::nullopt;
    }
    return StateStamp{*seconds, settings.integer(timestampMillisKey).value_or(0)};
}

void LocalFiles::storeStamp(Settings& settings, const StateStamp& stamp) {
    settings.setValue(timestampMillisKey, stamp.millis);
    settings.setValue(timestampKey, stamp.seconds);
    // The stamp says which save the files on disk hold.
    settings.sync();
}

std::optional<QString> LocalFiles::writeAll(MealPlanSnapshot& snapshot,
                                            const StateStamp& stamp) const {
    // Writing stops at the first failing file, as "shoppingList.csv: <error>"; files written
    // before it stay written, while the snapshot's timestamps and the stamp are left untouched.
    for (int f = 0; f < FileCount; ++f) {
        const File file = File(f);
        if (auto error = documents_.writeText(fileName(file), encode(snapshot, file))) {
            return QStringLiteral("%1: %2").arg(fileName(file), *error);
        }
    }
    // The snapshot and the settings take the stamp only after every file has been written.
    snapshot.internalTimestamp = stamp.seconds;
    snapshot.internalMillis = stamp.millis;
    storeStamp(settings_, stamp);
    return std::nullopt;
}

std::optional<QString> LocalFiles::readFile(File file, qint64 now) const {
    const QString name = fileName(file);
    bool validUtf8 = true;
    std::optional<QString> text = documents_.readText(name, &validUtf8);
    // The decoded text is still returned; only the raw bytes are kept aside as a copy.
    if (text && !validUtf8) {
        const auto bytes = documents_.readBytes(name);
        const auto error = bytes ? documents_.keepUnreadableCopy(name, *bytes, now)
                                 : std::optional<QString>(QStringLiteral("cannot be read again"));
        // A failure to keep the copy is only logged, and reading continues.
        if (error) {
            qWarning("%s is not valid UTF-8 and its bytes could not be kept: %s", qPrintable(name),
                     qPrintable(*error));
        }
    }
    return text;
}

MealPlanSnapshot LocalFiles::readAll(qint64 now) const {
    using namespace TextFormat;
    MealPlanSnapshot fresh;
    auto read = [this, now](File file) { return readFile(file, now); };
    // A file that cannot be read leaves its field as default-constructed.
    if (auto text = read(OldShoppingList)) {
        fresh.oldShoppingList = decodeHistoryTable(*text);
    }
    if (auto text = read(ShoppingList)) {
        fresh.shoppingList = decodeTable(*text, FillRule::Shopping);
    }
    if (auto text = read(FridgeItems)) {
        fresh.fridgeList = decodeTable(*text, FillRule::Home);
    }
    if (auto text = read(ShoppingSuggestions)) {
        fresh.shoppingSuggestions = decodeList(*text);
    }
    if (auto text = read(Stores)) {
        fresh.stores = decodeStoresList(*text);
    }
    if (auto text = read(ShoppingSections)) {
        fresh.shoppingSections = decodeList(*text);
    }
    // Defaults are applied whether or not the file was read, so a missing or empty section file
    // still yields a usable list.
    fresh.shoppingSections = withShoppingSectionDefaults(fresh.shoppingSections);
    if (auto text = read(FridgeSections)) {
        fresh.fridgeSections = decodeList(*text);
    }
    fresh.fridgeSections = withFridgeSectionDefaults(fresh.fridgeSections);
    if (auto text = read(SectionMapping)) {
        fresh.sectionMapping = decodeMapping(*text);
    }
    if (auto text = read(ImageMapping)) {
        fresh.imageMapping = decodeMapping(*text);
    }
    if (auto text = read(ImageSyncMapping)) {
        fresh.imageSyncMapping = decodeMapping(*text);
    }
    return fresh;
}

MealPlanSnapshot LocalFiles::defaults() const {
    // Gives the same result as readAll would when no file can be read.
    MealPlanSnapshot fresh;
    fresh.shoppingSections = withShoppingSectionDefaults({});
    fresh.fridgeSections = withFridgeSectionDefaults({});
    return fresh;
}

TextList LocalFiles::withSectionDefaults(TextList sections, const QStringList& defaultKeys) const {
    if (sections.isEmpty()) {
        sections.append(noSection);
        for (const QString& key : defaultKeys) {
            sections.append(localizer_.localizedText(key, locale_));
        }
    } else if (!sections.contains(noSection)) {
        sections.prepend(noSection);
    }
    return sections;
}

TextList LocalFiles::withShoppingSectionDefaults(TextList sections) const {
    return withSectionDefaults(std::move(sections), shoppingSectionKeys());
}

TextList LocalFiles::withFridgeSectionDefaults(TextList sections) const {
    return withSectionDefaults(std::move(sections), fridgeSectionKeys());
}
