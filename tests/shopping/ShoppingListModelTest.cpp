// The shopping tab's own operations on the virtual clock: adds, check-off and the history,
// rows named by id, the store switch and filter, group order. What both tabs share is tested in
// tests/lists.

#include "shopping/ShoppingListModel.h"
#include "app/AppController.h"
#include "shopping/ShoppingEditModel.h"
#include "tests/app/AppFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using Rows = Table;
const QString bakery = QStringLiteral("Bakery");

class ShoppingListModelTest : public ::testing::Test {
protected:
    ShoppingListModelTest() { testApplication(); }

    MealPlan& store() { return fixture.store(); }
    EntryRow& entry() { return *model.entry(); }
    void settle() { fixture.clock->runUntilIdle(); }

    // The id of the item the list shows as `display` in `section` with `shop`, as a tap names it;
    // empty when the list shows none.
    QString idOf(const QString& display, const QString& section = {}, const QString& shop = {}) {
        model.regroupShoppingItems();
        settle();
        const GroupedListModel& rows = *model.rows();
        for (int i = 0; i < rows.count(); ++i) {
            if (rows.text(i, ShoppingListModel::DisplayRole) == display &&
                rows.section(i) == section && rows.text(i, ShoppingListModel::StoreRole) == shop) {
                return rows.itemId(i);
            }
        }
        return {};
    }

    void add(const QString& name, int category = 0, const QString& quantity = {},
             const QString& storeName = {}) {
        entry().setNewIngredient(name);
        entry().setNewQuantity(quantity);
        entry().setNewStore(storeName);
        entry().setSelectedCategory(category);
        model.addShoppingItem();
        settle();
    }

    // The grouped list as (group name, display names) pairs.
    QList<std::pair<QString, QStringList>> shownGroups() {
        QList<std::pair<QString, QStringList>> out;
        const GroupedListModel& rows = *model.rows();
        for (int i = 0; i < rows.count(); ++i) {
            const QString section = rows.section(i);
            if (out.isEmpty() || out.last().first != section) {
                out.append({section, {}});
            }
            out.last().second << rows.text(i, ShoppingListModel::DisplayRole);
        }
        return out;
    }

    AppFixture fixture;
    ShoppingListModel model{fixture.services->listContext()};
};

TEST_F(ShoppingListModelTest, AddWritesRowSectionMappingAndSuggestion) {
    store().setShoppingSections({noSection, bakery, QStringLiteral("Dairy")});
    add(QStringLiteral("Milk"));
    add(QStringLiteral("Milk"), 1);
    add(QStringLiteral("MILK"));
    add(QStringLiteral("Eggs"), 0, QStringLiteral("6"), QStringLiteral("Aldi")); // switch off
    EXPECT_EQ(store().shoppingList(),
              (Rows{{QStringLiteral("Milk"), {}, {}, {}},
                    {QStringLiteral("Milk"), {}, {}, QStringLiteral("null;Bakery")},
                    {QStringLiteral("MILK"), {}, {}, QStringLiteral("null;Bakery")},
                    {QStringLiteral("Eggs"), {}, QStringLiteral("6"), {}}}));
    EXPECT_EQ(store().sectionMapping(), (Mapping{{QStringLiteral("milk"), bakery}}));
    EXPECT_EQ(
        store().shoppingSuggestions(),
        (QStringList{QStringLiteral("Milk"), QStringLiteral("MILK"), QStringLiteral("Eggs")}));
    // The fields are emptied; the selected section stays.
    EXPECT_EQ(entry().newIngredient(), QString());
    EXPECT_EQ(entry().newQuantity(), QString());

    // With the switch on the store is written; a remembered photo becomes cell 4.
    model.setShowStore(true);
    store().setImageMapping({{QStringLiteral("bread"), QStringLiteral("img/bread.jpg")}});
    add(QStringLiteral("Bread"), 0, {}, QStringLiteral("Aldi"));
    EXPECT_EQ(store().shoppingList().last(), (Row{QStringLiteral("Bread"),
                                                  QStringLiteral("Aldi"),
                                                  {},
                                                  {},
                                                  QStringLiteral("img/bread.jpg")}));

    // The add is on disk after the save.
    EXPECT_EQ(fixture.restart()->store().shoppingList().size(), 5);
}

