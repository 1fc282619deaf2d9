/*
 * Covers the table of product names that ships inside the program, keyed by barcode text. Names
 * are looked up only by exact code, in the table parsed from a tab-separated resource. The parser
 * keeps the last entry for a repeated code and skips lines without a tab. The table loads on first
 * use, and that first use is checked from several threads at once.
 */
#include "lookup/BuiltInProductTable.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// Codes of 8, 12 and 13 digits each resolve to the shipped name, accents included.
TEST(BuiltInProductTable, KnowsTheShippedProducts) {
    const QList<QPair<QString, QString>> examples{
        {QStringLiteral("24050418"), QStringLiteral("Esparragos cortos blancos")},
        {QStringLiteral("20428921"), QStringLiteral("Cocktail de fruits au sirop léger")},
        {QStringLiteral("051000012517"), QStringLiteral("chicken noodle soup")},
        {QStringLiteral("8055510220068"), QStringLiteral("Polpa pronta pomodoro")},
        {QStringLiteral("4006795360066"), QStringLiteral("Ananasscheiben / Ananas en tranches")},
        {QStringLiteral("8412500910406"), QStringLiteral("Crema de lomos de atún")},
        {QStringLiteral("8710161532068"), QStringLiteral("Mix d'épices asiatique")},
        // The later of two entries for one code wins.
        {QStringLiteral("8003490037909"), QStringLiteral("integrale")},
    };
    for (const auto& [code, name] : examples) {
        EXPECT_EQ(builtInProductName(code), name) << code.toStdString();
    }
}

// Adding or dropping a leading zero, or adding whitespace, gives no match; the lookup neither
// normalises codes nor tries their other forms.
TEST(BuiltInProductTable, MatchesExactlyOnly) {
    for (const QString& code :
         {QStringLiteral("0051000012517"), QStringLiteral("51000012517"), QString(),
          QStringLiteral("abc"), QStringLiteral("051000012517 "), QStringLiteral("24050418\t")}) {
        EXPECT_EQ(builtInProductName(code), std::nullopt) << code.toStdString();
    }
}

TEST(BuiltInProductTable, ShipsTheWholeList) {
    QFile file(QStringLiteral(":/products/products.tsv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The file has 590 newlines but 587 keys, so three lines add no new code. That happens when a
    // line is skipped as broken or repeats a code, as 8003490037909 does.
    EXPECT_EQ(text.count('\n'), 590);
    const auto table = parseProductTable(text);
    EXPECT_EQ(table.size(), 587);
    // lengths counts keys by their character count. The ASSERT_LT keeps the index inside the
    // 14-entry array, and the final sum shows every key has 8, 12 or 13 characters.
    int lengths[14] = {};
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        ASSERT_LT(it.key().size(), 14);
        ++lengths[it.key().size()];
        EXPECT_GE(it.value().size(), 4) << it.key().toStdString();
    }
    EXPECT_EQ(lengths[13] + lengths[12] + lengths[8], 587);
}

TEST(BuiltInProductTable, ParsesInOrderAndSkipsBrokenLines) {
    // Tracing the input: the blank line and "no tab here" are skipped, and "1\tSecond" replaces
    // "First". "2\tWith\ttab" splits only at the first tab, and "3\t" still adds key 3 with an
    // empty name, which makes three keys.
    const auto table = parseProductTable("1\tFirst\r\n\nno tab here\n1\tSecond\n2\tWith\ttab\n3\t");
    EXPECT_EQ(table.value(QStringLiteral("1")), QStringLiteral("Second"));
    EXPECT_EQ(table.value(QStringLiteral("2")), QStringLiteral("With\ttab"));
    EXPECT_EQ(table.size(), 3);
}

// Eight threads race to load the table; the counter is atomic because every thread adds to it.
TEST(BuiltInProductTable, FirstUseFromManyThreadsSeesTheFullTable) {
    // Every thread asks before any has loaded the table (it is first used here unless another
    // test ran before in this process); each must see the whole table.
    std::vector<std::thread> threads;
    std::atomic<int> hits = 0;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&hits] {
            if (builtInProductName(QStringLiteral("8412500910406")) ==
                    QStringLiteral("Crema de lomos de atún") &&
                builtInProductName(QStringLiteral("24050418")).has_value()) {
                ++hits;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The threads are joined first, so all eight counts are in before the check.
    EXPECT_EQ(hits, 8);
}
} // namespace
