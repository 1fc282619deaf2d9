// The guesses users type for unknown codes, in the in-memory tree.

#include "lookup/BarcodeLookup.h"
#include "tests/lookup/LookupTestSupport.h"

#include <gtest/gtest.h>

namespace {
// One lookup scenario: the scanned code, the tree values set first, the guess and the code the
// callback must receive, the paths it must read, in order, and whether reads fail.
struct GuessCase {
    std::string title;
    QString code;
    QList<QPair<QString, QVariant>> tree;
    std::optional<QString> guess;
    std::optional<QString> reportedCode;
    QStringList reads;
    bool failReads = false;
};

// Each GuessCase below is run once through the single test body.
class BarcodeGuessTest : public ::testing::TestWithParam<GuessCase> {};

// The lookup runs on the virtual scheduler until nothing is left. The test then checks that
// exactly one callback came and which tree paths were read, in which order.
TEST_P(BarcodeGuessTest, FindsTheGuessUnderEachForm) {
    const GuessCase& c = GetParam();
    VirtualScheduler scheduler;
    RecordingDatabase database(scheduler);
    // Only the listed paths hold values, so a read of any other form finds nothing.
    for (const auto& [path, value] : c.tree) {
        database.tree.setValue(path, value);
    }
    // Reads fail even where the tree holds a value, and the case still expects a single callback
    // with nothing in it.
    if (c.failReads) {
        database.tree.failReadsWith(Failure::unreachable());
    }
    OfflineHttpClient http;
    BarcodeLookup lookup(http, &database, ProductLookupSettings{});
    int calls = 0;
    std::optional<QString> guess;
    std::optional<QString> code;
    // The callback gets the guess and the code it was found under; both stay nullopt if the
    // callback never runs, which the call count then catches.
    lookup.lookUpBarcodeGuess(c.code, [&](const auto& g, const auto& k) {
        ++calls;
        guess = g;
        code = k;
    });
    // The scheduler is drained so that every read the lookup started has answered before the
    // checks.
    scheduler.runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(guess, c.guess);
    EXPECT_EQ(code, c.reportedCode);
    // Forms are read from the scanned code to ever longer ones, and the reads stop at the first
    // value found. For example "04252614" reads itself, then its expansion "042100005264", then
    // "0042100005264" with a leading zero.
    EXPECT_EQ(database.reads, c.reads);
}

// One name serves as the stored value in the cases that expect a guess.
const QString tea = QStringLiteral("Green tea");
// A value of 3 at the first form still stops the search and reports the code, but not a guess. A
// code such as "shared/x" is never read, so no callback data comes from the tree.
INSTANTIATE_TEST_SUITE_P(
    Guess, BarcodeGuessTest,
    ::testing::Values(GuessCase{"under the code itself",
                                QStringLiteral("4006795360066"),
                                {{QStringLiteral("barcodeguess/4006795360066"), tea}},
                                tea,
                                QStringLiteral("4006795360066"),
                                {QStringLiteral("barcodeguess/4006795360066")}},
                      GuessCase{"a 12-digit code's guess under its 13-digit form",
                                QStringLiteral("012345678905"),
                                {{QStringLiteral("barcodeguess/0012345678905"), tea}},
                                tea,
                                QStringLiteral("0012345678905"),
                                {QStringLiteral("barcodeguess/012345678905"),
                                 QStringLiteral("barcodeguess/0012345678905")}},
                      GuessCase{"an 8-digit code's guess under its expansion's 13-digit form",
                                QStringLiteral("04252614"),
                                {{QStringLiteral("barcodeguess/0042100005264"), tea}},
                                tea,
                                QStringLiteral("0042100005264"),
                                {QStringLiteral("barcodeguess/04252614"),
                                 QStringLiteral("barcodeguess/042100005264"),
                                 QStringLiteral("barcodeguess/0042100005264")}},
                      GuessCase{"a value that is not text: no guess, but the code",
                                QStringLiteral("4006795360066"),
                                {{QStringLiteral("barcodeguess/4006795360066"), 3}},
                                std::nullopt,
                                QStringLiteral("4006795360066"),
                                {QStringLiteral("barcodeguess/4006795360066")}},
                      GuessCase{"no guess anywhere",
                                QStringLiteral("012345678905"),
                                {{QStringLiteral("barcodeguess/1012345678905"), tea}},
                                std::nullopt,
                                std::nullopt,
                                {QStringLiteral("barcodeguess/012345678905"),
                                 QStringLiteral("barcodeguess/0012345678905")}},
                      GuessCase{"failed reads count as no guess",
                                QStringLiteral("4006795360066"),
                                {{QStringLiteral("barcodeguess/4006795360066"), tea}},
                                std::nullopt,
                                std::nullopt,
                                {QStringLiteral("barcodeguess/4006795360066")},
                                true},
                      GuessCase{"a code that is not a key never reaches the tree",
                                QStringLiteral("shared/x"),
                                {{QStringLiteral("barcodeguess/shared/x"), tea}},
                                std::nullopt,
                                std::nullopt,
                                {}}),
    [](const ::testing::TestParamInfo<GuessCase>& param) {
        // Cases are named by index because gtest allows only letters, digits and underscores in
        // parameter names, and the titles contain spaces.
        return "case" + std::to_string(param.index);
    });

// Recording writes the guess at "barcodeguess/<code>", and a second recording replaces the first.
TEST(BarcodeGuess, ResolveAndRecordWriteTheCodesNodes) {
    VirtualScheduler scheduler;
    RecordingDatabase database(scheduler);
    OfflineHttpClient http;
    BarcodeLookup lookup(http, &database, ProductLookupSettings{});
    const QString code = QStringLiteral("0012345678905");

    lookup.recordBarcodeGuess(code, QStringLiteral("Tea"));
    lookup.recordBarcodeGuess(code, QStringLiteral("Green tea"));
    EXPECT_EQ(database.tree.valueAt(QStringLiteral("barcodeguess/") + code).value,
              QStringLiteral("Green tea"));

    // With false, resolving only removes the guess, and no "barcodelookup/" node is written.
    lookup.resolveBarcodeGuess(code, QStringLiteral("Green tea"), false);
    EXPECT_FALSE(database.tree.valueAt(QStringLiteral("barcodeguess/") + code).exists);
    EXPECT_FALSE(database.tree.valueAt(QStringLiteral("barcodelookup/") + code).exists);

    lookup.recordBarcodeGuess(code, QStringLiteral("Green tea"));
    // With true, the guess moves: it is removed from "barcodeguess/" and its name is written under
    // "barcodelookup/".
    lookup.resolveBarcodeGuess(code, QStringLiteral("Green tea"), true);
    EXPECT_FALSE(database.tree.valueAt(QStringLiteral("barcodeguess/") + code).exists);
    EXPECT_EQ(database.tree.valueAt(QStringLiteral("barcodelookup/") + code).value,
              QStringLiteral("Green tea"));
}

// Each of these codes is refused as a tree key, whether it is empty, holds a slash, dot, dollar,
// hash, bracket or line feed, so neither recording nor resolving writes or removes anything.
TEST(BarcodeGuess, CodesThatAreNotKeysWriteNothing) {
    VirtualScheduler scheduler;
    RecordingDatabase database(scheduler);
    OfflineHttpClient http;
    BarcodeLookup lookup(http, &database, ProductLookupSettings{});
    for (const QString& code :
         {QString(), QStringLiteral("users/abc"), QStringLiteral("a.b"), QStringLiteral("$x"),
          QStringLiteral("#1"), QStringLiteral("[0]"), QStringLiteral("line\nfeed")}) {
        lookup.recordBarcodeGuess(code, QStringLiteral("Name"));
        lookup.resolveBarcodeGuess(code, QStringLiteral("Name"), true);
    }
    EXPECT_TRUE(database.writes.isEmpty());
    EXPECT_TRUE(database.removals.isEmpty());

    // And without a database nothing happens at all.
    BarcodeLookup offline(http, nullptr, ProductLookupSettings{});
    // Without a database, recording is a no-op. The lookup still answers exactly once with
    // nothing, and it does so before it returns, since no scheduler runs here.
    offline.recordBarcodeGuess(QStringLiteral("123"), QStringLiteral("Name"));
    int calls = 0;
    offline.lookUpBarcodeGuess(QStringLiteral("123"), [&](const auto& g, const auto& k) {
        ++calls;
        EXPECT_EQ(g, std::nullopt);
        EXPECT_EQ(k, std::nullopt);
    });
    EXPECT_EQ(calls, 1);
}
} // namespace