TEST_F(ShoppingListModelTest, AddBeyondTheSectionListAddsWithoutSection) {
    store().setShoppingSections({noSection, bakery});
    // A selection beyond the (shrunk) section list adds without section.
    add(QStringLiteral("Rice"), 7);
    EXPECT_EQ(store().shoppingList().last(), (Row{QStringLiteral("Rice"), {}, {}, {}}));
    EXPECT_FALSE(store().sectionMapping().contains(QStringLiteral("rice")));
}

TEST_F(ShoppingListModelTest, CheckOffFillsHistoryCappedAndCaseInsensitive) {
    store().setOldShoppingList({{QStringLiteral("Milk"), QStringLiteral("Aldi"), {}, {}}});
    store().setShoppingList({{QStringLiteral("milk"), {}, QStringLiteral("1 l"), {}},
                             {QStringLiteral("Bread"), {}, {}, QStringLiteral("null;Bakery")}});
    model.deleteItem(idOf(QStringLiteral("milk (1 l)")));
    settle();
    EXPECT_FALSE(model.firstShoppingItemAdded()) << "the history was not empty";
    EXPECT_EQ(store().oldShoppingList(),
              (Rows{{QStringLiteral("milk"), {}, QStringLiteral("1 l"), {}}}));
    EXPECT_EQ(store().shoppingList().size(), 1);
    ASSERT_EQ(model.oldShoppingItems()->count(), 1);
    EXPECT_EQ(model.oldShoppingItems()->text(0, QStringLiteral("product")), QStringLiteral("milk"));

    // 30 distinct entries: the 31st pushes the oldest out.
    Rows history;
    for (int i = 0; i < 30; ++i) {
        history.append({QStringLiteral("item %1").arg(i), {}, {}, {}});
    }
    store().setOldShoppingList(history);
    model.deleteItem(idOf(QStringLiteral("Bread"), bakery));
    settle();
    ASSERT_EQ(store().oldShoppingList().size(), 30);
    EXPECT_EQ(store().oldShoppingList().first(),
              (Row{QStringLiteral("Bread"), {}, {}, QStringLiteral("null;Bakery")}));
    EXPECT_EQ(store().oldShoppingList().last().first(), QStringLiteral("item 28"));
    EXPECT_TRUE(store().shoppingList().isEmpty());
}

TEST_F(ShoppingListModelTest, FirstCheckOffIntoEmptyHistoryShowsTipOncePerInstallation) {
    add(QStringLiteral("Milk"));
    model.deleteItem(idOf(QStringLiteral("Milk")));
    EXPECT_TRUE(model.firstShoppingItemAdded());
    model.setFirstShoppingItemAdded(false);
    add(QStringLiteral("Eggs"));
    model.deleteItem(idOf(QStringLiteral("Eggs")));
    EXPECT_FALSE(model.firstShoppingItemAdded()) << "the history was not empty";

    // The history empty again, also after a restart: no tip.
    store().setOldShoppingList({});
    add(QStringLiteral("Rice"));
    model.deleteItem(idOf(QStringLiteral("Rice")));
    EXPECT_FALSE(model.firstShoppingItemAdded());
    const auto restarted = fixture.restart();
    ShoppingListModel again{restarted->listContext()};
    EXPECT_TRUE(again.historyTipSeen());
    restarted->store().setOldShoppingList({});
    restarted->store().setShoppingList({{QStringLiteral("Tea"), {}, {}, {}}});
    again.deleteItem(restarted->store().shoppingIds().at(0));
    EXPECT_EQ(restarted->store().oldShoppingList().size(), 1);
    EXPECT_FALSE(again.firstShoppingItemAdded());
}

