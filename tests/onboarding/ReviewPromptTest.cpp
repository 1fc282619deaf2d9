/*
 * Tests ReviewPrompt in four areas: the stage schedule counted in whole local calendar days since
 * the first launch, the agree-to-rate flag that ends the schedule, the version and year limits on
 * platform review requests, and how the store review URL is formed. Most tests build their prompt
 * through the fixture, which joins a Settings file in a temporary folder, a virtual clock set to a
 * given local time and an opener that only records URLs. A second prompt built on the same
 * settings sees what the first one stored. The global environment switches the process to
 * Europe/Berlin before any test runs, so the daylight-saving rows fall on real 23- and 25-hour
 * days.
 */
#include "onboarding/ReviewPrompt.h"

#include "platform/Settings.h"
#include "platform/UrlOpener.h"
#include "platform/VirtualScheduler.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {
// Days are counted in the local calendar: these tests run in Berlin, which changes to summer
// time on 2026-03-29 (02:00 -> 03:00) and back on 2026-10-25.
class BerlinTime : public ::testing::Environment {
public:
    // A global environment's SetUp runs before the first test; tzset makes the C library re-read
    // TZ so local-time conversions use Berlin from then on.
    void SetUp() override {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
};
// Registering at namespace scope runs during static initialisation, before the tests start; Google
// Test takes ownership of the environment, and the variable exists only so the call is made.
const auto* const berlin = ::testing::AddGlobalTestEnvironment(new BerlinTime);

// Reads an ISO date-time without an offset as Berlin wall-clock time and returns its seconds since
// the epoch; in summer, for example, "2026-06-10T12:00:00" is 10:00 UTC.
qint64 localSeconds(const char* dateTime) {
    const QDateTime time = QDateTime::fromString(QString::fromUtf8(dateTime), Qt::ISODate);
    // Rebuilding the value with Qt::LocalTime pins the parsed date and time to the local zone,
    // whatever zone the parser attached.
    return QDateTime(time.date(), time.time(), Qt::LocalTime).toSecsSinceEpoch();
}

// Records each URL it is asked to open and reports success, so a test can check exactly which
// pages the prompt tried to open.
class RecordingOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// The store page given to every prompt built by the fixture; the Request rows expect the opener to
// have received exactly this URL.
const QUrl storePage(QStringLiteral("https://apps.example.org/app/kestrova?action=write-review"));

class ReviewPromptFixture : public ::testing::Test {
protected:
    // Each call replaces the clock with a new virtual clock at the given local time and builds a
    // prompt on the shared settings and opener, so a test can come back on a later day and see
    // what an earlier prompt stored.
    ReviewPrompt prompt(const char* now, const QString& version = QStringLiteral("1.2.0")) {
        clock = std::make_unique<VirtualScheduler>(
            Scheduler::Clock::time_point{std::chrono::seconds{localSeconds(now)}});
        return ReviewPrompt(settings, *clock, opener, storePage, version);
    }

