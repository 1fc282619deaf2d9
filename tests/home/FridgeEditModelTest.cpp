#include "home/FridgeEditModel.h"

#include "tests/home/HomeFixture.h"

#include <QSignalSpy>

namespace {
// The editor as the at-home screen creates it: "[none]" and the three default places.
class FridgeEditModelTest : public HomeFixture {
protected:
    FridgeEditModelTest() {
        editor.setStore(store);
        editor.setSections({"[none]", "Fridge", "Freezer", "Pantry"});
        editor.setNrOfSections(4);
    }

    FridgeEditModel editor;
};
} // namespace

TEST_F(FridgeEditModelTest, LoadFillsTheFieldsFromTheRow) {
    store->setFridgeList({{"eggs", "6", "Freezer"}, {"salt"}, {"tea", "", "Pantry"}});
    editor.setIndex(0);
    editor.loadFridgeEdit();
    EXPECT_EQ(editor.item(), "eggs");
    EXPECT_EQ(editor.quantity(), "6");
    EXPECT_EQ(editor.selectedCategory(), 2);

    // Loading another row starts from empty fields.
    editor.setIndex(1);
    editor.loadFridgeEdit();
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
        editor.loadFridgeEdit();
        editor.setItem(c.item);
        editor.setQuantity(c.quantity);
        editor.setSelectedCategory(c.category);
        QSignalSpy closed(&editor, &FridgeEditModel::closeRequested);
        editor.saveFridgeEdit();
        scheduler->runUntilIdle();
        const QString label = c.before.join('|') + QStringLiteral(" -> ") + c.after.join('|');
        EXPECT_EQ(store->fridgeList(), (Table{{"salt"}, c.after})) << label.toStdString();
        EXPECT_EQ(savedLists().fridgeList.value(1).mid(0, 3), c.after.mid(0, 3))
            << label.toStdString();
        EXPECT_EQ(closed.count(), 1);
    }
}

TEST_F(FridgeEditModelTest, ASectionTheEditorDoesNotOfferShowsAsNoneAndIsClearedBySaving) {
    store->setFridgeList({{"eggs", "6", "Cellar"}});
    editor.setIndex(0);
    editor.loadFridgeEdit();
    EXPECT_EQ(editor.selectedCategory(), 0);
    editor.saveFridgeEdit();
    EXPECT_EQ(store->fridgeList(), (Table{{"eggs", "6", ""}}));
}

TEST_F(FridgeEditModelTest, OnlyTheFirstNrOfSectionsAreOffered) {
    editor.setNrOfSections(2);
    EXPECT_EQ(editor.offeredSections(), (QStringList{"[none]", "Fridge"}));
    store->setFridgeList({{"eggs", "6", "Pantry"}});
    editor.setIndex(0);
    editor.loadFridgeEdit();
    EXPECT_EQ(editor.selectedCategory(), 0);
    editor.setSelectedCategory(3); // beyond what is offered: no section
    editor.saveFridgeEdit();
    EXPECT_EQ(store->fridgeList(), (Table{{"eggs", "6", ""}}));
    editor.setNrOfSections(9);
    EXPECT_EQ(editor.offeredSections().size(), 4) << "never more than there are";
}

TEST_F(FridgeEditModelTest, AnIndexWithoutRowClosesAtOnceAndSavesNothing) {
    store->setFridgeList({{"eggs", "6"}});
    for (int index : {-1, 1, 5}) {
        editor.setIndex(index);
        QSignalSpy closed(&editor, &FridgeEditModel::closeRequested);
        editor.loadFridgeEdit();
        EXPECT_EQ(closed.count(), 1) << index;
        EXPECT_TRUE(editor.item().isEmpty());
        editor.setItem("changed");
        editor.saveFridgeEdit();
        EXPECT_EQ(closed.count(), 2) << index;
    }
    EXPECT_EQ(store->fridgeList(), (Table{{"eggs", "6"}}));
    EXPECT_FALSE(store->isDownloading()) << "no save was started";
    EXPECT_FALSE(scheduler->hasPendingTasks());
}

TEST_F(FridgeEditModelTest, ARowRemovedWhileEditingIsNotWrittenBack) {
    store->setFridgeList({{"eggs", "6"}});
    editor.setIndex(0);
    editor.loadFridgeEdit();
    store->setFridgeList({});
    editor.saveFridgeEdit();
    EXPECT_TRUE(store->fridgeList().isEmpty());
}
