// What both tabs share, through the two real tabs: adding through the entry row, the grouped list
// that follows the table item by item with stable row keys, and the item editor's handling of
// its row index.

#include "home/IngredientsAtHomeModel.h"
#include "shopping/ShoppingListModel.h"
#include "tests/app/AppFixture.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The suite's parameter: every TEST_P below runs once against the shopping tab and once against
// the home tab.
enum class Tab { Shopping, Home };

// Builds the chosen tab over the fixture's list context; the helpers hide which store table,
// section list and row shape belong to that tab, so each test body reads the same for both tabs.
class ListTabTest : public ::testing::TestWithParam<Tab> {
protected:
    // The editor pointer is read from the concrete model before ownership moves into tab; after
    // std::move the local unique_ptr is empty, while the model object itself stays where it is.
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
    // Runs the work queued on the fixture's clock, so saves and regroupings have landed before a
    // test checks the table or the list.
    void settle() { fixture.clock->runUntilIdle(); }
    bool shopping() const { return GetParam() == Tab::Shopping; }

    // The tab's table, and a row of it with only a name.
    const Table& table() { return shopping() ? store().shoppingList() : store().fridgeList(); }
    void setTable(const Table& rows) {
        shopping() ? store().setShoppingList(rows) : store().setFridgeList(rows);
    }
    // A shopping row holds name, store, quantity and section cell, as makeRow below builds it; a
    // home row holds name, quantity and section, so a bare home row here has only two cells and no
    // section.
    Row row(const QString& name) const {
        return shopping() ? Row{name, {}, {}, {}} : Row{name, {}};
    }
    void setSections(const TextList& sections) {
        shopping() ? store().setShoppingSections(sections) : store().setFridgeSections(sections);
    }
    // The names the grouped list shows, in order.
    QStringList shownNames() const {
        QStringList names;
        // The two tabs name their product column by different roles, so the role is picked per tab
        // before the texts are read.
        const int role = shopping() ? int(ShoppingListModel::ProductRole)
                                    : int(IngredientsAtHomeModel::NameRole);
        for (int i = 0; i < tab->rows()->count(); ++i) {
            names << tab->rows()->text(i, role);
        }
        return names;
    }
    // Fills the entry row and adds, then settles, so the table already holds the added row when
    // the caller looks.
    void add(const QString& name) {
        tab->entry()->setNewIngredient(name);
        tab->entry()->add();
        settle();
    }

    // Declared before tab, so the fixture is built first and destroyed after the tab that uses its
    // services.
    AppFixture fixture;
    std::unique_ptr<ListTab> tab;
    // Not owned here: it points at the tab's own editor, taken in the constructor.
    ItemEditor* editor = nullptr;
};

// An empty name must not use up a pending barcode: no guess is sent, no row is added and the code
// stays for the next add.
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

    // After the blanks, a real name still adds, with blanks around it allowed.
    add(QStringLiteral(" Tea "));
    EXPECT_EQ(table().size(), 1) << "a name with blanks around it is a name";
}

TEST_P(ListTabTest, AnAddWithACodePendingRecordsTheNameAsItsGuessAndEmptiesTheRow) {
    tab->scan()->setBarcode(QStringLiteral("4006381333931"));
    QSignalSpy guesses(tab->scan(), &ScanState::guessTyped);
    tab->entry()->setNewQuantity(QStringLiteral("2"));
    add(QStringLiteral("Oat drink"));
    // ASSERT rather than EXPECT, so the first() reads below never run on an empty spy.
    ASSERT_EQ(guesses.count(), 1);
    EXPECT_EQ(guesses.first().at(0).toString(), QStringLiteral("4006381333931"));
    EXPECT_EQ(guesses.first().at(1).toString(), QStringLiteral("Oat drink"));
    EXPECT_TRUE(tab->scan()->barcode().isEmpty());
    EXPECT_EQ(table().size(), 1);
    // Both fields are joined into one string, so one comparison checks that both were emptied.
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

// While the store is downloading, an add must wait rather than write to a table the reload is
// about to replace.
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
    // Sorted because only what is in the table is checked, not where the waiting add was placed.
    EXPECT_EQ(names, (QStringList{"Milk", "Tea"}));
}