// Each grouped row carries the id of its store row; the id still names the item after another
// phone changed its store, quantity or section, and two rows of one name stay apart.
TEST_F(ShoppingListModelTest, GroupedRowsCarryIdsThatFollowTheirItems) {
    const QString dairy = QStringLiteral("Dairy");
    store().setShoppingList({
        {QStringLiteral("Milk"), QStringLiteral("Aldi"), QStringLiteral("2 l"),
         QStringLiteral("null;Dairy")},
        {QStringLiteral("Milk"), QStringLiteral("Lidl"), QStringLiteral("1 l"),
         QStringLiteral(";Dairy")},
        {QStringLiteral("Eggs")},
    });
    const QString aldi = idOf(QStringLiteral("Milk (2 l)"), dairy, QStringLiteral("Aldi"));
    const QString lidl = idOf(QStringLiteral("Milk (1 l)"), dairy, QStringLiteral("Lidl"));
    const QString eggs = idOf(QStringLiteral("Eggs"));
    EXPECT_EQ((QStringList{aldi, lidl, eggs}), store().shoppingIds());
    EXPECT_EQ(idOf(QStringLiteral("Butter")), QString());

    // Another phone moved the Lidl milk to Rewe and the Aldi milk to 3 l in the Bakery.
    store().setShoppingList({
        {QStringLiteral("Milk"), QStringLiteral("Aldi"), QStringLiteral("3 l"),
         QStringLiteral("null;Bakery")},
        {QStringLiteral("Milk"), QStringLiteral("Rewe"), QStringLiteral("1 l"),
         QStringLiteral(";Dairy")},
        {QStringLiteral("Eggs")},
    });
    model.deleteItem(lidl);
    settle();
    EXPECT_EQ(store().shoppingList(), (Rows{{QStringLiteral("Milk"), QStringLiteral("Aldi"),
                                             QStringLiteral("3 l"), QStringLiteral("null;Bakery")},
                                            {QStringLiteral("Eggs")}}));
    EXPECT_EQ(store().shoppingIds(), (QStringList{aldi, eggs}));
    EXPECT_EQ(idOf(QStringLiteral("Milk (3 l)"), bakery, QStringLiteral("Aldi")), aldi);
}

// A row operation names the item the user saw. A second swipe on an item already gone (or an
// item checked off on another phone) does nothing: another row of the same name is not it.
TEST_F(ShoppingListModelTest, ARepeatedCheckOffNeverTakesAnotherRow) {
    const QString dairy = QStringLiteral("Dairy");
    store().setShoppingSections({noSection, bakery, dairy});
    add(QStringLiteral("Milk"), 2);
    add(QStringLiteral("Milk"), 1);
    const QString milk = idOf(QStringLiteral("Milk"), dairy);
    // A double swipe on the Dairy row before the list is redrawn, then once more after.
    model.deleteItem(milk);
    model.deleteItem(milk);
    settle();
    model.moveToHome(milk);
    model.editItem(milk);
    settle();
    EXPECT_EQ(store().shoppingList(),
              (Rows{{QStringLiteral("Milk"), {}, {}, QStringLiteral("null;Bakery")}}));
    EXPECT_EQ(store().oldShoppingList().size(), 1);
    EXPECT_TRUE(store().fridgeList().isEmpty());
    EXPECT_EQ(model.editor()->index(), -1);
}

TEST_F(ShoppingListModelTest, MoveToHomeAppendsAtHomeRowAndChecksOff) {
    store().setShoppingList({{QStringLiteral("Butter"), QStringLiteral("Aldi"),
                              QStringLiteral("250 g"), QStringLiteral("null;Dairy")},
                             {QStringLiteral("Salt"), {}}});
    model.moveToHome(
        idOf(QStringLiteral("Butter (250 g)"), QStringLiteral("Dairy"), QStringLiteral("Aldi")));
    model.moveToHome(idOf(QStringLiteral("Salt")));
    model.moveToHome(idOf(QStringLiteral("Gone")));
    settle();
    EXPECT_EQ(store().fridgeList(), (Rows{{QStringLiteral("Butter"), QStringLiteral("250 g")},
                                          {QStringLiteral("Salt"), {}}}));
    EXPECT_TRUE(store().shoppingList().isEmpty());
    ASSERT_EQ(store().oldShoppingList().size(), 2);
    EXPECT_EQ(store().oldShoppingList().at(1).first(), QStringLiteral("Butter"));
}

TEST_F(ShoppingListModelTest, UpdateImageItemByCellCount) {
    store().setShoppingList({{QStringLiteral("A"), {}, {}, {}},
                             {QStringLiteral("B"), {}, {}, {}, QStringLiteral("old.jpg")},
                             {QStringLiteral("C"), {}}});
    QSignalSpy listChanged(&store(), &MealPlan::shoppingListChanged);
    const QStringList ids = store().shoppingIds();
    model.updateImageItem(ids.at(0), QVariant(), false);
    EXPECT_EQ(listChanged.count(), 1) << "an unchanged row is still stored back";
    model.updateImageItem(ids.at(1), QVariant(), false);
    model.updateImageItem(ids.at(2), QStringLiteral("c.jpg"), true);
    settle();
    EXPECT_EQ(store().shoppingList(),
              (Rows{{QStringLiteral("A"), {}, {}, {}},
                    {QStringLiteral("B"), {}, {}, {}, {}},
                    {QStringLiteral("C"), {}, {}, {}, QStringLiteral("c.jpg")}}));
    ASSERT_EQ(model.rows()->count(), 3);
    EXPECT_EQ(model.rows()->text(2, ShoppingListModel::ImageUrlRole), QStringLiteral("c.jpg"));
}

