/*
 * Tests the editor for one row of the at-home list, built over the fixture's store. load copies
 * the row's cells into the item, quantity and section fields, and save writes the fields back into
 * that row and closes the popover. The sections the editor offers come from the list, plus a
 * section that only the loaded row names. Each test sets the store's list and sections, then opens
 * or indexes a row and loads it before it reads or changes fields.
 */
#include "home/FridgeEditModel.h"

#include "tests/home/HomeFixture.h"

#include <QSignalSpy>

namespace {
// Index 0 is the no-section entry, and the selected categories below are indices into this list:
// "Fridge" is 1, "Freezer" 2 and "Pantry" 3.
const QStringList places{"[none]", "Fridge", "Freezer", "Pantry"};

// The editor as the at-home screen creates it, over a list with "[none]" and the three default
// places.
class FridgeEditModelTest : public HomeFixture {
protected:
    void SetUp() override { store->setFridgeSections(places); }

    // One editor serves a whole test, loops included, so each case relies on load replacing what
    // the previous case left in the fields.
    FridgeEditModel editor{*store};
};
} // namespace

TEST_F(FridgeEditModelTest, LoadFillsTheFieldsFromTheRow) {
    store->setFridgeList({{"eggs", "6", "Freezer"}, {"salt"}, {"tea", "", "Pantry"}});
    editor.setIndex(0);
    editor.load();
    EXPECT_EQ(editor.item(), "eggs");
    EXPECT_EQ(editor.quantity(), "6");
    EXPECT_EQ(editor.selectedCategory(), 2);

    // Loading another row starts from empty fields.
    editor.setIndex(1);
    // The one-cell row has no quantity or section cell, so both fields come back empty and the
    // section is index 0.
    editor.load();
    EXPECT_EQ(editor.item(), "salt");
    EXPECT_EQ(editor.quantity(), "");
    EXPECT_EQ(editor.selectedCategory(), 0);
}

TEST_F(FridgeEditModelTest, SaveRewritesTheCellsByTheRowsLength) {
    struct Case {
        Row before;
        QString item;
        QString quantity;
        int category;
        Row after;
    };
    // The length of the row decides what save writes. A chosen section lands in a third cell. No
    // section keeps a one- or two-cell row at two cells, but on a three-cell row it empties the
    // third cell instead of dropping it. Cells past the third are kept, as the "x" case shows.
    const QList<Case> cases{
        {{"eggs"}, "eggs", "6", 1, {"eggs", "6", "Fridge"}},
        {{"eggs"}, "eggs", "6", 0, {"eggs", "6"}},
        {{"eggs", "6"}, "Eggs", "12", 0, {"Eggs", "12"}},
        {{"eggs", "6"}, "eggs", "6", 3, {"eggs", "6", "Pantry"}},
        {{"eggs", "6", "Fridge"}, "eggs", "", 0, {"eggs", "", ""}},
        {{"eggs", "6", "Fridge"}, "", "6", 2, {"", "6", "Freezer"}}, // an empty name is kept
        {{"eggs", "6", "Fridge", "x"}, "eggs", "6", 1, {"eggs", "6", "Fridge", "x"}},
        // Typed text is kept composed.
        {{"eggs", "6"},
         QStringLiteral("Cre\u0300me"),
         QStringLiteral("1 ta\u0301sse"),
         0,
         {QStringLiteral("Cr\u00e8me"), QStringLiteral("1 t\u00e1sse")}},
    };
    for (const Case& c : cases) {
        // The edited row sits behind "salt", at index 1, so each case also checks that the row
        // before it is left as it was.
        store->setFridgeList({{"salt"}, c.before});
        editor.setIndex(1);
        editor.load();
        editor.setItem(c.item);
        editor.setQuantity(c.quantity);
        editor.setSelectedCategory(c.category);
        editor.setShown(true);
        editor.save();
        // Lets the save to the local files finish before savedLists reads them.
        scheduler->runUntilIdle();
        const QString label = c.before.join('|') + QStringLiteral(" -> ") + c.after.join('|');
        EXPECT_EQ(store->fridgeList(), (Table{{"salt"}, c.after})) << label.toStdString();
        // The files are compared on the first three cells only, so the "x" case's fourth cell is
        // checked in the store alone.
        EXPECT_EQ(savedLists().fridgeList.value(1).mid(0, 3), c.after.mid(0, 3))
            << label.toStdString();
        EXPECT_FALSE(editor.shown()) << "saving closes the popover";
    }
}

TEST_F(FridgeEditModelTest, OffersTheSectionsTheListHas) {
    store->setFridgeSections({"[none]", "Fridge", "Bathroom", "Cellar"});
    store->setFridgeList({{"Shampoo", "1", "Bathroom"}});
    editor.open(0);
    editor.load();
    EXPECT_EQ(editor.sections(), (QStringList{"[none]", "Fridge", "Bathroom", "Cellar"}));
    EXPECT_EQ(editor.selectedCategory(), 2);
    editor.setSelectedCategory(3);
    editor.save();
    // This is read without running the scheduler, so the store holds the edit as soon as save
    // returns.
    EXPECT_EQ(store->fridgeList(), (Table{{"Shampoo", "1", "Cellar"}}));
}

// An edit that changes only the quantity keeps the section, whether the list still has it or not.
TEST_F(FridgeEditModelTest, AQuantityEditKeepsTheSection) {
    struct Case {
        TextList listSections;
        QString section;
        QStringList offered;
    };
    // A section missing from the list is appended to what is offered, and "[none]" is put first
    // when the list lacks it, so {"Fridge"} offers {"[none]", "Fridge"}. An empty section adds
    // nothing.
    const QList<Case> cases{
        {{"[none]", "Fridge", "Bathroom"}, "Bathroom", {"[none]", "Fridge", "Bathroom"}},
        {{"[none]", "Fridge"}, "Bathroom", {"[none]", "Fridge", "Bathroom"}},
        {{"Fridge"}, "Fridge", {"[none]", "Fridge"}},
        {{"[none]", "Fridge"}, "", {"[none]", "Fridge"}},
    };
    for (const Case& c : cases) {
        store->setFridgeSections(c.listSections);
        store->setFridgeList({{"Shampoo", "1", c.section}});
        editor.open(0);
        ASSERT_TRUE(editor.load());
        EXPECT_EQ(editor.sections(), c.offered) << c.section.toStdString();
        editor.setQuantity("2");
        editor.save();
        scheduler->runUntilIdle();
        EXPECT_EQ(store->fridgeList(), (Table{{"Shampoo", "2", c.section}}))
            << c.section.toStdString();
        EXPECT_EQ(savedLists().fridgeList.value(0), (Row{"Shampoo", "2", c.section}))
            << c.section.toStdString();
    }
}

TEST_F(FridgeEditModelTest, ASectionOfferedForOneRowIsNotOfferedForTheNext) {
    store->setFridgeList({{"Shampoo", "1", "Attic"}, {"eggs", "6", "Fridge"}});
    editor.open(0);
    editor.load();
    // "Attic" is not among the four places, so it is offered after them, for this row only.
    EXPECT_EQ(editor.sections().last(), "Attic");
    editor.open(1);
    editor.load();
    EXPECT_EQ(editor.sections(), places);
    EXPECT_EQ(editor.selectedCategory(), 1);
}
