/*
 * Runs the review and colors commands and checks their output: a review stage by local calendar
 * day since a stored first use, prompt or store-page answers to review requests, colour
 * components, and exit code 2 for bad arguments. Later runs omit --first-use, so each test relies
 * on state kept between its runs.
 */
#include "tests/cli/CliRun.h"

#include <QJsonArray>

namespace {
// The review commands count local calendar days; the runs use a zone with summer time.
class ReviewCommands : public CliProfile {
protected:
    // Set before every test's runs. 2026-03-29 is the spring-forward day in this zone, only 23
    // hours long.
    void SetUp() override { qputenv("TZ", "Europe/Berlin"); }

    // Fails the test on a nonzero exit and shows stderr, then returns trimmed stdout so it can be
    // compared with plain tokens.
    QByteArray out(const QStringList& arguments) const {
        const CliResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        return result.out.trimmed();
    }
};

TEST_F(ReviewCommands, TheScheduleShowsEachStageOnceFromTheFirstUse) {
    EXPECT_EQ(out({"review-check"}), "null") << "no first launch stored";
    EXPECT_EQ(out({"review-check", "--first-use", "2026-03-28", "--today", "2026-03-28"}), "null");
    // The night of the clock change lies between: still whole calendar days.
    EXPECT_EQ(out({"review-check", "--today", "2026-03-29"}), "1");
    EXPECT_EQ(out({"review-check", "--today", "2026-03-31"}), "null");
    EXPECT_EQ(out({"review-check", "--today", "2026-04-02"}), "2");
    EXPECT_EQ(out({"review-check", "--today", "2026-10-01"}), "7") << "day 187";
    // Same day again: that stage was already shown, so nothing is due.
    EXPECT_EQ(out({"review-check", "--today", "2026-10-01"}), "null");
}

TEST_F(ReviewCommands, RequestsAskThePromptTwicePerVersion) {
    EXPECT_EQ(out({"review-request", "--today", "2026-04-20"}), "\"prompt\"");
    EXPECT_EQ(out({"review-request", "--today", "2026-04-21"}), "\"prompt\"");
    EXPECT_EQ(out({"review-request", "--today", "2026-04-22"}), "\"store-page\"");
}

TEST_F(ReviewCommands, ColorsPrintsTheComponents) {
    // Eight digits are read alpha first, so 80 gives 128, which is printed last.
    EXPECT_EQ(out({"colors", "#E19F65", "#FFF", "#12345", "#800054fc"}),
              "[225,159,101,255]\n[255,255,255,255]\n[1,1,0,1]\n[0,84,252,128]");
}

TEST_F(ReviewCommands, BadDatesAreUsageErrors) {
    for (const QStringList& arguments :
         {QStringList{"review-check", "--today", "2026-13-01"},
          QStringList{"review-check", "--first-use", "yesterday"},
          QStringList{"review-request", "--today"}, QStringList{"colors"}}) {
        EXPECT_EQ(run(arguments).exitCode, 2) << arguments.join(' ').toStdString();
    }
}
} // namespace