TEST_F(ShoppingListModelTest, GroupsSortedByScalarValuesAndFilteredByStore) {
    store().setShoppingList({
        {QStringLiteral("Rolls"), QStringLiteral("Aldi"), {}, QStringLiteral("null;bakery")},
        {QStringLiteral("Zucchini"),
         QStringLiteral("Lidl"),
         {},
         QStringLiteral("null;Zucchini corner")},
        {QStringLiteral("Salt"), {}, {}, {}},
        {QStringLiteral("Bread"), QStringLiteral("ALDI Süd"), QStringLiteral("1"),
         QStringLiteral("null;Bakery")},
        {QStringLiteral("Cake"), QStringLiteral("aldi"), {}, QStringLiteral("x;y;Bakery")},
        // "É" decomposed still sorts as the composed letter (after every ASCII name).
        {QStringLiteral("Escargots"), {}, {}, QStringLiteral("null;E\u0301picerie")},
    });
    model.regroupShoppingItems();
    settle();
    using G = QList<std::pair<QString, QStringList>>;
    EXPECT_EQ(shownGroups(),
              (G{{QString(), {QStringLiteral("Salt")}},
                 {bakery, {QStringLiteral("Bread (1)"), QStringLiteral("Cake")}},
                 {QStringLiteral("Zucchini corner"), {QStringLiteral("Zucchini")}},
                 {QStringLiteral("bakery"), {QStringLiteral("Rolls")}},
                 {QStringLiteral("E\u0301picerie"), {QStringLiteral("Escargots")}}}));

    // The filter applies only with the switch on; rows without store are hidden by it.
    model.setStoreToFilter(QStringLiteral("al"));
    settle();
    EXPECT_EQ(shownGroups().size(), 5) << "switch off: every row shown";
    model.setShowStore(true);
    model.regroupShoppingItems();
    settle();
    EXPECT_EQ(shownGroups(), (G{{bakery, {QStringLiteral("Bread (1)"), QStringLiteral("Cake")}},
                                {QStringLiteral("bakery"), {QStringLiteral("Rolls")}}}));
    model.setStoreToFilter(QStringLiteral("AL"));
    settle();
    EXPECT_EQ(shownGroups().size(), 2);
}

// A name typed with a decomposed accent is kept composed; texts compare as the user sees them.
TEST_F(ShoppingListModelTest, TypedTextIsComposedAndComparedCharacterByCharacter) {
    const QString composed = QStringLiteral("Caf\u00e9");
    const QString decomposed = QStringLiteral("Cafe\u0301");
    store().setShoppingSections({noSection, bakery});
    add(decomposed, 1, QStringLiteral("1 ta\u0301sse"));
    add(composed);
    EXPECT_EQ(store().shoppingList(),
              (Rows{{composed, {}, QStringLiteral("1 t\u00e1sse"), QStringLiteral("null;Bakery")},
                    {composed, {}, {}, QStringLiteral("null;Bakery")}}));
    EXPECT_EQ(store().sectionMapping(), (Mapping{{QStringLiteral("caf\u00e9"), bakery}}));
    EXPECT_EQ(store().shoppingSuggestions(), QStringList{composed}) << "learnt once";

    // Rows written elsewhere keep their spelling; a section spelled two ways is one group.
    store().setShoppingList({
        {QStringLiteral("Tea"),
         QStringLiteral("Cafe\u0301 Mu\u0308ller"),
         {},
         QStringLiteral("null;") + decomposed},
        {QStringLiteral("Beans"),
         QStringLiteral("Caf\u00e9teria"),
         {},
         QStringLiteral("null;") + composed},
    });
    model.regroupShoppingItems();
    settle();
    using G = QList<std::pair<QString, QStringList>>;
    EXPECT_EQ(shownGroups(), (G{{decomposed, {QStringLiteral("Tea"), QStringLiteral("Beans")}}}));

    // The store filter: the accent belongs to its letter, however it is written.
    model.setShowStore(true);
    const QList<QPair<QString, QStringList>> filters{
        {QStringLiteral("caf\u00e9"), {QStringLiteral("Tea"), QStringLiteral("Beans")}},
        {QStringLiteral("CAFE\u0301 M"), {QStringLiteral("Tea")}},
        {QStringLiteral("cafe"), {}},
    };
    for (const auto& [filter, shown] : filters) {
        model.setStoreToFilter(filter);
        settle();
        QStringList names;
        for (const auto& group : shownGroups()) {
            names << group.second;
        }
        EXPECT_EQ(names, shown) << filter.toStdString();
    }

    // Checking off keeps one history row per name, whatever its case and composition.
    model.setStoreToFilter(QString());
    store().setOldShoppingList({{QStringLiteral("CAF\u00c9"), {}, {}, {}}});
    store().setShoppingList({{QStringLiteral("cafe\u0301"), {}, {}, {}}});
    model.deleteItem(idOf(QStringLiteral("cafe\u0301")));
    settle();
    EXPECT_EQ(store().oldShoppingList(), (Rows{{QStringLiteral("cafe\u0301"), {}, {}, {}}}));
}

