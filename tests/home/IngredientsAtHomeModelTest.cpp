#include "home/IngredientsAtHomeModel.h"

#include "tests/home/HomeFixture.h"

#include <QSignalSpy>

namespace {
class IngredientsAtHomeModelTest : public HomeFixture {
protected:
    IngredientsAtHomeModelTest() {
        model.setServices(services.get());
        model.setStore(store);
    }

    void add(const QString& name, const QString& quantity, int category = 0) {
        model.setNewIngredient(name);
        model.setNewQuantity(quantity);
        model.setSelectedCategory(category);
        model.addFridgeItem();
        scheduler->runUntilIdle();
    }

    IngredientsAtHomeModel model;
};
} // namespace

TEST_F(IngredientsAtHomeModelTest, StartsWithTheDefaultPlacesAndEmptyFields) {
    EXPECT_EQ(store->fridgeSections(), (QStringList{"[none]", "Fridge", "Freezer", "Pantry"}));
    EXPECT_EQ(model.editorSections(), store->fridgeSections());
    EXPECT_EQ(model.selectedCategory(), 0);
    EXPECT_EQ(model.editIndex(), -1);
    EXPECT_EQ(model.barCodeScanText(), "scan_barcode");
    model.screenShown();
    EXPECT_EQ(model.barCodeScanText(), services->tr(QStringLiteral("scan_barcode")));
}

TEST_F(IngredientsAtHomeModelTest, AddWritesTheRowSavesItAndClearsTheFields) {
    struct Case {
        int category;
        Row expected;
    };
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
        EXPECT_TRUE(model.newIngredient().isEmpty());
        EXPECT_TRUE(model.newQuantity().isEmpty());
    }
    EXPECT_EQ(store->shoppingSuggestions(), QStringList{"milk"}) << "learnt once";
}

TEST_F(IngredientsAtHomeModelTest, ASectionNamedLikeNoSectionIsNeverWrittenIntoARow) {
    // The section sheet takes any text, "[none]" included.
    store->setFridgeSections({"[none]", "Fridge", "[none]"});
    add("milk", "1 l", 2);
    EXPECT_EQ(store->fridgeList(), (Table{{"milk", "1 l"}}));
}

TEST_F(IngredientsAtHomeModelTest, AddLearnsTheNameCaseSensitivelyAndRegroups) {
    store->setShoppingSuggestions({"Milk"});
    add("milk", "1 l", 1);
    EXPECT_EQ(store->shoppingSuggestions(), (QStringList{"Milk", "milk"}));
    ASSERT_EQ(model.groups().size(), 1);
    EXPECT_EQ(model.groups()[0].name, "Fridge");
    EXPECT_EQ(model.groups()[0].items[0].quantity, "1 l");
}

TEST_F(IngredientsAtHomeModelTest, ANameTypedWithADecomposedAccentIsKeptComposed) {
    const QString composed = QStringLiteral("Caf\u00e9");
    add(QStringLiteral("Cafe\u0301"), QStringLiteral("1 ta\u0301sse"), 1);
    add(composed, "", 1);
    EXPECT_EQ(store->fridgeList(), (Table{{composed, QStringLiteral("1 t\u00e1sse"), "Fridge"},
                                          {composed, "", "Fridge"}}));
    EXPECT_EQ(store->shoppingSuggestions(), QStringList{composed}) << "learnt once";

    // Moving to the shopping list finds the section remembered for the name in any spelling.
    store->setSectionMapping({{QStringLiteral("caf\u00e9"), QStringLiteral("Deli")}});
    store->setFridgeList({{QStringLiteral("CAFE\u0301"), "1"}});
    EXPECT_TRUE(model.moveFridgeItemToShoppingList(QStringLiteral("CAFE\u0301"), "1"));
    EXPECT_EQ(store->shoppingList().last(),
              (Row{QStringLiteral("CAFE\u0301"), "", "1", QStringLiteral(";Deli")}));
}

TEST_F(IngredientsAtHomeModelTest, AddWithEmptyNameDoesNothingEvenWithAPendingCode) {
    model.setBarcode("4006381333931");
    QSignalSpy guesses(&model, &IngredientsAtHomeModel::barcodeGuessTyped);
    add("", "2");
    EXPECT_TRUE(store->fridgeList().isEmpty());
    EXPECT_EQ(model.barcode(), "4006381333931");
    EXPECT_EQ(guesses.count(), 0);
}