    // Declared before the settings, so the folder exists when the settings file path is taken and
    // outlives the settings when the fixture is destroyed.
    QTemporaryDir folder;
    Settings settings{folder.filePath(QStringLiteral("settings.ini"))};
    RecordingOpener opener;
    // Held by pointer because every prompt() call needs a clock with its own starting time.
    std::unique_ptr<VirtualScheduler> clock;
};

TEST(WholeLocalDays, CountsCalendarDaysNotSpansOf24Hours) {
    // Guards the rows below: if the zone had not taken effect, the daylight-saving cases would
    // test ordinary 24-hour days.
    ASSERT_EQ(QDateTime::currentDateTime().timeZone().id(), QByteArray("Europe/Berlin"));
    // Across midnight: two minutes apart, one day.
    EXPECT_EQ(ReviewPrompt::wholeLocalDays(localSeconds("2026-06-10T23:59:00"),
                                           localSeconds("2026-06-11T00:01:00")),
              1);
    // The same day, from its first to its last minute.
    EXPECT_EQ(ReviewPrompt::wholeLocalDays(localSeconds("2026-06-10T00:00:00"),
                                           localSeconds("2026-06-10T23:59:00")),
              0);
    // Over the spring change the day has 23 hours: 23 h 40 min later is already two days on.
    EXPECT_EQ(ReviewPrompt::wholeLocalDays(localSeconds("2026-03-28T23:30:00"),
                                           localSeconds("2026-03-30T00:10:00")),
              2);
    // Over the autumn change the day has 25 hours: 24 h 30 min later is still the next day.
    EXPECT_EQ(ReviewPrompt::wholeLocalDays(localSeconds("2026-10-24T23:00:00"),
                                           localSeconds("2026-10-25T22:30:00")),
              1);
}

// One row of the schedule: the first launch, the moment of the check, the stage stored before it
// and the stage expected to be shown and stored.
struct ScheduleCase {
    const char* firstUse;
    const char* now;
    int storedStage;   // -1: nothing stored
    int expectedStage; // 0: no popup
};

class Schedule : public ReviewPromptFixture, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(Schedule, ShowsTheHighestDueStageOnce) {
    const ScheduleCase& c = GetParam();
    settings.setValue(ReviewPrompt::firstUsageKey, localSeconds(c.firstUse));
    if (c.storedStage >= 0) {
        settings.setValue(ReviewPrompt::attemptKey, c.storedStage);
    }
    ReviewPrompt review = prompt(c.now);
    const std::optional<int> shown = review.checkReviewStage();
    // Reads a missing stage as -1, the same convention the rows use for storedStage, so the
    // "nothing is written" check also covers the key staying absent.
    const int stored = int(settings.integer(ReviewPrompt::attemptKey).value_or(-1));
    if (c.expectedStage == 0) {
        EXPECT_FALSE(shown.has_value()) << c.now;
        EXPECT_EQ(stored, c.storedStage) << "nothing is written";
    } else {
        EXPECT_EQ(shown, c.expectedStage) << c.now;
        EXPECT_EQ(stored, c.expectedStage);
        // The same day again: that stage has been shown (stage 1 on day 5 lets stage 2 follow).
        EXPECT_NE(review.checkReviewStage(), std::optional<int>(c.expectedStage));
    }
}

// The later rows land on their day counts from 2026-01-01: Feb 15 is day 45 (31 + 14), Mar 17 day
// 75, Apr 16 day 105, May 26 day 145, Jul 15 day 195, Sep 13 day 255, Nov 2 day 305 and 2027-01-01
// day 365, while Dec 31 is day 364 and shows nothing. The "skipped stages" row is day 262, which
// lies between 255 and 305, so stage 9 is expected.
INSTANTIATE_TEST_SUITE_P(
    Table, Schedule,
    ::testing::Values(
        // Day 0, the day of the first launch, never shows it.
        ScheduleCase{"2026-06-10T08:00:00", "2026-06-10T23:59:00", -1, 0},
        // Just after midnight it is day 1: stage 1.
        ScheduleCase{"2026-06-10T23:59:00", "2026-06-11T00:01:00", -1, 1},
        // Across the spring change: less than 48 hours, but two calendar days.
        ScheduleCase{"2026-03-28T23:30:00", "2026-03-30T00:10:00", 1, 0},
        ScheduleCase{"2026-03-28T23:30:00", "2026-03-29T00:10:00", -1, 1},
        // Across the autumn change, day 5 begins at midnight, not 24 hours after it.
        ScheduleCase{"2026-10-20T12:00:00", "2026-10-25T00:00:00", 1, 2},
        ScheduleCase{"2026-10-20T12:00:00", "2026-10-24T23:59:00", 1, 0},
        // Day 3 after stage 1: nothing; day 5: stage 2.
        ScheduleCase{"2026-06-01T12:00:00", "2026-06-04T12:00:00", 1, 0},
        ScheduleCase{"2026-06-01T12:00:00", "2026-06-06T12:00:00", 1, 2},
        // Day 5 without stage 1: stage 1 first (stage 2 follows only stage 1).
        ScheduleCase{"2026-06-01T12:00:00", "2026-06-06T12:00:00", 0, 1},
        // First opening on day 20 with no stage: straight to stage 3.
        ScheduleCase{"2026-06-01T12:00:00", "2026-06-21T12:00:00", -1, 3},
        // Each later threshold, reached from the stage before it.
        ScheduleCase{"2026-01-01T12:00:00", "2026-02-15T12:00:00", 3, 4},
        ScheduleCase{"2026-01-01T12:00:00", "2026-03-17T12:00:00", 4, 5},
        ScheduleCase{"2026-01-01T12:00:00", "2026-04-16T12:00:00", 5, 6},
        ScheduleCase{"2026-01-01T12:00:00", "2026-05-26T12:00:00", 6, 7},
        ScheduleCase{"2026-01-01T12:00:00", "2026-07-15T12:00:00", 7, 8},
        ScheduleCase{"2026-01-01T12:00:00", "2026-09-13T12:00:00", 8, 9},
        ScheduleCase{"2026-01-01T12:00:00", "2026-11-02T12:00:00", 9, 10},
        ScheduleCase{"2026-01-01T12:00:00", "2027-01-01T12:00:00", 10, 11},
        // One day short of a threshold: nothing.
        ScheduleCase{"2026-01-01T12:00:00", "2026-12-31T12:00:00", 10, 0},
        // Skipped stages: the highest due one.
        ScheduleCase{"2026-01-01T12:00:00", "2026-09-20T12:00:00", 2, 9},
        // Stage 11 is the last: never again, however long.
        ScheduleCase{"2024-01-01T12:00:00", "2026-12-31T12:00:00", 11, 0}));

// With no first-launch time stored, nothing is due; once the user has agreed, even a due day shows
// nothing and no stage key is created.
TEST_F(ReviewPromptFixture, NoPopupWithoutFirstLaunchOrAfterTheUserAgreed) {
    EXPECT_FALSE(prompt("2026-06-20T12:00:00").checkReviewStage().has_value())
        << "no first launch stored";
    settings.setValue(ReviewPrompt::firstUsageKey, localSeconds("2026-06-01T12:00:00"));
    settings.setValue(ReviewPrompt::reviewGivenKey, true);
    EXPECT_FALSE(prompt("2026-06-20T12:00:00").checkReviewStage().has_value());
    EXPECT_FALSE(settings.contains(ReviewPrompt::attemptKey));
}

TEST_F(ReviewPromptFixture, AgreeingToRateStopsTheScheduleAndRequestsAReview) {
    settings.setValue(ReviewPrompt::firstUsageKey, localSeconds("2026-06-01T12:00:00"));
    ReviewPrompt review = prompt("2026-06-02T12:00:00");
    // One day after the first launch, stage 1 is due.
    ASSERT_EQ(review.checkReviewStage(), 1);
    review.agreeToRate();
    EXPECT_TRUE(settings.value(ReviewPrompt::reviewGivenKey).toBool());
    // Agreeing also makes a review request, which records the moment of the check as the one
    // stored request date.
    EXPECT_EQ(review.storedReviewDates().size(), 1);
    // A prompt built a month later reads the agreed flag from the same settings and stays silent.
    EXPECT_FALSE(prompt("2026-07-01T12:00:00").checkReviewStage().has_value());
}

// One request row: the version and request dates stored beforehand, the running app's version, the
// expected outcome and the dates expected afterwards.
struct RequestCase {
    const char* name;
    const char* storedVersion; // nullptr: none stored
    QList<const char*> storedDates;
    const char* appVersion;
    ReviewPrompt::Outcome outcome;
    QList<const char*> datesAfter;
};

class Request : public ReviewPromptFixture, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Request, KeepsToTheVersionAndYearLimits) {
    const RequestCase& c = GetParam();
    if (c.storedVersion) {
        settings.setValue(ReviewPrompt::versionKey, QString::fromUtf8(c.storedVersion));
    }
    if (!c.storedDates.isEmpty()) {
        QVariantList dates;
        for (const char* date : c.storedDates) {
            // Dates are written as doubles, the same form requestReview stores (see
            // DatesAreStoredAsNumbers), so the prompt reads them as it would read its own.
            dates << double(localSeconds(date));
        }
        settings.setValue(ReviewPrompt::datesKey, dates);
    }
    ReviewPrompt review = prompt("2026-06-10T12:00:00", QString::fromUtf8(c.appVersion));
    EXPECT_EQ(review.requestReview(), c.outcome) << c.name;