// The history shows what the store took over from the local files: at start-up (the screen is
// shown before the files are read), after a restore and after received changes.
TEST_F(ShoppingListModelTest, HistoryFollowsTheListsHandedOver) {
    const Rows history{{QStringLiteral("Bread"), {}, {}, {}}, {QStringLiteral("Salt"), {}, {}, {}}};
    store().setOldShoppingList(history);
    store().saveLocally();
    settle();

    VirtualScheduler* clock = nullptr;
    const auto services = testServices(fixture.dir.path(), clock);
    AppController root;
    root.setServices(services.get());
    root.runStartupSequence();
    clock->runUntilIdle();
    EXPECT_EQ(root.shopping()->oldShoppingItems()->count(), 2) << "at start-up";

    // A restore or received changes hand the lists over again.
    MealPlanSnapshot received = services->store().makeSnapshot();
    received.oldShoppingList = {{QStringLiteral("Milk"), {}, {}, {}}};
    services->store().takeOverLists(received);
    clock->runUntilIdle();
    const KeyedListModel& shown = *root.shopping()->oldShoppingItems();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.text(0, QStringLiteral("product")), QStringLiteral("Milk"));
}

TEST_F(ShoppingListModelTest, TheListIsCurrentWhenTheDownloadCompletes) {
    store().setShoppingList({{QStringLiteral("Milk"), {}, {}, {}}});
    settle();
    ASSERT_EQ(model.rows()->count(), 1);
    EXPECT_EQ(model.rows()->text(0, ShoppingListModel::ProductRole), QStringLiteral("Milk"));
}

TEST_F(ShoppingListModelTest, HistoryDeleteIsSavedAndAddUsesFormerSection) {
    store().setShoppingSections({noSection, bakery, QStringLiteral("Dairy")});
    store().setSectionMapping({{QStringLiteral("cheese"), QStringLiteral("Dairy")}});
    store().setOldShoppingList({
        {QStringLiteral("Bread"), QStringLiteral("Aldi"), {}, QStringLiteral("null;Bakery")},
        {QStringLiteral("Bread"), QStringLiteral("Aldi"), QStringLiteral("2 loaves"),
         QStringLiteral("null;Dairy")},
        {QStringLiteral("Cheese"), {}, {}, QStringLiteral("null;Removed")},
    });
    model.refreshOldShoppingItems();
    const KeyedListModel& history = *model.oldShoppingItems();
    ASSERT_EQ(history.count(), 3);

    // "+" with the store switch off: the store is not used; the entry's quantity comes back, and
    // what the insert bar holds stays there.
    EXPECT_EQ(history.text(1, QStringLiteral("quantity")), QStringLiteral("2 loaves"));
    entry().setNewIngredient(QStringLiteral("Chee"));
    entry().setNewQuantity(QStringLiteral("3"));
    entry().setNewIngredientFocused(true);
    model.addOldItem(QVariant(history.get(1)));
    EXPECT_EQ(store().shoppingList().last(), (Row{QStringLiteral("Bread"),
                                                  {},
                                                  QStringLiteral("2 loaves"),
                                                  QStringLiteral("null;Dairy")}));
    EXPECT_EQ(entry().newIngredient(), QStringLiteral("Chee"));
    EXPECT_EQ(entry().newQuantity(), QStringLiteral("3"));
    EXPECT_TRUE(entry().newIngredientFocused());
    // A section no longer in the list falls back to index 0 and so to the name's memory.
    model.addOldItem(QVariant(history.get(2)));
    EXPECT_EQ(store().shoppingList().last(),
              (Row{QStringLiteral("Cheese"), {}, {}, QStringLiteral("null;Dairy")}));
    EXPECT_EQ(store().oldShoppingList().size(), 3);

    // Trash removes exactly the matching entry, and the removal survives a restart.
    model.deleteOldItem(OldShoppingItem{QStringLiteral("Bread"), QStringLiteral("Dairy"),
                                        QStringLiteral("Aldi"), QStringLiteral("2 loaves")});
    settle();
    EXPECT_EQ(history.count(), 2);
    EXPECT_EQ(store().oldShoppingList().first().at(3), QStringLiteral("null;Bakery"));
    const auto restarted = fixture.restart();
    EXPECT_EQ(restarted->store().oldShoppingList(), store().oldShoppingList());
}

