// The list logic under the entry row of both tabs: suggestion filtering, the section picker rule
// and the section sheet.

#include "lists/SectionOrder.h"
#include "lists/SectionPicker.h"
#include "lists/SectionSheetModel.h"
#include "lists/SuggestionFilter.h"
#include "tests/app/AppFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
const QStringList sections{noSection, QStringLiteral("Bakery"), QStringLiteral("Fruit"),
                           QStringLiteral("Dairy")};

// A suggestion matches when its lowercase form starts with the lowercase typed text; duplicates
// stay, the list order is kept and an empty field matches nothing.
TEST(SuggestionFilter, MatchesLowercasePrefixInListOrder) {
    const QStringList suggestions{QStringLiteral("Tomatoes"),      QStringLiteral("Potatoes"),
                                  QStringLiteral("tofu"),          QStringLiteral("to"),
                                  QStringLiteral("Tomatoes"),      QStringLiteral("ÖL"),
                                  QStringLiteral("İstanbul bread")};
    struct Case {
        QString typed;
        QStringList expected;
    };
    const QList<Case> cases{
        {QStringLiteral("to"),
         {QStringLiteral("Tomatoes"), QStringLiteral("tofu"), QStringLiteral("to"),
          QStringLiteral("Tomatoes")}},
        {QStringLiteral("TOF"), {QStringLiteral("tofu")}},
        {QStringLiteral("öl"), {QStringLiteral("ÖL")}},
        // Full lowercase mapping: "İ" lowercases to "i" and a combining dot above.
        {QStringLiteral("i\u0307s"), {QStringLiteral("İstanbul bread")}},
        {QStringLiteral("is"), {}},
        {QStringLiteral("x"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SuggestionFilter::matching(suggestions, c.typed), c.expected)
            << c.typed.toStdString();
    }
}

// Prefixes end on whole characters: typed "cafe" must not match the decomposed Café, whose fourth
// character is e with its accent.
TEST(SuggestionFilter, ComparesCharactersNotCodeUnits) {
    const QString cafeComposed = QStringLiteral("Caf\u00e9");
    const QString cafeDecomposed = QStringLiteral("Cafe\u0301 au lait");
    const QStringList suggestions{cafeComposed, cafeDecomposed, QStringLiteral("Cafeteria"),
                                  QStringLiteral("Kiwi"), QStringLiteral("Stra\u00dfe")};
    struct Case {
        QString typed;
        QStringList expected;
    };
    const QList<Case> cases{
        {QStringLiteral("caf"), {cafeComposed, cafeDecomposed, QStringLiteral("Cafeteria")}},
        // The accent, composed or not, is part of the fourth character.
        {QStringLiteral("caf\u00e9"), {cafeComposed, cafeDecomposed}},
        {QStringLiteral("CAFE\u0301"), {cafeComposed, cafeDecomposed}},
        {QStringLiteral("cafe"), {QStringLiteral("Cafeteria")}},
        // The Kelvin sign lowercases to k.
        {QStringLiteral("\u212Ai"), {QStringLiteral("Kiwi")}},
        // Lowercasing is no case folding: "ss" does not match "ß".
        {QStringLiteral("strass"), {}},
        {QStringLiteral("STRA\u00df"), {QStringLiteral("Stra\u00dfe")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SuggestionFilter::matching(suggestions, c.typed), c.expected)
            << c.typed.toStdString();
    }
}

// Only the newest run delivers: "mi" is dropped once "mil" begins, so one result arrives after the
// queue runs.
TEST(SuggestionFilter, RunsInBackgroundAndDropsStaleResults) {
    VirtualScheduler clock;
    SuggestionFilter filter;
    QList<QStringList> delivered;
    const QStringList suggestions{QStringLiteral("Milk"), QStringLiteral("Mint")};
    filter.filter(clock, suggestions, QStringLiteral("mi"),
                  [&](const QStringList& m) { delivered.append(m); });
    EXPECT_TRUE(delivered.isEmpty()) << "filtering waits for the background queue";
    filter.filter(clock, suggestions, QStringLiteral("mil"),
                  [&](const QStringList& m) { delivered.append(m); });
    clock.runUntilIdle();
    ASSERT_EQ(delivered.size(), 1) << "the older run finished after a newer one began";
    EXPECT_EQ(delivered.first(), QStringList{QStringLiteral("Milk")});

    // An emptied field clears at once and outdates a run still in flight.
    filter.filter(clock, suggestions, QStringLiteral("m"),
                  [&](const QStringList& m) { delivered.append(m); });
    // The empty field delivers its empty result and outdates "m", so only two results exist in
    // all.
    filter.filter(clock, suggestions, QString(),
                  [&](const QStringList& m) { delivered.append(m); });
    clock.runUntilIdle();
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_TRUE(delivered.last().isEmpty());
}

// A busy store hides the picker and keeps the selection; an empty section list hides it too.
TEST(SectionPicker, HiddenWhileBusyOrEmpty) {
    int selected = 2;
    EXPECT_TRUE(SectionPicker::sync(true, sections, selected, QStringLiteral("Fruit")).isEmpty());
    EXPECT_EQ(selected, 2) << "a busy store leaves the selection alone";
    EXPECT_TRUE(SectionPicker::sync(false, {}, selected, QString()).isEmpty());
}

// sync returns the indices to show and corrects selected by the remembered section name, falling
// back to 0 for [none].
TEST(SectionPicker, KeepsSelectionByRememberedName) {
    struct Case {
        const char* what;
        int selected;
        QString categoryText;
        int expected;
    };
    const QList<Case> cases{
        {"the remembered section stays", 2, QStringLiteral("Fruit"), 2},
        {"a section picked since the sheet was opened falls back", 3, QStringLiteral("Fruit"), 2},
        {"nothing remembered falls back to [none]", 3, QString(), 0},
        {"out of range, remembered name found", 9, QStringLiteral("Dairy"), 3},
        {"out of range, name unknown", 9, QStringLiteral("Gone"), 0},
        {"[none] remembered", 0, noSection, 0},
    };
    for (const Case& c : cases) {
        int selected = c.selected;
        const QList<int> indices = SectionPicker::sync(false, sections, selected, c.categoryText);
        EXPECT_EQ(selected, c.expected) << c.what;
        EXPECT_EQ(indices, (QList<int>{0, 1, 2, 3})) << c.what;
    }
}

class SectionSheetTest : public ::testing::Test {
protected:
    SectionSheetTest() { testApplication(); }
    AppFixture fixture;
};

// Adds append as typed, even an empty name; entries leave out [none]; removing takes away only the
// first match, and [none] or an unknown name remove nothing.
TEST_F(SectionSheetTest, AddsAsTypedRemovesFirstAndNeverListsNone) {
    MealPlan& store = fixture.store();
    store.setShoppingSections(sections);
    SectionSheetModel sheet(store, SectionSheetModel::Shopping);
    QSignalSpy entriesChanged(&sheet, &SectionSheetModel::entriesChanged);

    sheet.setNewCategory(QStringLiteral("Fruit"));
    sheet.addSection();
    sheet.addSection(); // the field is empty now: an empty name is appended
    EXPECT_EQ(sheet.newCategory(), QString());
    EXPECT_EQ(store.shoppingSections(),
              (QStringList{noSection, QStringLiteral("Bakery"), QStringLiteral("Fruit"),
                           QStringLiteral("Dairy"), QStringLiteral("Fruit"), QString()}));
    EXPECT_EQ(sheet.entries(),
              (QStringList{QStringLiteral("Bakery"), QStringLiteral("Fruit"),
                           QStringLiteral("Dairy"), QStringLiteral("Fruit"), QString()}));
    // Two adds, two entriesChanged signals.
    EXPECT_EQ(entriesChanged.count(), 2) << "one change of the store's list per add";

    sheet.removeSection(QStringLiteral("Fruit"));
    sheet.removeSection(noSection);
    sheet.removeSection(QStringLiteral("Unknown"));
    EXPECT_EQ(store.shoppingSections(),
              (QStringList{noSection, QStringLiteral("Bakery"), QStringLiteral("Dairy"),
                           QStringLiteral("Fruit"), QString()}));
}

// The decomposed accent is stored composed, so it equals a section typed with "é".
TEST_F(SectionSheetTest, ASectionTypedWithADecomposedAccentIsKeptComposed) {
    SectionSheetModel sheet(fixture.store(), SectionSheetModel::Shopping);
    sheet.setNewCategory(QStringLiteral("Cafe\u0301"));
    sheet.addSection();
    EXPECT_EQ(fixture.store().shoppingSections().last(), QStringLiteral("Caf\u00e9"));
}

// A ";" would split the section cell of a shopping row ("null;Fish;Meat" reads as "Meat") and a
// line break would split a line of the section files: both sheets refuse such names with a short
// message and keep the typed text for correcting.
TEST_F(SectionSheetTest, RefusesSemicolonsAndLineBreaks) {
    MealPlan& store = fixture.store();
    for (const auto list : {SectionSheetModel::Shopping, SectionSheetModel::Fridge}) {
        SectionSheetModel sheet(store, list);
        const TextList before = sheet.sections();
        for (const QString& name :
             {QStringLiteral("Fish;Meat"), QStringLiteral(";"), QStringLiteral("Fish\nMeat"),
              QStringLiteral("Fish\r"), QStringLiteral("Fish\r\nMeat"), QStringLiteral("A\u0085B"),
              QStringLiteral("A\u2028B"), QStringLiteral("A\u2029B"), QStringLiteral("A\u000bB")}) {
            sheet.setNewCategory(name);
            sheet.addSection();
            EXPECT_EQ(sheet.sections(), before) << name.toStdString();
            EXPECT_EQ(sheet.refusal(), QStringLiteral("section_name_refused"))
                << name.toStdString();
            EXPECT_EQ(sheet.newCategory(), name) << "kept for correcting";
        }
        sheet.setNewCategory(QStringLiteral("Fish, Meat"));
        EXPECT_TRUE(sheet.refusal().isEmpty()) << "typing again clears the message";
        sheet.addSection();
        EXPECT_EQ(sheet.sections().last(), QStringLiteral("Fish, Meat"));
    }
}

// The fridge sheet writes only the fridge sections, and the new section reaches a restarted store
// only after sheetClosed and a run of the clock.
TEST_F(SectionSheetTest, FridgeListAndSaveWhenClosed) {
    MealPlan& store = fixture.store();
    const QStringList shopping = store.shoppingSections();
    SectionSheetModel sheet(store, SectionSheetModel::Fridge);
    sheet.setNewCategory(QStringLiteral("Wine rack"));
    sheet.addSection();
    EXPECT_EQ(store.fridgeSections().last(), QStringLiteral("Wine rack"));
    EXPECT_EQ(store.shoppingSections(), shopping);

    // Nothing is written until the sheet goes away.
    EXPECT_FALSE(fixture.restart()->store().fridgeSections().contains(QStringLiteral("Wine rack")));
    sheet.sheetClosed();
    fixture.clock->runUntilIdle();
    EXPECT_TRUE(fixture.restart()->store().fridgeSections().contains(QStringLiteral("Wine rack")));
}
// Indices count the sheet's entries, which leave out [none]: from Bakery, Fruit, Dairy, moving 2
// to 0 gives Dairy, Bakery, Fruit, while [none] stays first in the store.
TEST_F(SectionSheetTest, DraggingMovesASectionAndLeavesNoneInPlace) {
    MealPlan& store = fixture.store();
    store.setShoppingSections(sections); // [none], Bakery, Fruit, Dairy
    SectionSheetModel sheet(store, SectionSheetModel::Shopping);
    struct Case {
        int from;
        int to;
        QStringList expected;
    };
    const QList<Case> cases{
        {2,
         0,
         {noSection, QStringLiteral("Dairy"), QStringLiteral("Bakery"), QStringLiteral("Fruit")}},
        {0,
         2,
         {noSection, QStringLiteral("Bakery"), QStringLiteral("Fruit"), QStringLiteral("Dairy")}},
        {1,
         1,
         {noSection, QStringLiteral("Bakery"), QStringLiteral("Fruit"), QStringLiteral("Dairy")}},
        {0,
         3,
         {noSection, QStringLiteral("Bakery"), QStringLiteral("Fruit"), QStringLiteral("Dairy")}},
        {-1,
         0,
         {noSection, QStringLiteral("Bakery"), QStringLiteral("Fruit"), QStringLiteral("Dairy")}},
    };
    for (const Case& c : cases) {
        sheet.moveSection(c.from, c.to);
        EXPECT_EQ(store.shoppingSections(), c.expected) << c.from << " to " << c.to;
    }
}

// The choice is kept in the store for each list: set on the shopping sheet, it shows in a new
// shopping sheet but not in a fridge one, and it starts unset.
TEST_F(SectionSheetTest, GroupByChoiceIsKeptPerListAndDefaultsToAlphabetical) {
    MealPlan& store = fixture.store();
    {
        SectionSheetModel shopping(store, SectionSheetModel::Shopping);
        EXPECT_FALSE(shopping.groupBySectionOrder());
        shopping.setGroupBySectionOrder(true);
    }
    EXPECT_TRUE(SectionSheetModel(store, SectionSheetModel::Shopping).groupBySectionOrder());
    EXPECT_FALSE(SectionSheetModel(store, SectionSheetModel::Fridge).groupBySectionOrder());
}

// Listed names are matched after normalising accents but with case kept, and the repeated "bakery"
// counts once: the result is no section, Café, bakery, Chips & Snacks, Bakery, then the unlisted
// Old aisle.
TEST(SectionOrder, NoSectionFirstThenTheListedOrderThenUnlistedAsTheyCame) {
    struct Group {
        QString name;
    };
    QList<Group> groups{{QString()},
                        {QStringLiteral("Bakery")},
                        {QStringLiteral("Chips & Snacks")},
                        {QStringLiteral("Caf\u00e9")},
                        {QStringLiteral("Old aisle")},
                        {QStringLiteral("bakery")}};
    SectionOrder::arrange(groups, {noSection, QStringLiteral("Cafe\u0301"),
                                   QStringLiteral("bakery"), QStringLiteral("Chips & Snacks"),
                                   QStringLiteral("Bakery"), QStringLiteral("bakery")});
    QStringList names;
    for (const Group& g : groups) {
        names << g.name;
    }
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("Caf\u00e9"), QStringLiteral("bakery"),
                                  QStringLiteral("Chips & Snacks"), QStringLiteral("Bakery"),
                                  QStringLiteral("Old aisle")}));
}
} // namespace
