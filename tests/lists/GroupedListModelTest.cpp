// A tab's grouped list: rows are matched by item id, a change arrives item by item as the
// fewest inserts, removes and moves, and what needs the whole grouping is refused.

#include "lists/GroupedListModel.h"
#include "store/ItemChanges.h"

#include "tests/lists/ModelChangeLog.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {
std::string joined(const QStringList& list) {
    return list.join(QStringLiteral(", ")).toStdString();
}

// An item with one text, its name. Its row is left at its default.
GroupedItem item(const QString& id, const QString& section, const QString& name) {
    return {id, section, {name}};
}

// "section/name" of each row.
QStringList shown(const GroupedListModel& model) {
    QStringList out;
    for (int row = 0; row < model.count(); ++row) {
        out << model.section(row) + u'/' + model.text(row, GroupedListModel::FirstTextRole);
    }
    return out;
}

// A table of items, each row {section, name}, that `apply` reads.
struct ItemTable {
    // The items in the order of the table's rows.
    QList<GroupedItem> items;

    ::Table rows() const {
        ::Table out;
        for (const GroupedItem& item : items) {
            // Each row is the section, then the first text. These rows are what
            // ItemChanges::between is given.
            out.append({item.section, item.texts.value(0)});
        }
        return out;
    }
    QStringList ids() const {
        QStringList out;
        for (const GroupedItem& item : items) {
            out << item.id;
        }
        return out;
    }
    // Becomes `after` and says what changed, as the store does.
    ItemChanges change(const QList<GroupedItem>& after) {
        ItemTable next{after};
        // The changes are computed from the old rows and ids before the table replaces itself, so
        // they describe the step from the old table to `after`.
        ItemChanges changes = ItemChanges::between(rows(), ids(), next.rows(), next.ids());
        *this = next;
        return changes;
    }
    GroupedListModel::ItemAt itemAt() const {
        // The function holds a pointer to the table, not a copy, so after later calls to change it
        // reads the current items, and the table must outlive it. Each returned item's row is set
        // to its index in the table.
        return [this](int row) {
            GroupedItem item = items.at(row);
            item.row = row;
            return std::optional<GroupedItem>(item);
        };
    }
};