TEST_F(ShoppingListModelTest, TheStoreFilterHoldsOnlyWhileTheSwitchIsOn) {
    store().setShoppingList({{QStringLiteral("Milk"), QStringLiteral("Aldi"), {}, {}},
                             {QStringLiteral("Eggs"), QStringLiteral("Lidl"), {}, {}},
                             {QStringLiteral("Salt"), {}, {}, {}}});
    model.switchStore(true);
    model.setStoreToFilter(QStringLiteral("al"));
    settle();
    EXPECT_EQ(model.rows()->count(), 1);
    model.switchStore(false); // the filter field is hidden now
    settle();
    EXPECT_EQ(model.rows()->count(), 3) << "no invisible filter";
    model.switchStore(true);
    settle();
    EXPECT_EQ(model.rows()->count(), 1) << "the filter text is kept for the switch";
}

TEST_F(ShoppingListModelTest, StoreSwitchIsSavedAndRestored) {
    model.switchStore(true);
    ShoppingListModel again(fixture.services->listContext());
    again.headerShown();
    EXPECT_TRUE(again.showStore());
    model.setShowStore(false); // not the user's switch: nothing saved
    ShoppingListModel third(fixture.services->listContext());
    third.headerShown();
    EXPECT_TRUE(third.showStore());
}

TEST_F(ShoppingListModelTest, EditItemOpensTheEditorOnTheFoundRow) {
    store().setShoppingList(
        {{QStringLiteral("Salt"), {}, {}, {}}, {QStringLiteral("Milk"), {}, {}, {}}});
    model.editItem(idOf(QStringLiteral("Milk")));
    EXPECT_EQ(model.editor()->index(), 1);
    EXPECT_TRUE(model.editor()->shown());
    ASSERT_TRUE(model.editor()->load());
    EXPECT_EQ(model.editor()->item(), QStringLiteral("Milk"));

    model.editItem(idOf(QStringLiteral("Gone")));
    EXPECT_EQ(model.editor()->index(), -1);
    EXPECT_TRUE(model.editor()->shown()) << "the editor opens and closes itself at once";
}
} // namespace

