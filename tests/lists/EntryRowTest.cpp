// The entry row and the scan state that both tabs share: the section picker, the suggestions,
// the controls of the row, and what the scan button and the scanner report.

#include "lists/EntryRow.h"
#include "lists/ScanState.h"
#include "tests/app/AppFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// An entry row over the shopping or the at-home sections of a loaded store.
class EntryRowTest : public ::testing::TestWithParam<SectionSheetModel::SectionList> {
protected:
    EntryRowTest() { testApplication(); }

    // Every test runs once for each list, and the parameter decides which of the store's two
    // section lists this row serves.
    bool shopping() const { return GetParam() == SectionSheetModel::Shopping; }
    void setSections(const TextList& sections) {
        shopping() ? store().setShoppingSections(sections) : store().setFridgeSections(sections);
    }
    MealPlan& store() { return fixture.store(); }
    void settle() { fixture.clock->runUntilIdle(); }

    AppFixture fixture;
    // Declared after fixture, so it is built over a store and clock that already exist, as members
    // are built in declaration order.
    EntryRow entry{fixture.store(), *fixture.clock, GetParam()};
};

TEST_P(EntryRowTest, OffersTheSectionsOfItsList) {
    const TextList expected = shopping() ? store().shoppingSections() : store().fridgeSections();
    EXPECT_EQ(entry.sections(), expected);
    QSignalSpy changed(&entry, &EntryRow::sectionsChanged);
    setSections({noSection, QStringLiteral("Cellar")});
    EXPECT_EQ(entry.sections(), (TextList{noSection, QStringLiteral("Cellar")}));
    // One change to this row's list gives one signal.
    EXPECT_EQ(changed.count(), 1);
    // The other list's sections are not this row's.
    shopping() ? store().setFridgeSections({}) : store().setShoppingSections({});
    EXPECT_EQ(changed.count(), 1);
}

TEST_P(EntryRowTest, PickerHidesWhileBusyAndFindsTheRememberedSectionByName) {
    setSections(
        {noSection, QStringLiteral("Bakery"), QStringLiteral("Dairy"), QStringLiteral("Fruit")});
    entry.insertBarShown();
    // Showing the insert bar fills the picker with one index per section.
    EXPECT_EQ(entry.sectionIdices(), (QList<int>{0, 1, 2, 3}));

    // The user opens the sheet with Dairy selected and adds a section before it.
    entry.setSelectedCategory(2);
    entry.openSectionSheet();
    // Opening the sheet remembers the selected section by its name, and that name is how the
    // selection is found again later.
    EXPECT_EQ(entry.categoryText(), QStringLiteral("Dairy"));
    EXPECT_TRUE(entry.showCategoriesSheet());
    QList<qsizetype> offered;
    QObject::connect(&entry, &EntryRow::sectionIdicesChanged, &entry,
                     [&] { offered.append(entry.sectionIdices().size()); });
    // Apples goes in before Dairy, which moves Dairy from index 2 to 3.
    setSections({noSection, QStringLiteral("Apples"), QStringLiteral("Bakery"),
                 QStringLiteral("Dairy"), QStringLiteral("Fruit")});
    store().save(store().standardCompletion());
    settle();
    EXPECT_EQ(offered, (QList<qsizetype>{0, 5})) << "hidden while the save runs, then rebuilt";
    EXPECT_EQ(entry.selectedCategory(), 3) << "Dairy, found again by name";

    struct Case {
        const char* what;
        int selected;
        QString remembered;
        TextList sections;
        int expected;
    };
    const TextList five{noSection, QStringLiteral("Apples"), QStringLiteral("Bakery"),
                        QStringLiteral("Dairy"), QStringLiteral("Fruit")};
    // Each case sets a remembered name and a selection, then calls syncSectionPicker(false). The
    // result is the remembered section's index when the list has that name, and index 0 when
    // nothing is remembered or the name is gone. A stale or too-large index is never kept.
    const QList<Case> cases{
        {"picked since the sheet was opened: back to the remembered name", 4,
         QStringLiteral("Dairy"), five, 3},
        {"an index beyond the list is repaired", 9, QStringLiteral("Dairy"), five, 3},
        {"nothing remembered falls back to [none]", 4, QString(), five, 0},
        {"the remembered section is gone", 3, QStringLiteral("Dairy"),
         TextList{noSection, QStringLiteral("Apples")}, 0},
    };
    for (const Case& c : cases) {
        setSections(c.sections);
        entry.setCategoryText(c.remembered);
        entry.setSelectedCategory(c.selected);
        entry.syncSectionPicker(false);
        EXPECT_EQ(entry.selectedCategory(), c.expected) << c.what;
    }
    setSections({});
    entry.syncSectionPicker(false);
    EXPECT_TRUE(entry.sectionIdices().isEmpty()) << "no sections, no picker";
}

TEST_P(EntryRowTest, ChosenSectionIsZeroOutsideTheList) {
    setSections({noSection, QStringLiteral("Bakery")});
    for (const auto& [selected, expected] :
         QList<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}, {-1, 0}}) {
        entry.setSelectedCategory(selected);
        // Any index outside the two sections counts as no section: 2 is one past the end and -1 is
        // before the start, and both give 0.
        EXPECT_EQ(entry.chosenSection(), expected) << selected;
    }
}

