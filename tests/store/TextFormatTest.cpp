/*
 * Tests TextFormat's text codec for the store's files. It covers trimming trailing blanks, cell
 * escapes, table encoding for shopping and home rows, list and mapping encoding, table decoding
 * under both fill rules, history de-duplication and its cap, list filters, mapping parsing, and an
 * encode/decode round trip. Most tests are table-driven and pass a `Row` built by `row` into a
 * `Table`.
 */
#include "store/TextFormat.h"
#include "store/TextHelpers.h"

#include <gtest/gtest.h>

using namespace TextFormat;

namespace {
// Builds a Row from UTF-8 literals so test cases can hold non-ASCII text.
Row row(std::initializer_list<const char*> cells) {
    Row r;
    for (const char* c : cells) {
        r << QString::fromUtf8(c);
    }
    return r;
}
} // namespace

// Only spaces and a final line feed are trimmed; trimming stops at a tab, and "\r\n" counts as one
// character that is not trimmed.
TEST(TrimTrailingBlanks, Cases) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"milk", "milk"},
        {"milk   ", "milk"},
        {"   ", ""},
        {"milk\t", "milk\t"},    // tabs stay
        {"milk \t ", "milk \t"}, // only the blanks after the tab go
        {"milk\n", "milk"},      // a final line feed goes, and trimming goes on
        {"milk \n ", "milk"},
        {"milk\r\n", "milk\r\n"}, // carriage return + line feed is one character
        {"  lead", "  lead"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(trimTrailingBlanks(QString::fromUtf8(in)).toStdString(), out) << '"' << in << '"';
    }
}

// ";" becomes #SEMICOL and both "\n" and "\r" become #newline; on decoding, a bare "\r" turns into
// "\n".
TEST(CellEscapes, RoundTripAndCarriageReturn) {
    EXPECT_EQ(escapeCell(QStringLiteral("a;b\nc\rd")).toStdString(),
              "a#SEMICOLb#newlinec#newlined");
    EXPECT_EQ(unescapeCell(QStringLiteral("a#SEMICOLb#newlinec")).toStdString(), "a;b\nc");
    EXPECT_EQ(unescapeCell(QStringLiteral("x\ry")).toStdString(), "x\ny");
}

// Shopping encoding keeps at most five cells and home encoding at most three; a one-cell row gains
// a trailing ";" and an empty Row writes nothing.
TEST(EncodeTable, RowLayouts) {
    struct Case {
        Table table;
        const char* shopping;
        const char* home;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{row({"bread"})}, "\nbread;", "\nbread;"},
        {{row({"milk", "Aldi"})}, "\nmilk;Aldi", "\nmilk;Aldi"},
        {{row({"a", "b", "c"})}, "\na;b;c", "\na;b;c"},
        {{row({"a", "b", "c", "d", "e"})}, "\na;b;c;d;e", "\na;b;c"},
        {{row({"a", "b", "c", "d", "e", "f", "g"})}, "\na;b;c;d;e", "\na;b;c"},
        {{Row{}, row({"x;y", "1"})}, "\nx#SEMICOLy;1", "\nx#SEMICOLy;1"},
        {{row({"a", "s"}), row({"b", "t"})}, "\na;s\nb;t", "\na;s\nb;t"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeTable(c.table).toStdString(), c.shopping);
        EXPECT_EQ(encodeHomeTable(c.table).toStdString(), c.home);
    }
}

// Lists end every entry with "\n" and leave ";" unescaped; mapping entries come out in key order,
// bread before milk.
TEST(EncodeListsAndMappings, AreUnescaped) {
    EXPECT_EQ(encodeList({QStringLiteral("Aldi"), QStringLiteral("a;b")}).toStdString(),
              "Aldi\na;b\n");
    EXPECT_EQ(encodeList({}).toStdString(), "");
    const Mapping mapping{{QStringLiteral("milk"), QStringLiteral("null;Dairy")},
                          {QStringLiteral("bread"), QStringLiteral("Bakery")}};
    EXPECT_EQ(encodeMapping(mapping).toStdString(), "\nbread;Bakery\nmilk;null;Dairy");
}