    QList<qint64> expected;
    for (const char* date : c.datesAfter) {
        expected << localSeconds(date);
    }
    EXPECT_EQ(review.storedReviewDates(), expected) << c.name;
    // Only a granted platform prompt records the running version; a refused request must leave the
    // version key present or absent just as it was.
    if (c.outcome == ReviewPrompt::Outcome::PlatformPrompt) {
        EXPECT_EQ(settings.value(ReviewPrompt::versionKey).toString(),
                  QString::fromUtf8(c.appVersion));
    } else {
        EXPECT_EQ(settings.contains(ReviewPrompt::versionKey), c.storedVersion != nullptr)
            << "a refused request stores nothing";
    }
    // Without a platform rating prompt the store page opens either way.
    EXPECT_EQ(opener.opened, QList<QUrl>{storePage}) << c.name;
}

using O = ReviewPrompt::Outcome;
// The window is counted in calendar days. Seen from 2026-06-10, 2025-06-09 is 366 days back and
// still counts against the three requests. 2025-06-08 at 23:00 is 367 days back and is dropped,
// although in hours it is only about 366.5 days old. A version equal to the stored one with no
// stored date is refused, and an empty app version is refused and stores nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Request,
    ::testing::Values(
        RequestCase{
            "first request ever", nullptr, {}, "1.2.0", O::PlatformPrompt, {"2026-06-10T12:00:00"}},
        RequestCase{"second in the same version",
                    "1.2.0",
                    {"2026-06-01T09:00:00"},
                    "1.2.0",
                    O::PlatformPrompt,
                    {"2026-06-01T09:00:00", "2026-06-10T12:00:00"}},
        RequestCase{"third in the same version",
                    "1.2.0",
                    {"2026-05-01T09:00:00", "2026-06-01T09:00:00"},
                    "1.2.0",
                    O::StorePage,
                    {"2026-05-01T09:00:00", "2026-06-01T09:00:00"}},
        RequestCase{"same version, nothing stored yet", "1.2.0", {}, "1.2.0", O::StorePage, {}},
        RequestCase{"new version, two earlier",
                    "1.1.0",
                    {"2026-05-01T09:00:00", "2026-06-01T09:00:00"},
                    "1.2.0",
                    O::PlatformPrompt,
                    {"2026-05-01T09:00:00", "2026-06-01T09:00:00", "2026-06-10T12:00:00"}},
        RequestCase{"new version, three, oldest 200 days ago",
                    "1.1.0",
                    {"2025-11-22T09:00:00", "2026-05-01T09:00:00", "2026-06-01T09:00:00"},
                    "1.2.0",
                    O::StorePage,
                    {"2025-11-22T09:00:00", "2026-05-01T09:00:00", "2026-06-01T09:00:00"}},
        RequestCase{"new version, three, oldest 366 days ago",
                    "1.1.0",
                    {"2025-06-09T09:00:00", "2026-05-01T09:00:00", "2026-06-01T09:00:00"},
                    "1.2.0",
                    O::StorePage,
                    {"2025-06-09T09:00:00", "2026-05-01T09:00:00", "2026-06-01T09:00:00"}},
        RequestCase{"new version, three, oldest 367 days ago: the oldest goes",
                    "1.1.0",
                    {"2025-06-08T23:00:00", "2026-05-01T09:00:00", "2026-06-01T09:00:00"},
                    "1.2.0",
                    O::PlatformPrompt,
                    {"2026-05-01T09:00:00", "2026-06-01T09:00:00", "2026-06-10T12:00:00"}},
        RequestCase{"no version readable", nullptr, {}, "", O::StorePage, {}}));