TEST_P(EntryRowTest, SuggestionsAreFilteredOffTheMainThreadAndOnlyTheNewestShows) {
    store().setShoppingSuggestions({QStringLiteral("Tomatoes"), QStringLiteral("Potatoes"),
                                    QStringLiteral("tofu"), QStringLiteral("to")});
    entry.setNewIngredient(QStringLiteral("TO"));
    EXPECT_TRUE(entry.filteredIngredients().isEmpty()) << "filtered off the main thread";
    settle();
    // Matching ignores case and takes names that begin with the text, so "Potatoes", which only
    // contains "to", is left out. The matches keep their suggestion order.
    EXPECT_EQ(
        entry.filteredIngredients(),
        (QStringList{QStringLiteral("Tomatoes"), QStringLiteral("tofu"), QStringLiteral("to")}));
    entry.setNewIngredient(QString());
    EXPECT_TRUE(entry.filteredIngredients().isEmpty()) << "an emptied field clears at once";

    // A result overtaken by newer typing is dropped.
    QSignalSpy changes(&entry, &EntryRow::filteredIngredientsChanged);
    entry.setNewIngredient(QStringLiteral("t"));
    entry.setNewIngredient(QStringLiteral("tof"));
    settle();
    EXPECT_EQ(entry.filteredIngredients(), QStringList{QStringLiteral("tofu")});
    // Two quick inputs give one signal: the result for "t" is dropped, and only the result for
    // "tof", holding just "tofu", arrives.
    EXPECT_EQ(changes.count(), 1);
}

TEST_P(EntryRowTest, ControlsOfTheRow) {
    QSignalSpy adds(&entry, &EntryRow::addRequested);
    entry.setNewIngredientFocused(true);
    entry.chooseSuggestion(QStringLiteral("Tomatoes"));
    EXPECT_EQ(entry.newIngredient(), QStringLiteral("Tomatoes"));
    EXPECT_FALSE(entry.newIngredientFocused()) << "a tapped suggestion ends the editing";

    entry.add();
    // add and addPressed both ask for an add, but they leave the focus in different places.
    EXPECT_EQ(adds.count(), 1);
    EXPECT_FALSE(entry.newIngredientFocused()) << "the scan flow's add leaves the focus";
    entry.addPressed();
    EXPECT_EQ(adds.count(), 2);
    EXPECT_TRUE(entry.newIngredientFocused()) << "after +, ready for the next item";

    entry.setNewQuantity(QStringLiteral("2"));
    entry.setNewStore(QStringLiteral("Aldi"));
    entry.clearFields();
    // The three fields joined are empty only when each of them is.
    EXPECT_EQ(entry.newIngredient() + entry.newQuantity() + entry.newStore(), QString());
}

INSTANTIATE_TEST_SUITE_P(BothLists, EntryRowTest,
                         ::testing::Values(SectionSheetModel::Shopping, SectionSheetModel::Fridge),
                         [](const auto& param) {
                             // Names the two instances "Shopping" and "Fridge", so a failure shows
                             // which list it came from.
                             return param.param == SectionSheetModel::Shopping ? "Shopping"
                                                                               : "Fridge";
                         });

TEST(ScanState, ButtonScannerGuessAndPendingCode) {
    testApplication();
    AppFixture fixture;
    ScanState scan(fixture.services->texts());
    // Before the button is shown, the text is the bare key. After that it is the translation, with
    // its underline tags taken out.
    EXPECT_EQ(scan.barCodeScanText(), QStringLiteral("scan_barcode"));
    scan.scanButtonShown();
    EXPECT_EQ(scan.barCodeScanText(), fixture.services->tr(QStringLiteral("scan_barcode"))
                                          .remove(QStringLiteral("<u>"))
                                          .remove(QStringLiteral("</u>")));
    scan.scanButtonPressed();
    EXPECT_TRUE(scan.isShowingScanner());

    QSignalSpy typed(&scan, &ScanState::guessTyped);
    scan.takePendingCode(QStringLiteral("Tea"));
    EXPECT_EQ(typed.count(), 0) << "no code pending";
    scan.setBarcode(QStringLiteral("4000000000006"));
    scan.takePendingCode(QStringLiteral("Tea"));
    ASSERT_EQ(typed.count(), 1);
    // The signal carries the pending code first and the typed name second. Taking the code clears
    // it, so a second take would send nothing, as the first take above did.
    EXPECT_EQ(typed.first().at(0).toString(), QStringLiteral("4000000000006"));
    EXPECT_EQ(typed.first().at(1).toString(), QStringLiteral("Tea"));
    EXPECT_TRUE(scan.barcode().isEmpty());

    QSignalSpy offered(&scan, &ScanState::guessOffered);
    scan.offerGuess(QStringLiteral("Green tea"));
    EXPECT_EQ(scan.productGuess(), QStringLiteral("Green tea"));
    EXPECT_TRUE(scan.showProductGuess());
    // Offering a guess stores it, shows it and signals it once.
    EXPECT_EQ(offered.count(), 1);
}
} // namespace
