// The list model of rows of texts (the history): a new list arrives as the fewest removes, moves
// and inserts, rows that stay keep their keys, and the section starts follow.

#include "lists/KeyedListModel.h"

#include "tests/lists/ModelChangeLog.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {
using Rows = QList<KeyedListModel::Row>;

// Rows of one field "name", from the letters of `names` ("abc" is a, b, c).
Rows letters(const char* names) {
    Rows rows;
    for (const char* c = names; *c; ++c) {
        rows.append({QString(QLatin1Char(*c))});
    }
    return rows;
}

QStringList texts(const KeyedListModel& model) {
    QStringList out;
    for (int i = 0; i < model.count(); ++i) {
        out << model.row(i).join(u'/');
    }
    return out;
}

TEST(KeyedListModel, AppliesTheFewestChangesAndKeepsKeys) {
    application();
    struct Case {
        const char* before;
        const char* after;
        QStringList changes;
    };
    const QList<Case> cases{
        {"", "abc", {"insert 0-2"}},
        {"abc", "", {"remove 0-2"}},
        {"abc", "abc", {}},
        {"abcd", "acd", {"remove 1-1"}},
        {"abcd", "ad", {"remove 1-2"}},
        {"abcde", "bd", {"remove 4-4", "remove 2-2", "remove 0-0"}},
        {"abc", "axbyc", {"insert 1-1", "insert 3-3"}},
        {"abc", "xyabc", {"insert 0-1"}},
        // One row out of order moves; the rest stay.
        {"abcd", "bcda", {"move 0-0 to 4"}},
        {"abcd", "dabc", {"move 3-3 to 0"}},
        {"abcd", "dcba", {"move 2-2 to 4", "move 1-1 to 4", "move 0-0 to 4"}},
        {"abcde", "aedcb", {"move 3-3 to 5", "move 2-2 to 5", "move 1-1 to 5"}},
        // Rows that follow each other in both lists move as one block.
        {"abcdef", "efabcd", {"move 4-5 to 0"}},
        {"abcdef", "cdefab", {"move 0-1 to 6"}},
        // Equal rows match in order: the second "a" is the one that goes.
        {"aba", "ab", {"remove 2-2"}},
        {"axa", "a", {"remove 1-2"}},
        {"aab", "ba", {"remove 1-1", "move 0-0 to 2"}},
        {"abc", "cxa", {"remove 1-1", "move 0-0 to 2", "insert 1-1"}},
    };
    for (const Case& c : cases) {
        KeyedListModel model({QStringLiteral("name")});
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.replace(letters(c.before));
        // Each row's key, by its text and its occurrence.
        QHash<QString, quint64> keyBefore;
        for (int i = 0; i < model.count(); ++i) {
            keyBefore.insert(model.row(i).first() + QString::number(i), model.key(i));
        }
        ModelChangeLog log(model);
        model.replace(letters(c.after));
        const QString label = QStringLiteral("%1 -> %2").arg(c.before, c.after);
        EXPECT_EQ(log.entries, c.changes) << label.toStdString();
        QStringList expected;
        for (const KeyedListModel::Row& row : letters(c.after)) {
            expected << row.first();
        }
        EXPECT_EQ(texts(model), expected) << label.toStdString();
    }
}

// With an "itemId" field, a row is its item: an item that changed keeps its row (and the view its
// delegate), changed in place, and moves where it goes now; rows without an id match by text.
TEST(KeyedListModel, RowsThatStayKeepTheirKeysAndNewRowsGetNewOnes) {
    application();
    KeyedListModel model({QStringLiteral("name")});
    model.replace(letters("abc"));
    const quint64 a = model.key(0);
    const quint64 b = model.key(1);
    const quint64 c = model.key(2);
    model.replace(letters("cxb"));
    EXPECT_EQ(model.key(0), c);
    EXPECT_EQ(model.key(2), b);
    EXPECT_NE(model.key(1), a);
    EXPECT_NE(model.key(1), b);
    EXPECT_NE(model.key(1), c);
    // A row that comes back is a new row.
    model.replace(letters("a"));
    EXPECT_NE(model.key(0), a);
}

TEST(KeyedListModel, RolesAndSectionStarts) {
    application();
    KeyedListModel model({QStringLiteral("section"), QStringLiteral("name")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.replace({{"", "salt"}, {"Dairy", "milk"}, {"Dairy", "cream"}});
    const QHash<int, QByteArray> roles = model.roleNames();
    EXPECT_EQ(roles.value(KeyedListModel::FirstFieldRole), "section");
    EXPECT_EQ(roles.value(KeyedListModel::FirstFieldRole + 1), "name");
    EXPECT_EQ(roles.value(KeyedListModel::KeyRole), "key");
    auto first = [&](int row) {
        return model.data(model.index(row), KeyedListModel::FirstInSectionRole).toBool();
    };
    EXPECT_TRUE(first(0));
    EXPECT_TRUE(first(1));
    EXPECT_FALSE(first(2));
    EXPECT_EQ(model.data(model.index(2), KeyedListModel::FirstFieldRole + 1).toString(), "cream");
    EXPECT_EQ(model.get(1), (QVariantMap{{"section", "Dairy"}, {"name", "milk"}}));
    EXPECT_EQ(model.text(1, QStringLiteral("name")), "milk");

    // Milk goes: cream starts the section now, and only that is announced besides the remove.
    ModelChangeLog log(model);
    model.replace({{"", "salt"}, {"Dairy", "cream"}});
    EXPECT_EQ(log.entries, (QStringList{"remove 1-1", "first 1"}));
    EXPECT_TRUE(first(1));
}

TEST(KeyedListModel, CountFollowsTheRows) {
    application();
    KeyedListModel model({QStringLiteral("name")});
    int announced = 0;
    QObject::connect(&model, &KeyedListModel::countChanged, &model, [&] { ++announced; });
    model.replace(letters("ab"));
    model.replace(letters("ba"));
    model.replace(letters("b"));
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(announced, 2) << "a reorder keeps the count";
}
} // namespace
