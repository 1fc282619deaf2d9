/*
 * Tests Localizer, which picks a string table from the tables folder by locale and the system's
 * preferred UI languages, then looks up a key. The file also tests the parser for the quoted key =
 * value table format and how LocaleInfo splits identifiers. Each row builds a Localizer on the
 * same tables with its own preferred languages and asks for one key in one locale.
 */
#include "platform/Localizer.h"

#include <gtest/gtest.h>

namespace {
// The tables folder is given by a build-time macro.
const QString tables = QStringLiteral(KESTROVA_TEST_I18N);

// Builds a LocaleInfo from its language, region and identifier, in that order.
LocaleInfo locale(const char* language, const char* region, const char* identifier) {
    return {QString::fromUtf8(language), QString::fromUtf8(region), QString::fromUtf8(identifier)};
}

struct Case {
    const char* name;
    QStringList preferred; // the system's UI languages
    LocaleInfo locale;
    const char* key;
    const char* expected;
};

// Each instance is named by its row's name through the lambda at the end of the instantiation.
class LocalizedTextTest : public testing::TestWithParam<Case> {};

TEST_P(LocalizedTextTest, ChoosesTheFolder) {
    const Case& c = GetParam();
    const Localizer localizer(tables, c.preferred);
    EXPECT_EQ(localizer.localizedText(QString::fromUtf8(c.key), c.locale).toStdString(),
              std::string(c.expected));
}

const QStringList english{QStringLiteral("en-US")};
const QStringList german{QStringLiteral("de-DE")};

// Rows for Chinese separate the region from the identifier. Region CN or SG gives the simplified
// entry, and TW, HK or MO the traditional one. The identifiers zh-HK and zh_MO without a region
// give a third, Hong Kong entry, and a bare zh gives the simplified one. A locale with no folder
// falls back to the default lookup, which follows the preferred languages.
INSTANTIATE_TEST_SUITE_P(
    Folders, LocalizedTextTest,
    testing::Values(
        Case{"german", english, locale("de", "DE", "de_DE"), "bakery", "Bäckerei"},
        Case{"missingKeyIsTheKeyItself", english, locale("de", "DE", "de_DE"), "no_such_key",
             "no_such_key"},
        // The folder's table answers a key it lacks with the key itself.
        Case{"keyMissingInFolder", english, locale("de", "", "de"), "only_english", "only_english"},
        Case{"emptyTranslationUsesDefaultLookup", english, locale("de", "", "de"),
             "empty_in_german", "empty_in_german"},
        Case{"emptyEverywhereGivesKey", english, locale("en", "", "en"), "empty_everywhere",
             "empty_everywhere"},
        Case{"unknownFolderUsesDefaultLookup", german, locale("fr", "FR", "fr_FR"), "bakery",
             "Bäckerei"},
        Case{"noLanguageUsesEnglish", german, locale("", "", ""), "bakery", "Bakery"},
        Case{"portugueseBrazil", english, locale("pt", "BR", "pt_BR"), "bakery", "Padaria (BR)"},
        Case{"portugueseWithoutRegion", english, locale("pt", "", "pt"), "bakery", "Padaria (BR)"},
        Case{"portuguesePortugal", english, locale("pt", "PT", "pt_PT"), "bakery", "Padaria (PT)"},
        // Chinese asks the default lookup first; a non-empty answer wins.
        Case{"chineseDefaultLookupFirst", german, locale("zh", "TW", "zh_TW"), "bakery",
             "Bäckerei"},
        // Only an empty translation leads to the region rule.
        Case{"chineseCN", german, locale("zh", "CN", "zh_CN"), "zh_word", "简体"},
        Case{"chineseSG", german, locale("zh", "SG", "zh_SG"), "zh_word", "简体"},
        Case{"chineseTW", german, locale("zh", "TW", "zh_TW"), "zh_word", "繁體"},
        Case{"chineseHK", german, locale("zh", "HK", "zh_HK"), "zh_word", "繁體"},
        Case{"chineseMO", german, locale("zh", "MO", "zh_MO"), "zh_word", "繁體"},
        Case{"chineseHansIdentifier", german, locale("zh", "", "zh-Hans"), "zh_word", "简体"},
        Case{"chineseHantIdentifier", german, locale("zh", "", "zh-Hant"), "zh_word", "繁體"},
        Case{"chineseHKIdentifier", german, locale("zh", "", "zh-HK"), "zh_word", "香港"},
        Case{"chineseMacauIdentifierWithoutRegion", german, locale("zh", "", "zh_MO"), "zh_word",
             "香港"},
        Case{"chineseOther", german, locale("zh", "", "zh"), "zh_word", "简体"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(Localizer, ParsesStringsWithCommentsAndEscapes) {
    // The input mixes a block comment, a line comment, escaped quotes, a \n escape, a pair without
    // spaces around '=' and an empty value.
    const auto table = Localizer::parseStrings(QStringLiteral(
        "/* c */\n\"a\" = \"x \\\"y\\\"\";\n// line\n\"b\"=\"line\\nbreak\";\n\"c\" = \"\";"));
    EXPECT_EQ(table.value(QStringLiteral("a")).toStdString(), "x \"y\"");
    EXPECT_EQ(table.value(QStringLiteral("b")).toStdString(), "line\nbreak");
    // An empty value is kept as a present key with empty text, not dropped.
    EXPECT_TRUE(table.contains(QStringLiteral("c")));
    EXPECT_TRUE(table.value(QStringLiteral("c")).isEmpty());
}

TEST(LocaleInfo, ReadsIdentifiers) {
    const LocaleInfo br = LocaleInfo::fromIdentifier(QStringLiteral("pt_BR"));
    EXPECT_EQ(br.language.toStdString(), "pt");
    EXPECT_EQ(br.region.toStdString(), "BR");
    // A script part between language and region is dropped from both fields.
    const LocaleInfo hant = LocaleInfo::fromIdentifier(QStringLiteral("zh-Hant_TW"));
    EXPECT_EQ(hant.language.toStdString(), "zh");
    EXPECT_EQ(hant.region.toStdString(), "TW");
}
} // namespace
