// The item editor: loading a row into the fields and writing them back by the row's cell count.

#include "shopping/ShoppingEditModel.h"
#include "shopping/ShoppingListModel.h"
#include "tests/app/AppFixture.h"

#include <gtest/gtest.h>

namespace {
// Each test gets a fresh app fixture and a list model; the editor is the list model's own, and its
// index is a position in the store's shopping list.
class ShoppingEditModelTest : public ::testing::Test {
protected:
    ShoppingEditModelTest() { testApplication(); }
    // Every call returns the same editor, so its index and field values carry over from one load
    // to the next within a test.
    ShoppingEditModel& editor() { return *list.editor(); }
    // Loads row 0 of `rows`, applies `change`, saves, and returns the stored row.
    Row editFirst(const Table& rows, const std::function<void(ShoppingEditModel&)>& change = {}) {
        fixture.store().setShoppingList(rows);
        editor().setIndex(0);
        EXPECT_TRUE(editor().load());
        if (change) {
            change(editor());
        }
        editor().save();
        // The clock is run until idle before reading back, so that whatever the save queued on it
        // has taken effect.
        fixture.clock->runUntilIdle();
        return fixture.store().shoppingList().first();
    }
    int sectionIndex(const char* key) {
        // The key is translated before the lookup; a name missing from the sections gives -1 from
        // indexOf.
        return int(editor().sections().indexOf(fixture.services->tr(QString::fromLatin1(key))));
    }

