/*
 * Tests the at-home tab model over the fixture's list context: adding from the entry row, and
 * deleting, editing and moving items to the shopping list. Each of the last three finds its item
 * by the item id the grouped rows carry, not by row index. The helper add fills the entry row's
 * fields, calls addFridgeItem and runs the scheduler until idle, so the checks after it see both
 * the saved files and the regrouped list. shown reads the grouped model back as one line per
 * section.
 */
#include "home/IngredientsAtHomeModel.h"

#include "tests/home/HomeFixture.h"

#include <QSignalSpy>

// The at-home tab's own operations; what both tabs share is tested in tests/lists.
namespace {
class IngredientsAtHomeModelTest : public HomeFixture {
protected:
    // The category is an index into the store's at-home sections, where 0 is the no-section entry.
    void add(const QString& name, const QString& quantity, int category = 0) {
        model.entry()->setNewIngredient(name);
        model.entry()->setNewQuantity(quantity);
        model.entry()->setSelectedCategory(category);
        model.addFridgeItem();
        // Runs the scheduled save and regrouping, so the checks after add see both.
        scheduler->runUntilIdle();
    }
    // The grouped list as "section: name/quantity, ..." lines.
    QStringList shown() const {
        QStringList lines;
        const GroupedListModel& rows = *model.rows();
        for (int i = 0; i < rows.count(); ++i) {
            const QString item = rows.text(i, IngredientsAtHomeModel::NameRole) + u'/' +
                                 rows.text(i, IngredientsAtHomeModel::QuantityRole);
            // A row flagged as first in its section starts a new line, and the rows after it join
            // that line.
            if (rows.data(rows.index(i), GroupedListModel::FirstInSectionRole).toBool()) {
                lines << rows.section(i) + QStringLiteral(": ") + item;
            } else {
                lines.last() += QStringLiteral(", ") + item;
            }
        }
        return lines;
    }

    IngredientsAtHomeModel model{services->listContext()};
};
} // namespace

TEST_F(IngredientsAtHomeModelTest, StartsWithTheDefaultPlacesAndEmptyFields) {
    EXPECT_EQ(store->fridgeSections(), (QStringList{"[none]", "Fridge", "Freezer", "Pantry"}));
    EXPECT_EQ(model.entry()->selectedCategory(), 0);
    // -1 means the editor has no row open.
    EXPECT_EQ(model.editor()->index(), -1);
    // The editor offers the list's sections once it opens on a row.
    store->setFridgeList({{"eggs"}});
    model.editor()->open(0);
    ASSERT_TRUE(model.editor()->load());
    EXPECT_EQ(model.editor()->sections(), store->fridgeSections());
}

TEST_F(IngredientsAtHomeModelTest, AddWritesTheRowSavesItAndClearsTheFields) {
    struct Case {
        int category;
        Row expected;
    };
    // Only a section inside the list adds a third cell. Index 0, and index 9 (past the four
    // sections), both give a two-cell row.
    const QList<Case> cases{
        {0, {"milk", ""}},            // no section: two cells
        {2, {"milk", "", "Freezer"}}, // a chosen section: three cells
        {9, {"milk", ""}},            // outside the list: no section
    };
    for (const Case& c : cases) {
        store->setFridgeList({});
        add("milk", "", c.category);
        EXPECT_EQ(store->fridgeList(), Table{c.expected}) << "category " << c.category;
        EXPECT_EQ(savedLists().fridgeList, Table{c.expected}) << "category " << c.category;
        EXPECT_TRUE(model.entry()->newIngredient().isEmpty());
        EXPECT_TRUE(model.entry()->newQuantity().isEmpty());
    }
    EXPECT_EQ(store->shoppingSuggestions(), QStringList{"milk"}) << "learnt once";
}

TEST_F(IngredientsAtHomeModelTest, ASectionNamedLikeNoSectionIsNeverWrittenIntoARow) {
    // The section sheet takes any text, "[none]" included.
    store->setFridgeSections({"[none]", "Fridge", "[none]"});
    // Index 2 is a second "[none]", yet the row still gets two cells, so a section whose text
    // equals the no-section entry is dropped wherever it stands.
    add("milk", "1 l", 2);
    EXPECT_EQ(store->fridgeList(), (Table{{"milk", "1 l"}}));
}

TEST_F(IngredientsAtHomeModelTest, AddLearnsTheNameCaseSensitivelyAndRegroups) {
    store->setShoppingSuggestions({"Milk"});
    add("milk", "1 l", 1);
    // Both spellings stay, since "milk" differs from "Milk". Category 1 puts the item under
    // Fridge.
    EXPECT_EQ(store->shoppingSuggestions(), (QStringList{"Milk", "milk"}));
    EXPECT_EQ(shown(), QStringList{"Fridge: milk/1 l"});
}

TEST_F(IngredientsAtHomeModelTest, ANameTypedWithADecomposedAccentIsKeptComposed) {
    const QString composed = QStringLiteral("Caf\u00e9");
    add(QStringLiteral("Cafe\u0301"), QStringLiteral("1 ta\u0301sse"), 1);
    add(composed, "", 1);
    // Both adds store the composed form, so the two names are equal and the name is learnt a
    // single time.
    EXPECT_EQ(store->fridgeList(), (Table{{composed, QStringLiteral("1 t\u00e1sse"), "Fridge"},
                                          {composed, "", "Fridge"}}));
    EXPECT_EQ(store->shoppingSuggestions(), QStringList{composed}) << "learnt once";

    // Moving to the shopping list finds the section remembered for the name in any spelling.
    store->setSectionMapping({{QStringLiteral("caf\u00e9"), QStringLiteral("Deli")}});
    store->setFridgeList({{QStringLiteral("CAFE\u0301"), "1"}});
    EXPECT_TRUE(model.moveFridgeItemToShoppingList(store->fridgeIds().at(0)));
    // The mapping key is lower case and composed while the row is upper case and decomposed, yet
    // Deli is found. The new row keeps the row's own spelling and carries the section in its
    // fourth cell, after a semicolon.
    EXPECT_EQ(store->shoppingList().last(),
              (Row{QStringLiteral("CAFE\u0301"), "", "1", QStringLiteral(";Deli")}));
}