// Shopping fills a one-cell row to two cells and a three-cell row to four; Home pads only a lone
// cell. Lines are right-trimmed before splitting, empty lines are dropped, and a line of blanks
// becomes two empty cells.
TEST(DecodeTable, FillRulesAndDrops) {
    struct Case {
        const char* text;
        FillRule fill;
        Table expected;
    };
    const Case cases[] = {
        {"\nbread;", FillRule::Shopping, {row({"bread", ""})}},
        {"\nbread", FillRule::Shopping, {row({"bread", ""})}},
        {"\na;b;c", FillRule::Shopping, {row({"a", "b", "c", ""})}},
        {"\na;b;c", FillRule::Home, {row({"a", "b", "c"})}},
        {"\nbread", FillRule::Home, {row({"bread", ""})}},
        {"\na;b;c;d;e", FillRule::Shopping, {row({"a", "b", "c", "d", "e"})}},
        {"\na;;;;;;;", FillRule::Shopping, {row({"a", "", "", "", "", "", "", ""})}},
        {"\nmilk;Aldi;2;null;Dairy   ",
         FillRule::Shopping,
         {row({"milk", "Aldi", "2", "null", "Dairy"})}},
        {"\nx#SEMICOLy;1\r", FillRule::Shopping, {row({"x;y", "1\n"})}},
        {"", FillRule::Shopping, {}},
        {"\n\n\n", FillRule::Shopping, {}},
        {"\n   ", FillRule::Shopping, {row({"", ""})}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeTable(QString::fromUtf8(c.text), c.fill), c.expected) << c.text;
    }
}

// Only the first 30 rows are kept, and a repeated exact name and store pair is dropped:
// "Milk;Aldi" differs in case, so it stays.
TEST(DecodeHistory, AtMostThirtyDistinctNameAndStore) {
    QString forty;
    for (int i = 0; i < 40; ++i) {
        forty += QStringLiteral("\nitem%1;").arg(i);
    }
    const Table loaded = decodeHistoryTable(forty);
    ASSERT_EQ(loaded.size(), 30);
    EXPECT_EQ(loaded.last().first().toStdString(), "item29");

    const Table twice =
        decodeHistoryTable(QStringLiteral("\nmilk;Aldi;1\nmilk;Aldi;2\nmilk;Lidl\nMilk;Aldi"));
    EXPECT_EQ(twice, (Table{row({"milk", "Aldi", "1", ""}), row({"milk", "Lidl"}),
                            row({"Milk", "Aldi"})}));
}

// Empty lines and lines that are exactly "null" are dropped, while blanks and "NULL" stay; store
// lists also drop names containing "test" in any case.
TEST(DecodeLists, SkipEmptyNullAndTestStores) {
    EXPECT_EQ(decodeList(QStringLiteral("a\n\nnull\n b \nNULL\n")),
              (TextList{QStringLiteral("a"), QStringLiteral(" b "), QStringLiteral("NULL")}));
    EXPECT_EQ(decodeStoresList(QStringLiteral("Aldi\nTestmarkt\nmy TEST shop\nnull\nLidl\n")),
              (TextList{QStringLiteral("Aldi"), QStringLiteral("Lidl")}));
}

// The key is trimmed and the value is the second cell only, so "milk ;null;Dairy" gives "null". A
// later key overrides an earlier one (bread becomes Deli), and a line without ";" is skipped.
TEST(DecodeMapping, SplitsTrimsUnescapesAndSkipsLinesWithoutSeparator) {
    const Mapping mapping = decodeMapping(QStringLiteral(
        "\nmilk ;null;Dairy\nbread;Bakery  \nno separator\nx#SEMICOLy;a#newlineb\nbread;Deli"));
    EXPECT_EQ(mapping, (Mapping{{QStringLiteral("milk"), QStringLiteral("null")},
                                {QStringLiteral("bread"), QStringLiteral("Deli")},
                                {QStringLiteral("x;y"), QStringLiteral("a\nb")}}));
}

// Escaped ";" and newlines, empty middle cells and five-cell rows all survive an encode/decode
// round trip.
TEST(RoundTrip, TablesSurviveEncodeAndDecode) {
    const Table table{row({"Milk", "Aldi", "2 l", "null;Dairy"}),
                      row({"a;b", "", "", "", "file.jpg"}), row({"line\nbreak", "x"})};
    EXPECT_EQ(decodeTable(encodeTable(table), FillRule::Shopping), table);
}
