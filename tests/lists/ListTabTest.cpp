// What both tabs share, through the two real tabs: adding through the entry row, the regrouping
// off the main thread with stable row keys, and the item editor's handling of its row index.

#include "home/IngredientsAtHomeModel.h"
#include "shopping/ShoppingListModel.h"
#include "tests/app/AppFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {
enum class Tab { Shopping, Home };

class ListTabTest : public ::testing::TestWithParam<Tab> {
protected:
    ListTabTest() {
        testApplication();
        if (GetParam() == Tab::Shopping) {
            auto shopping = std::make_unique<ShoppingListModel>(fixture.services->listContext());
            editor = shopping->editor();
            tab = std::move(shopping);
        } else {
            auto home = std::make_unique<IngredientsAtHomeModel>(fixture.services->listContext());
            editor = home->editor();
            tab = std::move(home);
        }
    }

    MealPlan& store() { return fixture.store(); }
    void settle() { fixture.clock->runUntilIdle(); }
    bool shopping() const { return GetParam() == Tab::Shopping; }

    // The tab's table, and a row of it with only a name.
    const Table& table() { return shopping() ? store().shoppingList() : store().fridgeList(); }
    void setTable(const Table& rows) {
        shopping() ? store().setShoppingList(rows) : store().setFridgeList(rows);
    }
    Row row(const QString& name) const {
        return shopping() ? Row{name, {}, {}, {}} : Row{name, {}};
    }
    void setSections(const TextList& sections) {
        shopping() ? store().setShoppingSections(sections) : store().setFridgeSections(sections);
    }
    // The names the grouped list shows, in order.
    QStringList shownNames() const {
        QStringList names;
        const QString field = shopping() ? QStringLiteral("product") : QStringLiteral("name");
        for (int i = 0; i < tab->rows()->count(); ++i) {
            names << tab->rows()->text(i, field);
        }
        return names;
    }
    void add(const QString& name) {
        tab->entry()->setNewIngredient(name);
        tab->entry()->add();
        settle();
    }

    AppFixture fixture;
    std::unique_ptr<ListTab> tab;
    ItemEditor* editor = nullptr;
};

TEST_P(ListTabTest, AnEmptyNameAddsNothingEvenWithACodePending) {
    tab->scan()->setBarcode(QStringLiteral("4006381333931"));
    QSignalSpy guesses(tab->scan(), &ScanState::guessTyped);
    add(QString());
    EXPECT_TRUE(table().isEmpty());
    EXPECT_EQ(guesses.count(), 0);
    EXPECT_EQ(tab->scan()->barcode(), QStringLiteral("4006381333931"));
}

TEST_P(ListTabTest, ANameOfOnlyWhiteSpaceAddsNothing) {
    tab->scan()->setBarcode(QStringLiteral("4006381333931"));
    QSignalSpy guesses(tab->scan(), &ScanState::guessTyped);
    for (const QString& blank :
         {QStringLiteral(" "), QStringLiteral("   "), QStringLiteral("\t"), QStringLiteral(" \n "),
          QStringLiteral("\u00a0"), QStringLiteral("\u3000")}) {
        add(blank);
    }
    EXPECT_TRUE(table().isEmpty());
    EXPECT_TRUE(store().shoppingSuggestions().isEmpty()) << "no blank suggestion learnt";
    EXPECT_EQ(guesses.count(), 0);
    EXPECT_EQ(tab->scan()->barcode(), QStringLiteral("4006381333931")) << "the code stays";

    add(QStringLiteral(" Tea "));
    EXPECT_EQ(table().size(), 1) << "a name with blanks around it is a name";
}

TEST_P(ListTabTest, AnAddWithACodePendingRecordsTheNameAsItsGuessAndEmptiesTheRow) {
    tab->scan()->setBarcode(QStringLiteral("4006381333931"));
    QSignalSpy guesses(tab->scan(), &ScanState::guessTyped);
    tab->entry()->setNewQuantity(QStringLiteral("2"));
    add(QStringLiteral("Oat drink"));
    ASSERT_EQ(guesses.count(), 1);
    EXPECT_EQ(guesses.first().at(0).toString(), QStringLiteral("4006381333931"));
    EXPECT_EQ(guesses.first().at(1).toString(), QStringLiteral("Oat drink"));
    EXPECT_TRUE(tab->scan()->barcode().isEmpty());
    EXPECT_EQ(table().size(), 1);
    EXPECT_EQ(tab->entry()->newIngredient() + tab->entry()->newQuantity(), QString());
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Oat drink")}) << "the add regroups";
}