TEST_F(IngredientsAtHomeModelTest, AddWithAPendingCodeRecordsTheNameAsItsGuess) {
    model.setBarcode("4006381333931");
    QSignalSpy guesses(&model, &IngredientsAtHomeModel::barcodeGuessTyped);
    add("Oat drink", "");
    ASSERT_EQ(guesses.count(), 1);
    EXPECT_EQ(guesses[0][0].toString(), "4006381333931");
    EXPECT_EQ(guesses[0][1].toString(), "Oat drink");
    EXPECT_TRUE(model.barcode().isEmpty());
}

TEST_F(IngredientsAtHomeModelTest, DeletingEitherOfTwoIdenticalRowsRemovesTheFirst) {
    store->setFridgeList({{"eggs", "6", "Fridge"}, {"eggs", "6", "Pantry"}, {"milk", ""}});
    model.regroupFridgeItems();
    // The item shown under Pantry carries the same name and quantity as the one under Fridge.
    const FridgeItem pantryEggs = model.groups().last().items.first();
    ASSERT_EQ(model.groups().last().name, "Pantry");
    EXPECT_TRUE(model.deleteFridgeItem(pantryEggs.name, pantryEggs.quantity));
    scheduler->runUntilIdle();
    EXPECT_EQ(store->fridgeList(), (Table{{"eggs", "6", "Pantry"}, {"milk", ""}}));
    EXPECT_EQ(savedLists().fridgeList, store->fridgeList());
}

TEST_F(IngredientsAtHomeModelTest, ActionsOnAnItemWhoseRowIsGoneDoNothing) {
    store->setFridgeList({{"milk", "1 l"}});
    model.regroupFridgeItems();
    store->setFridgeList({{"milk", "2 l"}}); // changed underneath the screen
    EXPECT_FALSE(model.deleteFridgeItem("milk", "1 l"));
    EXPECT_FALSE(model.moveFridgeItemToShoppingList("milk", "1 l"));
    EXPECT_EQ(store->fridgeList(), (Table{{"milk", "2 l"}}));
    EXPECT_TRUE(store->shoppingList().isEmpty());
    model.editFridgeItem("milk", "1 l");
    EXPECT_EQ(model.editIndex(), -1);
    EXPECT_TRUE(model.showEditPopover()) << "the editor opens and closes itself at once";
}

TEST_F(IngredientsAtHomeModelTest, MoveToShoppingListUsesTheSectionAndImageMemory) {
    struct Case {
        const char* name;
        Mapping sections;
        Mapping images;
        Row expected;
    };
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
        EXPECT_TRUE(model.moveFridgeItemToShoppingList(c.name, "1 l"));
        scheduler->runUntilIdle();
        EXPECT_EQ(store->shoppingList(), Table{c.expected}) << c.expected.join('|').toStdString();
        EXPECT_EQ(store->fridgeList(), (Table{{"bread", ""}}));
        EXPECT_EQ(store->shoppingSuggestions(), QStringList{c.name});
        const MealPlanSnapshot saved = savedLists();
        EXPECT_EQ(saved.shoppingList, store->shoppingList()) << "one save covers both lists";
        EXPECT_EQ(saved.fridgeList, store->fridgeList());
    }
}

TEST_F(IngredientsAtHomeModelTest, EditOpensTheEditorOnTheFirstMatchingRow) {
    store->setFridgeList({{"salt"}, {"eggs", "6"}, {"eggs", "6", "Fridge"}});
    model.editFridgeItem("eggs", "6");
    EXPECT_EQ(model.editIndex(), 1);
    EXPECT_TRUE(model.showEditPopover());
}

TEST_F(IngredientsAtHomeModelTest, RegroupsOnTheUpdatePulseAndWhenTheEditorCloses) {
    model.regroupFridgeItems();
    store->setFridgeList({{"milk"}});
    EXPECT_TRUE(model.groups().isEmpty()) << "a store change alone does not regroup";
    store->setShoppingUpdated(true);
    EXPECT_EQ(model.groups().size(), 1);

    store->setFridgeList({{"milk"}, {"eggs", "", "Fridge"}});
    model.setShowEditPopover(true);
    EXPECT_EQ(model.groups().size(), 1);
    model.setShowEditPopover(false);
    EXPECT_EQ(model.groups().size(), 2);
}