TEST_F(ReviewPromptFixture, DatesAreStoredAsNumbers) {
    ReviewPrompt review = prompt("2026-06-10T12:00:00");
    review.requestReview();
    const QVariantList stored = settings.value(ReviewPrompt::datesKey).toList();
    ASSERT_EQ(stored.size(), 1);
    // The stored date must be a double, not an integer or a string.
    EXPECT_EQ(stored.first().typeId(), QMetaType::Double);
    // A fresh reading of the settings file gives the same whole seconds back.
    Settings reread(folder.filePath(QStringLiteral("settings.ini")));
    // Comparing doubles exactly works here because whole seconds of this size fit exactly in a
    // double's 53-bit mantissa.
    EXPECT_EQ(reread.value(ReviewPrompt::datesKey).toList().first().toDouble(),
              double(localSeconds("2026-06-10T12:00:00")));
}

TEST(StoreReviewPage, IsFormedFromTheStoreAddressAndTheAppId) {
    EXPECT_EQ(ReviewPrompt::storeReviewPage(QStringLiteral("https://apps.example.org"),
                                            QStringLiteral("id123"))
                  .toString(),
              QStringLiteral("https://apps.example.org/app/id123?action=write-review"));
    // An empty store address, an empty app id and a string that is not an address each give an
    // empty URL rather than a malformed one.
    EXPECT_TRUE(ReviewPrompt::storeReviewPage({}, QStringLiteral("id123")).isEmpty());
    EXPECT_TRUE(
        ReviewPrompt::storeReviewPage(QStringLiteral("https://apps.example.org"), {}).isEmpty());
    EXPECT_TRUE(
        ReviewPrompt::storeReviewPage(QStringLiteral("not an address"), QStringLiteral("id123"))
            .isEmpty());
}

TEST_F(ReviewPromptFixture, NoStorePageOpensWhenItsAddressIsMissing) {
    // The starting time does not matter here, since no date is used.
    clock = std::make_unique<VirtualScheduler>();
    // An empty store URL is given directly, so opening the store page must not call the opener at
    // all.
    ReviewPrompt review(settings, *clock, opener, QUrl(), QStringLiteral("1.0"));
    review.openStoreReviewPage();
    EXPECT_TRUE(opener.opened.isEmpty());
}
} // namespace