TEST_P(ListTabTest, APickedSectionServesTheAddAndFallsBackAfterTheSave) {
    setSections({noSection, QStringLiteral("Cellar"), QStringLiteral("Attic")});
    tab->entry()->insertBarShown();
    tab->entry()->setSelectedCategory(1);
    add(QStringLiteral("milk"));
    EXPECT_TRUE(table().first().contains(shopping() ? QStringLiteral("null;Cellar")
                                                    : QStringLiteral("Cellar")));
    EXPECT_EQ(tab->entry()->selectedCategory(), 0)
        << "the save's busy flag resynced the picker; the section sheet was never opened";
}

TEST_P(ListTabTest, AnAddDuringAReloadWaitsForTheHandOverAndIsNotLost) {
    store().setIsDownloading(true);
    tab->entry()->setNewIngredient(QStringLiteral("Tea"));
    tab->entry()->add();
    settle();
    EXPECT_TRUE(table().isEmpty());

    // The reload hands over other lists, then the store is idle: the add lands on them.
    MealPlanSnapshot loaded = store().makeSnapshot();
    Table milk;
    milk.append(row(QStringLiteral("Milk")));
    (shopping() ? loaded.shoppingList : loaded.fridgeList) = milk;
    store().takeOverLists(loaded);
    store().setIsDownloading(false);
    settle();
    QStringList names;
    for (const Row& r : table()) {
        names << r.value(0);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"Milk", "Tea"}));
}

TEST_P(ListTabTest, GroupingRunsOffTheMainThreadAndOnlyTheNewestIsShown) {
    setTable({row(QStringLiteral("Milk"))});
    QSignalSpy grouped(tab.get(), &ListTab::grouped);
    tab->regroup();
    setTable({row(QStringLiteral("Milk")), row(QStringLiteral("Eggs"))});
    tab->regroup();
    EXPECT_EQ(tab->rows()->count(), 0) << "grouping waits for the background queue";
    settle();
    EXPECT_EQ(grouped.count(), 1) << "the older grouping finished after a newer one began";
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Milk"), QStringLiteral("Eggs")}));
}

TEST_P(ListTabTest, ListsHandedOverRegroupAndUnchangedRowsKeepTheirKeys) {
    setTable({row(QStringLiteral("Milk")), row(QStringLiteral("Salt"))});
    tab->screenShown();
    settle();
    const quint64 milk = tab->rows()->key(0);
    const quint64 salt = tab->rows()->key(1);

    // Lists replaced from the files, as after messages from another phone: the pulse regroups.
    QSignalSpy removed(tab->rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(tab->rows(), &QAbstractItemModel::rowsInserted);
    setTable(
        {row(QStringLiteral("Milk")), row(QStringLiteral("Eggs")), row(QStringLiteral("Salt"))});
    store().setShoppingUpdated(true);
    settle();
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Milk"), QStringLiteral("Eggs"),
                                         QStringLiteral("Salt")}));
    EXPECT_EQ(tab->rows()->key(0), milk);
    EXPECT_EQ(tab->rows()->key(2), salt);
    EXPECT_EQ(removed.count(), 0) << "no row was rebuilt";
    EXPECT_EQ(inserted.count(), 1);
}

TEST_P(ListTabTest, ClosingTheEditorRegroups) {
    setTable({row(QStringLiteral("Milk"))});
    editor->open(0);
    ASSERT_TRUE(editor->load());
    editor->setItem(QStringLiteral("Oat milk"));
    editor->save();
    EXPECT_FALSE(editor->shown());
    settle();
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Oat milk")});

    // Closed without saving: a change made meanwhile shows too.
    editor->open(0);
    setTable({row(QStringLiteral("Oat milk")), row(QStringLiteral("Eggs"))});
    editor->setShown(false);
    settle();
    EXPECT_EQ(shownNames().size(), 2);
}

TEST_P(ListTabTest, AnEditorIndexWithoutRowClosesAtOnceAndSavesNothing) {
    setTable({row(QStringLiteral("Milk"))});
    QSignalSpy saves(&store(), &MealPlan::isDownloadingChanged);
    for (int index : {-1, 1, 5}) {
        editor->open(index);
        EXPECT_TRUE(editor->shown());
        EXPECT_FALSE(editor->load()) << index;
        EXPECT_FALSE(editor->shown()) << "closed at once";
        EXPECT_TRUE(editor->item().isEmpty());
        editor->setItem(QStringLiteral("changed"));
        editor->save();
    }
    settle();
    EXPECT_EQ(table(), Table{row(QStringLiteral("Milk"))});
    EXPECT_EQ(saves.count(), 0) << "no save was started";

    // The row went away while the editor was open: nothing is written back.
    editor->open(0);
    ASSERT_TRUE(editor->load());
    setTable({});
    editor->save();
    EXPECT_TRUE(table().isEmpty());
    EXPECT_FALSE(editor->shown());
}

INSTANTIATE_TEST_SUITE_P(BothTabs, ListTabTest, ::testing::Values(Tab::Shopping, Tab::Home),
                         [](const auto& param) {
                             return param.param == Tab::Shopping ? "Shopping" : "Home";
                         });
} // namespace
