/*
 * Tests groupFridgeRows, which gathers at-home rows into groups by their third cell, and
 * findFridgeRow, which finds a row by name and quantity. Rows with no section cell or an empty one
 * form a group named "" that comes first. Named groups follow in code-point order, with composed
 * and decomposed spellings merged, and rows keep their table order within a group. describe turns
 * each group into one line so that whole groupings compare at once.
 */
#include "home/FridgeGroup.h"

#include "tests/home/HomeFixture.h"

namespace {
// The groups as "section: item/quantity, ..." lines, to compare whole groupings at once.
QStringList describe(const QList<FridgeGroup>& groups) {
    QStringList lines;
    for (const FridgeGroup& group : groups) {
        QStringList items;
        for (const FridgeItem& item : group.items) {
            items.append(item.name + u'/' + item.quantity);
        }
        lines.append(group.name + QStringLiteral(": ") + items.join(QStringLiteral(", ")));
    }
    return lines;
}
} // namespace

TEST(FridgeGroup, ItemsWithoutSectionComeFirstThenSectionsInCodePointOrder) {
    const Table rows{{"milk", "1 l"},         {"eggs", "6", "Fridge"}, {"salt"},
                     {"pears", "", "apples"}, {"figs", "", "Apples"},  {"cream", "", "Fridge"}};
    // Capitals come before lower case in code points, so "Apples" and "Fridge" come before
    // "apples". Eggs and cream stay in table order within Fridge.
    EXPECT_EQ(describe(groupFridgeRows(rows)),
              (QStringList{": milk/1 l, salt/", "Apples: figs/", "Fridge: eggs/6, cream/",
                           "apples: pears/"}));
}

TEST(FridgeGroup, OrderIsByCodePointNotByUtf16Unit) {
    // U+FF21 (fullwidth A) sorts before U+1F34E, whose UTF-16 form starts with 0xD83C.
    const QString fullwidthA = QString(QChar(0xFF21));
    const QString apple = QString::fromUcs4(U"\U0001F34E");
    const Table rows{{"a", "", apple}, {"b", "", fullwidthA}};
    const QList<FridgeGroup> groups = groupFridgeRows(rows);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].name, fullwidthA);
    EXPECT_EQ(groups[1].name, apple);
}

TEST(FridgeGroup, ASectionSpelledWithComposedOrDecomposedAccentsIsOneGroup) {
    const Table rows{{"a", "", QStringLiteral("Cave\u0301")},
                     {"b", "", QStringLiteral("Cav\u00e9")}};
    // The merged group takes its name as its first row spells it, here decomposed.
    EXPECT_EQ(describe(groupFridgeRows(rows)), QStringList{QStringLiteral("Cave\u0301: a/, b/")});
}

TEST(FridgeGroup, EmptySectionCellCountsAsNoSection) {
    EXPECT_EQ(describe(groupFridgeRows({{"a", "1", ""}, {"b", "2"}})), QStringList{": a/1, b/2"});
}

TEST(FridgeGroup, FindsTheFirstRowWithExactNameAndQuantity) {
    const Table rows{{"eggs", "6", "Fridge"}, {"Eggs", "6"}, {"eggs"}, {"eggs", "6", "Pantry"}};
    // Matching is case-sensitive and the first match wins, so row 3, which also holds eggs and 6,
    // is never returned for this pair.
    EXPECT_EQ(findFridgeRow(rows, "eggs", "6"), 0);
    EXPECT_EQ(findFridgeRow(rows, "Eggs", "6"), 1);
    EXPECT_EQ(findFridgeRow(rows, "eggs", ""), 2) << "a one-cell row has an empty quantity";
    EXPECT_EQ(findFridgeRow(rows, "eggs", "12"), -1);
}
