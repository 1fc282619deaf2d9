#include "home/FridgeEditModel.h"

#include "tests/home/HomeFixture.h"

#include <QSignalSpy>

namespace {
const QStringList places{"[none]", "Fridge", "Freezer", "Pantry"};

// The editor as the at-home screen creates it: "[none]" and the three default places.
class FridgeEditModelTest : public HomeFixture {
protected:
    FridgeEditModel editor{*store, places, 4};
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
        store->setFridgeList({{"salt"}, c.before});
        editor.setIndex(1);
        editor.load();
        editor.setItem(c.item);
        editor.setQuantity(c.quantity);
        editor.setSelectedCategory(c.category);
        editor.setShown(true);
        editor.save();
        scheduler->runUntilIdle();
        const QString label = c.before.join('|') + QStringLiteral(" -> ") + c.after.join('|');
        EXPECT_EQ(store->fridgeList(), (Table{{"salt"}, c.after})) << label.toStdString();
        EXPECT_EQ(savedLists().fridgeList.value(1).mid(0, 3), c.after.mid(0, 3))
            << label.toStdString();
        EXPECT_FALSE(editor.shown()) << "saving closes the popover";
    }
}

TEST_F(FridgeEditModelTest, ASectionTheEditorDoesNotOfferShowsAsNoneAndIsClearedBySaving) {
    store->setFridgeList({{"eggs", "6", "Cellar"}});
    editor.setIndex(0);
    editor.load();
    EXPECT_EQ(editor.selectedCategory(), 0);
    editor.save();
    EXPECT_EQ(store->fridgeList(), (Table{{"eggs", "6", ""}}));
}

TEST_F(FridgeEditModelTest, OnlyTheFirstNrOfSectionsAreOffered) {
    FridgeEditModel two(*store, places, 2);
    EXPECT_EQ(two.sections(), (QStringList{"[none]", "Fridge"}));
    store->setFridgeList({{"eggs", "6", "Pantry"}});
    two.setIndex(0);
    two.load();
    EXPECT_EQ(two.selectedCategory(), 0);
    two.setSelectedCategory(3); // beyond what is offered: no section
    two.save();
    EXPECT_EQ(store->fridgeList(), (Table{{"eggs", "6", ""}}));
    EXPECT_EQ(FridgeEditModel(*store, places, 9).nrOfSections(), 4) << "never more than there are";
}