TEST_P(ListTabTest, AChangeReachesTheListAtOnceAsTheRowsItChanged) {
    // Two rows whose keys must outlive the next assignment of the table.
    setTable({row(QStringLiteral("Milk")), row(QStringLiteral("Salt"))});
    const quint64 milk = tab->rows()->key(0);
    const quint64 salt = tab->rows()->key(1);

    // Lists replaced as after messages from another phone: one row comes, the others stay.
    QSignalSpy removed(tab->rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(tab->rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy grouped(tab.get(), &ListTab::grouped);
    setTable(
        {row(QStringLiteral("Milk")), row(QStringLiteral("Eggs")), row(QStringLiteral("Salt"))});
    EXPECT_EQ(shownNames(),
              (QStringList{QStringLiteral("Milk"), QStringLiteral("Eggs"), QStringLiteral("Salt")}))
        << "shown before any queue ran";
    EXPECT_EQ(tab->rows()->key(0), milk);
    EXPECT_EQ(tab->rows()->key(2), salt);
    // An added row in the middle must reach the list as exactly one insert, with Milk and Salt
    // keeping their keys, and with one grouped signal.
    EXPECT_EQ(removed.count(), 0) << "no row was rebuilt";
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(grouped.count(), 1);

    // An item that changes its section moves there and keeps its row.
    Table moved = table();
    // Gives Milk the section Dairy, through the section cell for shopping and the third cell for
    // home; Eggs and Salt have no section, which is listed first, so Milk now ends the list and
    // starts the Dairy section.
    moved[0] = shopping() ? Row{QStringLiteral("Milk"), {}, {}, QStringLiteral("null;Dairy")}
                          : Row{QStringLiteral("Milk"), {}, QStringLiteral("Dairy")};
    setTable(moved);
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Eggs"), QStringLiteral("Salt"),
                                         QStringLiteral("Milk")}));
    EXPECT_EQ(tab->rows()->key(2), milk);
    EXPECT_EQ(tab->rows()->section(2), QStringLiteral("Dairy"));
    EXPECT_TRUE(tab->rows()->firstInSection(2));
    // The section change is a move of the row, never a remove and an insert.
    EXPECT_EQ(removed.count(), 0);
}

TEST_P(ListTabTest, TheListFollowsTheEditor) {
    setTable({row(QStringLiteral("Milk"))});
    editor->open(0);
    ASSERT_TRUE(editor->load());
    editor->setItem(QStringLiteral("Oat milk"));
    editor->save();
    // Saving closes the editor; the list shows the new name only once the clock has run.
    EXPECT_FALSE(editor->shown());
    settle();
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Oat milk")});

    // Closed without saving: a change made meanwhile shows too.
    editor->open(0);
    setTable({row(QStringLiteral("Oat milk")), row(QStringLiteral("Eggs"))});
    // Closing without saving must still let the list show what changed while the editor was open.
    editor->setShown(false);
    settle();
    EXPECT_EQ(shownNames().size(), 2);
}

TEST_P(ListTabTest, AnEditorIndexWithoutRowClosesAtOnceAndSavesNothing) {
    setTable({row(QStringLiteral("Milk"))});
    QSignalSpy saves(&store(), &MealPlan::isDownloadingChanged);
    // -1 is before the table, 1 is one past its only row and 5 far past it; each must close the
    // editor at once with an empty item.
    for (int index : {-1, 1, 5}) {
        editor->open(index);
        EXPECT_TRUE(editor->shown());
        EXPECT_FALSE(editor->load()) << index;
        EXPECT_FALSE(editor->shown()) << "closed at once";
        EXPECT_TRUE(editor->item().isEmpty());
        editor->setItem(QStringLiteral("changed"));
        // A save on an editor that loaded nothing must not write "changed" anywhere.
        editor->save();
    }
    settle();
    EXPECT_EQ(table(), Table{row(QStringLiteral("Milk"))});
    // isDownloadingChanged serves as the sign that a save began, so a count of zero means none was
    // started.
    EXPECT_EQ(saves.count(), 0) << "no save was started";

    // The row went away while the editor was open: nothing is written back.
    editor->open(0);
    ASSERT_TRUE(editor->load());
    setTable({});
    editor->save();
    EXPECT_TRUE(table().isEmpty());
    EXPECT_FALSE(editor->shown());
}