TEST_F(IngredientsAtHomeModelTest, OfTwoIdenticalRowsTheOneShownIsDeleted) {
    store->setFridgeList({{"eggs", "6", "Fridge"}, {"eggs", "6", "Pantry"}, {"milk", ""}});
    model.regroupFridgeItems();
    scheduler->runUntilIdle();
    // The item shown under Pantry carries the same name and quantity as the one under Fridge.
    const GroupedListModel& rows = *model.rows();
    // The no-section group comes first, then Fridge, then Pantry, so the rows are milk, eggs under
    // Fridge and eggs under Pantry, and the last row is the Pantry one.
    const int pantry = rows.count() - 1;
    ASSERT_EQ(rows.section(pantry), "Pantry");
    // Deleting by item id removes the Pantry row, even though a search by name and quantity would
    // reach the Fridge row first.
    EXPECT_TRUE(model.deleteFridgeItem(rows.itemId(pantry)));
    scheduler->runUntilIdle();
    EXPECT_EQ(store->fridgeList(), (Table{{"eggs", "6", "Fridge"}, {"milk", ""}}));
    EXPECT_EQ(savedLists().fridgeList, store->fridgeList());
}

TEST_F(IngredientsAtHomeModelTest, ActionsOnAnItemWhoseRowIsGoneDoNothing) {
    store->setFridgeList({{"milk", "1 l"}});
    model.regroupFridgeItems();
    scheduler->runUntilIdle();
    const QString milk = model.rows()->itemId(0);
    store->setFridgeList({{"salt", ""}}); // removed underneath the screen, a new row in its place
    // The captured id belongs to the removed milk row, and the salt row in its place has its own
    // id. Both actions therefore return false and change nothing.
    EXPECT_FALSE(model.deleteFridgeItem(milk));
    EXPECT_FALSE(model.moveFridgeItemToShoppingList(milk));
    EXPECT_EQ(store->fridgeList(), (Table{{"salt", ""}}));
    EXPECT_TRUE(store->shoppingList().isEmpty());
    model.editFridgeItem(milk);
    // The stale id names no row, so the index stays -1.
    EXPECT_EQ(model.editor()->index(), -1);
    EXPECT_TRUE(model.editor()->shown()) << "the editor opens and closes itself at once";
}

TEST_F(IngredientsAtHomeModelTest, MoveToShoppingListUsesTheSectionAndImageMemory) {
    struct Case {
        const char* name;
        Mapping sections;
        Mapping images;
        Row expected;
    };
    // A shopping row holds the name, an empty cell, the quantity, the section after a semicolon,
    // then the image. Both lookups use the lower-cased name, which also turns "ÄPFEL" into
    // "äpfel". A key spelt "Milk" is therefore never matched, and the section cell stays empty.
    const QList<Case> cases{
        {"Milk",
         {{"milk", "Dairy"}},
         {{"milk", "milk.jpg"}},
         {"Milk", "", "1 l", ";Dairy", "milk.jpg"}},
        {"Milk", {{"milk", "Dairy"}}, {}, {"Milk", "", "1 l", ";Dairy"}},
        {"Milk", {}, {{"milk", "milk.jpg"}}, {"Milk", "", "1 l", "", "milk.jpg"}},
        {"Milk", {{"Milk", "Dairy"}}, {}, {"Milk", "", "1 l", ""}}, // keys are lower case
        {"ÄPFEL", {{"äpfel", "Fruit"}}, {}, {"ÄPFEL", "", "1 l", ";Fruit"}},
    };
    for (const Case& c : cases) {
        store->setShoppingList({});
        store->setShoppingSuggestions({});
        store->setSectionMapping(c.sections);
        store->setImageMapping(c.images);
        store->setFridgeList({{"bread", ""}, {c.name, "1 l", "Fridge"}});
        // Index 1 of fridgeIds is the row to move, and bread stays behind.
        EXPECT_TRUE(model.moveFridgeItemToShoppingList(store->fridgeIds().at(1)));
        scheduler->runUntilIdle();
        EXPECT_EQ(store->shoppingList(), Table{c.expected}) << c.expected.join('|').toStdString();
        EXPECT_EQ(store->fridgeList(), (Table{{"bread", ""}}));
        // The moved name is learnt as a suggestion in the row's own spelling.
        EXPECT_EQ(store->shoppingSuggestions(), QStringList{c.name});
        const MealPlanSnapshot saved = savedLists();
        EXPECT_EQ(saved.shoppingList, store->shoppingList()) << "one save covers both lists";
        EXPECT_EQ(saved.fridgeList, store->fridgeList());
    }
}

TEST_F(IngredientsAtHomeModelTest, EditOpensTheEditorOnTheItemsRow) {
    store->setFridgeList({{"salt"}, {"eggs", "6"}, {"eggs", "6", "Fridge"}});
    // Row 2 is picked by its id, even though row 1 holds the same name and quantity.
    model.editFridgeItem(store->fridgeIds().at(2));
    EXPECT_EQ(model.editor()->index(), 2);
    EXPECT_TRUE(model.editor()->shown());
}