TEST_F(IngredientsAtHomeModelTest, PickerHidesWhileBusyAndFindsTheRememberedSectionByName) {
    model.screenShown();
    EXPECT_EQ(model.sectionIdices(), (QList<int>{0, 1, 2, 3}));

    // The user opens the sheet with Freezer selected and adds a section before it.
    model.setSelectedCategory(2);
    model.openSectionSheet();
    EXPECT_EQ(model.categoryText(), "Freezer");
    EXPECT_TRUE(model.showCategoriesSheet());
    store->setFridgeSections({"[none]", "Cellar", "Fridge", "Freezer", "Pantry"});
    store->setIsDownloading(true);
    EXPECT_TRUE(model.sectionIdices().isEmpty()) << "hidden while the store is busy";
    store->setIsDownloading(false);
    EXPECT_EQ(model.sectionIdices(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(model.selectedCategory(), 3) << "Freezer, found again by name";

    // Another section picked since goes back to the remembered one at the next sync.
    model.setSelectedCategory(1);
    model.syncSectionPicker(false);
    EXPECT_EQ(model.selectedCategory(), 3);

    // An index beyond the list is repaired too.
    model.setSelectedCategory(7);
    model.syncSectionPicker(false);
    EXPECT_EQ(model.selectedCategory(), 3);

    // Once the remembered section is gone, the picker falls back to "[none]".
    store->setFridgeSections({"[none]", "Cellar", "Fridge", "Pantry"});
    model.syncSectionPicker(false);
    EXPECT_EQ(model.selectedCategory(), 0);

    store->setFridgeSections({});
    model.syncSectionPicker(false);
    EXPECT_TRUE(model.sectionIdices().isEmpty()) << "no sections, no picker";
}

TEST_F(IngredientsAtHomeModelTest, ASectionPickedWithoutOpeningTheSheetFallsBackAfterASave) {
    model.screenShown();
    model.setSelectedCategory(1);
    add("milk", "1 l", 1);
    EXPECT_EQ(store->fridgeList(), (Table{{"milk", "1 l", "Fridge"}})) << "the add uses it";
    EXPECT_EQ(model.selectedCategory(), 0) << "the save's busy flag resyncs the picker";
}

TEST_F(IngredientsAtHomeModelTest, SuggestionsStartWithTheTypedTextIgnoringCase) {
    store->setShoppingSuggestions({"Tomatoes", "Potatoes", "tofu", "to"});
    model.setNewIngredient("TO");
    EXPECT_TRUE(model.filteredIngredients().isEmpty()) << "filtered off the main thread";
    scheduler->runUntilIdle();
    EXPECT_EQ(model.filteredIngredients(), (QStringList{"Tomatoes", "tofu", "to"}));
    model.setNewIngredient("");
    EXPECT_TRUE(model.filteredIngredients().isEmpty());
}

TEST_F(IngredientsAtHomeModelTest, AFilterResultOvertakenByNewerTypingIsDropped) {
    store->setShoppingSuggestions({"Tomatoes", "tofu"});
    model.setNewIngredient("to");
    model.setNewIngredient(""); // cleared before the first result came back
    scheduler->runUntilIdle();
    EXPECT_TRUE(model.filteredIngredients().isEmpty());

    QSignalSpy changes(&model, &IngredientsAtHomeModel::filteredIngredientsChanged);
    model.setNewIngredient("t");
    model.setNewIngredient("tof");
    scheduler->runUntilIdle();
    EXPECT_EQ(model.filteredIngredients(), QStringList{"tofu"});
    EXPECT_EQ(changes.count(), 1) << "only the newest result reaches the screen";
}

TEST_F(IngredientsAtHomeModelTest, ControlsOfTheEntryRow) {
    store->setShoppingSuggestions({"Tomatoes"});
    model.setNewIngredientFocused(true);
    model.chooseSuggestion("Tomatoes");
    EXPECT_EQ(model.newIngredient(), "Tomatoes");
    EXPECT_FALSE(model.newIngredientFocused());

    model.addButtonPressed();
    scheduler->runUntilIdle();
    EXPECT_EQ(store->fridgeList(), (Table{{"Tomatoes", ""}}));
    EXPECT_TRUE(model.newIngredientFocused()) << "ready for the next item";

    QSignalSpy scans(&model, &IngredientsAtHomeModel::scanRequested);
    model.scanButtonPressed();
    EXPECT_TRUE(model.isShowingScanner());
    EXPECT_EQ(scans.count(), 1);
}