// The user's own changes feed the undo stack one step each; undo walks back through them in
// reverse, whatever kind of change each one was.
TEST_F(ShoppingListModelTest, EveryOwnChangeIsOneUndoStepBackInReverse) {
    store().setShoppingSections({noSection, bakery});
    const QString milk = QStringLiteral("Milk");
    const QString eggs = QStringLiteral("Eggs");
    SectionSheetModel& sheet = *entry().sectionSheet();
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"add", [&] { add(milk, 1); }},
        {"add another", [&] { add(eggs); }},
        {"check off", [&] { model.deleteItem(idOf(eggs)); }},
        {"edit",
         [&] {
             model.editItem(idOf(milk, bakery));
             ASSERT_TRUE(model.editor()->load());
             model.editor()->setQuantity(QStringLiteral("2 l"));
             model.editor()->save();
         }},
        {"move home", [&] { model.moveToHome(idOf(QStringLiteral("Milk (2 l)"), bakery)); }},
        {"history back on the list",
         [&] {
             model.addOldItem({eggs, QString(), QString(), QString()});
         }},
        {"history entry removed",
         [&] {
             model.deleteOldItem({milk, bakery, QString(), QStringLiteral("2 l")});
         }},
        {"section added",
         [&] {
             sheet.setNewCategory(QStringLiteral("Frozen"));
             sheet.addSection();
         }},
        {"section removed", [&] { sheet.removeSection(bakery); }},
    };
    std::vector<MealPlanSnapshot> before;
    for (const auto& [what, change] : changes) {
        before.push_back(store().makeSnapshot());
        const int depth = store().undoDepth();
        change();
        settle();
        // The first change also puts the state before it on top (the sections were set
        // directly, past the stack); every later change is one entry.
        EXPECT_EQ(store().undoDepth(), depth + (before.size() == 1 ? 2 : 1)) << what;
    }
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        store().undo();
        settle();
        const MealPlanSnapshot now = store().makeSnapshot();
        EXPECT_EQ(now.shoppingList, it->shoppingList);
        EXPECT_EQ(now.oldShoppingList, it->oldShoppingList);
        EXPECT_EQ(now.fridgeList, it->fridgeList);
        EXPECT_EQ(now.shoppingSections, it->shoppingSections);
        EXPECT_EQ(now.sectionMapping, it->sectionMapping);
    }
    EXPECT_TRUE(store().shoppingList().isEmpty());
}

TEST_F(ShoppingListModelTest, TheBarUndoesOnlyWhileTheCheckOffIsTheLatestStep) {
    add(QStringLiteral("Bread"));
    add(QStringLiteral("Salt"));
    const int depth = store().undoDepth();
    model.deleteItem(idOf(QStringLiteral("Butter"))); // no such row
    EXPECT_EQ(model.lastCheckedOff(), QString());
    EXPECT_EQ(store().undoDepth(), depth);

    model.deleteItem(idOf(QStringLiteral("Bread")));
    EXPECT_EQ(model.lastCheckedOff(), QStringLiteral("Bread"));
    EXPECT_EQ(store().undoDepth(), depth + 1);
    model.moveToHome(idOf(QStringLiteral("Salt"))); // a check-off too
    EXPECT_EQ(model.lastCheckedOff(), QStringLiteral("Salt"));

    add(QStringLiteral("Tea")); // a later change: the bar's undo no longer applies
    EXPECT_EQ(model.lastCheckedOff(), QString());
    model.undoCheckOff();
    EXPECT_EQ(store().shoppingList().size(), 1) << "Tea stays";

    model.deleteItem(idOf(QStringLiteral("Tea")));
    store().undo(); // Ctrl+Z took it back already
    EXPECT_EQ(model.lastCheckedOff(), QString());
    model.undoCheckOff();
    EXPECT_EQ(store().shoppingList().size(), 1) << "nothing further is undone";

    model.deleteItem(idOf(QStringLiteral("Tea")));
    model.undoCheckOff();
    EXPECT_EQ(store().shoppingList().size(), 1);
    EXPECT_EQ(store().shoppingList().first().first(), QStringLiteral("Tea"));
}

TEST_F(ShoppingListModelTest, GroupsFollowTheSectionOrderWhenChosen) {
    store().setShoppingSections({noSection, QStringLiteral("Dairy"), bakery});
    add(QStringLiteral("Rolls"), 2);
    add(QStringLiteral("Milk"), 1);
    add(QStringLiteral("Salt"));
    using Groups = QList<std::pair<QString, QStringList>>;
    EXPECT_EQ(shownGroups(), (Groups{{QString(), {QStringLiteral("Salt")}},
                                     {bakery, {QStringLiteral("Rolls")}},
                                     {QStringLiteral("Dairy"), {QStringLiteral("Milk")}}}))
        << "A-Z by default";

    SectionSheetModel& sheet = *entry().sectionSheet();
    sheet.setGroupBySectionOrder(true);
    settle();
    EXPECT_EQ(shownGroups(), (Groups{{QString(), {QStringLiteral("Salt")}},
                                     {QStringLiteral("Dairy"), {QStringLiteral("Milk")}},
                                     {bakery, {QStringLiteral("Rolls")}}}));
    sheet.moveSection(1, 0); // Bakery before Dairy: the list follows at once
    settle();
    EXPECT_EQ(shownGroups(), (Groups{{QString(), {QStringLiteral("Salt")}},
                                     {bakery, {QStringLiteral("Rolls")}},
                                     {QStringLiteral("Dairy"), {QStringLiteral("Milk")}}}));
}