TEST(GroupedListModel, RowsAreMatchedByTheirItemAndChangedInPlace) {
    application();
    GroupedListModel model({"name"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // replace keeps the order it is given, so the rows are Milk, Eggs, Bread under Bakery, then
    // Tea.
    model.replace({item("m", "", "Milk"), item("e", "", "Eggs"), item("b", "Bakery", "Bread"),
                   item("t", "", "Tea")});
    const quint64 milk = model.key(0);
    const quint64 eggs = model.key(1);
    const quint64 tea = model.key(3);
    // The log starts here, so the setup above is not recorded.
    ModelChangeLog log(model);

    // Milk got a quantity; Eggs moved to the Bakery, after Bread.
    model.replace({item("m", "", "Milk (2 l)"), item("t", "", "Tea"), item("b", "Bakery", "Bread"),
                   item("e", "Bakery", "Eggs")});
    EXPECT_EQ(joined(shown(model)),
              joined((QStringList{"/Milk (2 l)", "/Tea", "Bakery/Bread", "Bakery/Eggs"})));
    EXPECT_EQ(model.key(0), milk);
    EXPECT_EQ(model.key(1), tea);
    EXPECT_EQ(model.key(3), eggs);
    // A move's destination counts rows as they stand before the move. Bread goes from 2 to the
    // end, giving Milk, Eggs, Tea, Bread, and then Eggs goes from 1 to the end. Milk's text and
    // Eggs' section show as changes in place, and both keep their keys.
    EXPECT_EQ(joined(log.entries), joined((QStringList{"move 2-2 to 4", "move 1-1 to 4", "change 0",
                                                       "change 3", "first 1", "first 3"})));

    // A text change alone, nothing moving.
    log.entries.clear();
    model.replace({item("m", "", "Milk (1 l)"), item("t", "", "Tea"), item("b", "Bakery", "Bread"),
                   item("e", "Bakery", "Eggs")});
    // No row moves and only Milk's text differs, so a single change is logged.
    EXPECT_EQ(joined(log.entries), joined(QStringList{"change 0"}));
    EXPECT_EQ(model.key(0), milk);
}

TEST(GroupedListModel, AChangeArrivesItemByItem) {
    application();
    GroupedListModel model({"name"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ItemTable table;
    table.change(
        {item("m", "Dairy", "Milk"), item("r", "Bakery", "Rolls"), item("y", "Dairy", "Yoghurt")});
    const GroupedListModel::ItemAt itemAt = table.itemAt();
    // The starting rows are handed over already grouped, Bakery before Dairy, because replace
    // keeps the order it is given.
    model.replace({*itemAt(1), *itemAt(0), *itemAt(2)});
    ASSERT_EQ(joined(shown(model)), joined({"Bakery/Rolls", "Dairy/Milk", "Dairy/Yoghurt"}));
    ModelChangeLog log(model);

    struct Case {
        const char* what;
        QList<GroupedItem> after;
        QStringList shown;
        QStringList log;
    };
    // The cases run in sequence, each starting from what the one before left, and the log holds
    // only its own case's entries. In the fourth case Milk comes before Rolls under Bakery because
    // its table row comes first.
    const QList<Case> cases{
        {"an item added goes into its section, in the order of the rows",
         {item("b", "Dairy", "Butter"), item("m", "Dairy", "Milk"), item("r", "Bakery", "Rolls"),
          item("y", "Dairy", "Yoghurt")},
         {"Bakery/Rolls", "Dairy/Butter", "Dairy/Milk", "Dairy/Yoghurt"},
         {"insert 1-1", "first 2"}},
        {"a section that was not there comes in its place (A–Z)",
         {item("b", "Dairy", "Butter"), item("m", "Dairy", "Milk"), item("r", "Bakery", "Rolls"),
          item("y", "Dairy", "Yoghurt"), item("a", "Cellar", "Apples")},
         {"Bakery/Rolls", "Cellar/Apples", "Dairy/Butter", "Dairy/Milk", "Dairy/Yoghurt"},
         {"insert 1-1"}},
        {"an item removed takes its row along, and its section when it was the last",
         {item("b", "Dairy", "Butter"), item("m", "Dairy", "Milk"), item("r", "Bakery", "Rolls"),
          item("y", "Dairy", "Yoghurt")},
         {"Bakery/Rolls", "Dairy/Butter", "Dairy/Milk", "Dairy/Yoghurt"},
         {"remove 1-1"}},
        {"an item whose section changed moves there with its row",
         {item("b", "Dairy", "Butter"), item("m", "Bakery", "Milk"), item("r", "Bakery", "Rolls"),
          item("y", "Dairy", "Yoghurt")},
         {"Bakery/Milk", "Bakery/Rolls", "Dairy/Butter", "Dairy/Yoghurt"},
         {"move 2-2 to 0", "change 0", "first 0", "first 1"}},
        {"an item joins a section spelt with a composed accent",
         {item("b", "Caf\u00e9", "Butter"), item("m", "Bakery", "Milk"),
          item("r", "Bakery", "Rolls"), item("y", "Cafe\u0301", "Yoghurt")},
         {"Bakery/Milk", "Bakery/Rolls", "Caf\u00e9/Butter", "Caf\u00e9/Yoghurt"},
         {"change 2", "change 3"}},
        {"a section is shown as its first item spells it",
         {item("m", "Bakery", "Milk"), item("r", "Bakery", "Rolls"),
          item("y", "Cafe\u0301", "Yoghurt")},
         {"Bakery/Milk", "Bakery/Rolls", "Cafe\u0301/Yoghurt"},
         {"remove 2-2", "first 2"}},
    };
    for (const Case& test : cases) {
        log.entries.clear();
        // apply returns true when it could change the rows item by item.
        EXPECT_TRUE(model.apply(table.change(test.after), itemAt)) << test.what;
        EXPECT_EQ(joined(shown(model)), joined(test.shown)) << test.what;
        EXPECT_EQ(joined(log.entries), joined(test.log)) << test.what;
    }

    // What the order of the rows or the number of changes leaves to a whole grouping.
    log.entries.clear();
    ItemChanges reordered;
    reordered.reordered = true;
    // A change flagged as reordered is refused and left to a whole grouping.
    EXPECT_FALSE(model.apply(reordered, itemAt));
    ItemChanges many;
    // The loop runs from 0 to mostChangesApplied inclusive, one addition more than the most
    // applied, so apply refuses it.
    for (int i = 0; i <= GroupedListModel::mostChangesApplied; ++i) {
        many.added.append({QStringLiteral("new%1").arg(i), 0});
    }
    EXPECT_FALSE(model.apply(many, itemAt));
    EXPECT_TRUE(log.entries.isEmpty()) << "a refused change leaves the list alone";
}
} // namespace