// Random changes of the table, one or many at a time, with the section order, the "Group by"
// choice and the store filter changing in between: after each, the list the changes built item
// by item shows what a whole grouping shows, and at the end grouping whole changes no row.
TEST_P(ListTabTest, ChangesItemByItemBuildTheListAWholeGroupingBuilds) {
    // Only eight names, so equal items keep turning up and the matching of equal rows gets
    // exercised.
    const QStringList names{"Milk", "Eggs", "Salt", "Tea", "Rolls", "Oats", "Jam", "Rice"};
    // Composed and decomposed spellings of one section; "null" and "" are no section.
    const QStringList sections{"", "Dairy", "Bakery", "Caf\u00e9", "Cafe\u0301", "Zucchini corner"};
    const QStringList stores{"", "Aldi", "aldi nord", "Lidl"};
    auto makeRow = [&](QRandomGenerator& random) {
        const QString name = names.at(random.bounded(int(names.size())));
        const QString section = sections.at(random.bounded(int(sections.size())));
        const QString quantity = random.bounded(3) == 0 ? QStringLiteral("2") : QString();
        if (!shopping()) {
            return Row{name, quantity, section};
        }
        // Shopping section cells come as "null;Section" or ";Section", and an empty section as
        // "null" or as an empty cell; all must group alike.
        QString cell = random.bounded(2) ? QStringLiteral("null;") : QStringLiteral(";");
        cell = section.isEmpty() ? (random.bounded(2) ? QStringLiteral("null") : QString())
                                 : cell + section;
        Row shoppingRow{name, stores.at(random.bounded(int(stores.size()))), quantity, cell};
        // About one row in four gets a fifth cell, which must not disturb the grouping.
        if (random.bounded(4) == 0) {
            shoppingRow.append(QStringLiteral("photo.jpg"));
        }
        return shoppingRow;
    };
    // Each row as the views read it.
    auto describe = [this](const GroupedListModel& rows) {
        QStringList out;
        // Shopping rows show four text roles and home rows two, matching the two row shapes.
        const int textRoles = shopping() ? 4 : 2;
        for (int i = 0; i < rows.count(); ++i) {
            QStringList texts;
            for (int role = GroupedListModel::FirstTextRole;
                 role < GroupedListModel::FirstTextRole + textRoles; ++role) {
                texts << rows.text(i, role);
            }
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(rows.itemId(i), rows.section(i), texts.join(u'/'))
                       .arg(rows.firstInSection(i));
        }
        return out;
    };
    // Every insert, remove, move and change is checked against what the list holds.
    QAbstractItemModelTester tester(tab->rows(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Null for the home tab, which has no store filter, so the store settings below are skipped
    // there.
    auto* shoppingTab = qobject_cast<ShoppingListModel*>(tab.get());
    SectionSheetModel& sheet = *tab->entry()->sectionSheet();
    // Fixed seeds make every run the same; a failure reports seed and step to replay it.
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        setTable({});
        for (int step = 0; step < 60; ++step) {
            Table rows = table();
            // Up to three edits reach the store as one assignment.
            for (int edits = random.bounded(1, 4); edits > 0; --edits) {
                // Out of 12: 0 to 3 insert (as does any kind when the table is empty), 4 and 5
                // remove, 6 to 8 edit, 9 appends many rows, 10 swaps the first and last row when
                // there are two or more, and the rest change a setting.
                const int kind = random.bounded(12);
                if (kind < 4 || rows.isEmpty()) {
                    rows.insert(random.bounded(int(rows.size()) + 1), makeRow(random));
                } else if (kind < 6) {
                    rows.removeAt(random.bounded(int(rows.size())));
                } else if (kind < 9) {
                    // An edit keeps the item: same name, another section, store or quantity.
                    const int at = random.bounded(int(rows.size()));
                    Row edited = makeRow(random);
                    edited[0] = rows.at(at).value(0);
                    rows[at] = edited;
                } else if (kind == 9) {
                    // Between 30 and 44 rows at once, a burst the list takes in bigger steps than
                    // one row at a time.
                    for (int n = random.bounded(30, 45); n > 0; --n) {
                        rows.append(makeRow(random)); // more than the list takes item by item
                    }
                } else if (kind == 10 && rows.size() > 1) {
                    rows.swapItemsAt(0, int(rows.size()) - 1);
                } else {
                    // 0 flips "Group by", 1 sets a section order with Dairy and Zucchini corner
                    // swapped half the time, and 2 flips the store column and the ALDI filter, on
                    // the shopping tab only.
                    const int setting = random.bounded(3);
                    if (setting == 0) {
                        sheet.setGroupBySectionOrder(!sheet.groupBySectionOrder());
                    } else if (setting == 1) {
                        TextList order{noSection, "Zucchini corner", "Caf\u00e9", "Dairy"};
                        if (random.bounded(2)) {
                            order.swapItemsAt(1, 3);
                        }
                        setSections(order);
                    } else if (shoppingTab) {
                        shoppingTab->setShowStore(!shoppingTab->showStore());
                        shoppingTab->setStoreToFilter(random.bounded(2) ? QStringLiteral("ALDI")
                                                                        : QString());
                    }
                }
            }
            setTable(rows);
            // A fresh model grouped from scratch, with the section order only when the sheet
            // groups by it, is the reference the incremental list must match after every step.
            GroupedListModel whole({"a", "b", "c", "d"});
            whole.setSectionOrder(sheet.groupBySectionOrder() ? std::optional(sheet.sections())
                                                              : std::nullopt);
            whole.replace(tab->wholeGrouping());
            ASSERT_EQ(describe(*tab->rows()), describe(whole))
                << "seed " << seed << " step " << step;
        }
        // After 60 steps, grouping the table whole must give the same rows and send no insert,
        // remove, move or change at all.
        const QStringList built = describe(*tab->rows());
        QSignalSpy inserted(tab->rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(tab->rows(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(tab->rows(), &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(tab->rows(), &QAbstractItemModel::dataChanged);
        tab->regroup();
        ASSERT_EQ(built, describe(*tab->rows())) << "seed " << seed;
        ASSERT_EQ(inserted.count() + removed.count() + moved.count() + changed.count(), 0)
            << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(BothTabs, ListTabTest, ::testing::Values(Tab::Shopping, Tab::Home),
                         [](const auto& param) {
                             // Names the instances after the tab, so the reports read
                             // "BothTabs/ListTabTest.X/Shopping" and ".../Home".
                             return param.param == Tab::Shopping ? "Shopping" : "Home";
                         });
} // namespace