    AppFixture fixture;
    ShoppingListModel list{fixture.services->listContext()};
};

TEST_F(ShoppingEditModelTest, TypedTextIsKeptComposed) {
    // Decomposed input, e.g. "Cre" plus U+0300 plus "me", is expected back composed as "Crème" in
    // all three text cells, while the empty section cell stays empty.
    const Row saved = editFirst({{QStringLiteral("Milk"), {}, {}, {}}}, [](ShoppingEditModel& e) {
        e.setItem(QStringLiteral("Cre\u0300me"));
        e.setStore(QStringLiteral("Cafe\u0301"));
        e.setQuantity(QStringLiteral("1 ta\u0301sse"));
    });
    EXPECT_EQ(saved, (Row{QStringLiteral("Cr\u00e8me"), QStringLiteral("Caf\u00e9"),
                          QStringLiteral("1 t\u00e1sse"), QString()}));
}

TEST_F(ShoppingEditModelTest, OffersTheDefaultSections) {
    // Eighteen sections are offered: the no-section entry first and the translated "bakery" at
    // index 2.
    ASSERT_EQ(editor().sections().size(), 18);
    EXPECT_EQ(editor().sections().first(), noSection);
    EXPECT_EQ(editor().sections().at(2), fixture.services->tr(QStringLiteral("bakery")));
}

TEST_F(ShoppingEditModelTest, LoadsRowAndSavesUnchangedWithEditorSectionCell) {
    const QString bakery = fixture.services->tr(QStringLiteral("bakery"));
    fixture.store().setShoppingList({{QStringLiteral("Milk"), QStringLiteral("Aldi"),
                                      QStringLiteral("2 l"), QStringLiteral("null;") + bakery}});
    editor().setIndex(0);
    ASSERT_TRUE(editor().load());
    EXPECT_EQ(editor().item(), QStringLiteral("Milk"));
    EXPECT_EQ(editor().store(), QStringLiteral("Aldi"));
    EXPECT_EQ(editor().quantity(), QStringLiteral("2 l"));
    EXPECT_EQ(editor().selectedCategory(), sectionIndex("bakery"));
    editor().save();
    fixture.clock->runUntilIdle();
    // The section cell was "null;Bakery" and comes back as ";Bakery": the part before ';' is
    // written empty even though nothing was changed.
    EXPECT_EQ(fixture.store().shoppingList().first(),
              (Row{QStringLiteral("Milk"), QStringLiteral("Aldi"), QStringLiteral("2 l"),
                   u';' + bakery}));
    // Saved to disk.
    EXPECT_EQ(fixture.restart()->store().shoppingList(), fixture.store().shoppingList());
}

TEST_F(ShoppingEditModelTest, EditsTheItemItOpenedWhenAnotherPhonesChangeMovedTheRows) {
    MealPlan& store = fixture.store();
    store.setShoppingList(
        {{QStringLiteral("Milk"), {}, {}, {}}, {QStringLiteral("Tea"), {}, {}, {}}});
    editor().open(1);
    ASSERT_TRUE(editor().load());
    // While the editor is open, a change arrives: Eggs before Tea, Milk bought.
    MealPlanSnapshot received = store.makeSnapshot();
    received.shoppingList = {{QStringLiteral("Eggs"), {}, {}, {}}, received.shoppingList.at(1)};
    received.shoppingIds = {QStringLiteral("eggsId"), received.shoppingIds.at(1)};
    store.takeOverMergedLists(received);
    editor().setQuantity(QStringLiteral("3"));
    editor().save();
    fixture.clock->runUntilIdle();
    EXPECT_EQ(store.shoppingList(), (Table{{QStringLiteral("Eggs"), {}, {}, {}},
                                           {QStringLiteral("Tea"), {}, QStringLiteral("3"), {}}}));
}

TEST_F(ShoppingEditModelTest, WritesByCellCount) {
    const QString deli = fixture.services->tr(QStringLiteral("deli"));
    struct Case {
        const char* what;
        Table rows;
        std::function<void(ShoppingEditModel&)> change;
        Row expected;
    };
    // A section not among the editor's sections loads as no section and saves as an empty cell; a
    // row with one or two cells grows to four when a section is chosen; three cells without a
    // section stay three; a fifth image cell is kept.
    const QList<Case> cases{
        {"user section shows [none] and saving clears it",
         {{QStringLiteral("Eggs"), {}, QStringLiteral("6"), QStringLiteral("null;My shelf")}},
         {},
         {QStringLiteral("Eggs"), {}, QStringLiteral("6"), {}}},
        {"two cells and the first default section give four",
         {{QStringLiteral("Eggs"), QStringLiteral("Aldi")}},
         [](ShoppingEditModel& e) { e.setSelectedCategory(1); },
         {QStringLiteral("Eggs"), QStringLiteral("Aldi"), {}, u';' + deli}},
        {"one cell gets store, quantity and section",
         {{QStringLiteral("E")}},
         [](ShoppingEditModel& e) {
             e.setQuantity(QStringLiteral("6"));
             e.setSelectedCategory(1);
         },
         {QStringLiteral("E"), {}, QStringLiteral("6"), u';' + deli}},
        {"three cells without section stay three",
         {{QStringLiteral("Eggs"), {}, QStringLiteral("6")}},
         [](ShoppingEditModel& e) { e.setItem(QString()); },
         {{}, {}, QStringLiteral("6")}},
        {"the image cell stays",
         {{QStringLiteral("Cake"), {}, {}, {}, QStringLiteral("cake.jpg")}},
         [](ShoppingEditModel& e) { e.setStore(QStringLiteral("Lidl")); },
         {QStringLiteral("Cake"), QStringLiteral("Lidl"), {}, {}, QStringLiteral("cake.jpg")}},
    };
    for (const Case& c : cases) {
        // editFirst replaces the whole shopping list first, so each case starts from its own rows.
        EXPECT_EQ(editFirst(c.rows, c.change), c.expected) << c.what;
    }
}

TEST_F(ShoppingEditModelTest, OneCharacterNameLoadsWithStoreAndFieldsStartEmpty) {
    fixture.store().setShoppingList(
        {{QStringLiteral("Milk"), QStringLiteral("Aldi"), QStringLiteral("1"), {}},
         {QStringLiteral("X"), QStringLiteral("Lidl")}});
    // Loading row 0 fills the quantity with "1"; row 1 has only two cells, so its load must clear
    // the quantity rather than keep that value.
    editor().setIndex(0);
    editor().load();
    editor().setIndex(1);
    ASSERT_TRUE(editor().load());
    EXPECT_EQ(editor().item(), QStringLiteral("X"));
    EXPECT_EQ(editor().store(), QStringLiteral("Lidl"));
    EXPECT_EQ(editor().quantity(), QString()) << "nothing left over from the earlier row";
}

} // namespace
