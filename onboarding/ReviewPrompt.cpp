/*
 * Decides when the app's own review popup is due and what a review request does, keeping all its
 * state in Settings under the keys the header names. checkReviewStage reads the first-use time and
 * the last stage shown, walks the schedule from the latest row down, and records the stage it
 * picks. requestReview counts requests by app version and by their stored times; in either outcome
 * it opens the store page. Day counts come from wholeLocalDays with the injected Scheduler clock.
 */
#include "onboarding/ReviewPrompt.h"

#include "platform/Scheduler.h"
#include "platform/Settings.h"
#include "platform/UrlOpener.h"

#include <QDateTime>
#include <QVariantList>

#include <array>
#include <cmath>

namespace {
// One row of the schedule: from `days` days after the first launch, `stage` is due while the last
// stage shown is below it; stages 1 and 2 come only right after the stage before them.
struct ScheduleRow {
    int days;
    int stage;
    bool onlyAfterPrevious;
};

// Rows run from the latest day down, so the first match is the highest stage reached; at day 20
// with stage 2 shown, the 15-day row gives stage 3.
constexpr std::array<ScheduleRow, 11> schedule{{
    {365, 11, false},
    {305, 10, false},
    {255, 9, false},
    {195, 8, false},
    {145, 7, false},
    {105, 6, false},
    {75, 5, false},
    {45, 4, false},
    {15, 3, false},
    {5, 2, true},
    {1, 1, true},
}};

// Requests in one version before the store page takes over, and across versions in the window.
constexpr int maxRequestsAcrossVersions = 3;
constexpr int requestWindowDays = 367;
} // namespace

ReviewPrompt::ReviewPrompt(Settings& settings, Scheduler& clock, UrlOpener& opener, QUrl storePage,
                           QString appVersion, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , clock_(clock)
    , opener_(opener)
    , storePage_(std::move(storePage))
    , appVersion_(std::move(appVersion)) {}

QUrl ReviewPrompt::storeReviewPage(const QString& storeAddress, const QString& storeAppId) {
    if (storeAddress.isEmpty() || storeAppId.isEmpty()) {
        return {};
    }
    QUrl url(storeAddress, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return {};
    }
    // setPath and setQuery replace any path or query the store address carried, so only its
    // scheme, host and port are kept.
    url.setPath(QStringLiteral("/app/") + storeAppId);
    url.setQuery(QStringLiteral("action=write-review"));
    return url.isValid() ? url : QUrl();
}

int ReviewPrompt::wholeLocalDays(qint64 fromSeconds, qint64 toSeconds) {
    const QDate from = QDateTime::fromSecsSinceEpoch(fromSeconds, Qt::LocalTime).date();
    const QDate to = QDateTime::fromSecsSinceEpoch(toSeconds, Qt::LocalTime).date();
    return int(from.daysTo(to));
}

std::optional<int> ReviewPrompt::checkReviewStage() {
    if (settings_.value(reviewGivenKey).toBool()) {
        return std::nullopt;
    }
    const std::optional<qint64> firstUse = settings_.integer(firstUsageKey);
    if (!firstUse) {
        return std::nullopt;
    }
    // Negative when the clock reads earlier than the first use, which matches no row.
    const int days = wholeLocalDays(*firstUse, clock_.nowSeconds());
    const int shown = int(settings_.integer(attemptKey).value_or(0));
    for (const ScheduleRow& row : schedule) {
        // Stages 1 and 2 need the exact stage before them: at day 5 with nothing shown, row 5
        // wants shown == 1 and fails, so row 1 gives stage 1; a later start that day then gets
        // stage 2.
        const bool due = row.onlyAfterPrevious ? shown == row.stage - 1 : shown < row.stage;
        if (days >= row.days && due) {
            // Storing the stage makes the check use it up: a second call the same day finds shown
            // equal to this row's stage and finds no row due.
            settings_.setValue(attemptKey, row.stage);
            return row.stage;
        }
    }
    return std::nullopt;
}

QList<qint64> ReviewPrompt::storedReviewDates() const {
    QList<qint64> dates;
    const QVariant stored = settings_.value(datesKey);
    // The settings file may hand the numbers back as numbers or as their texts.
    for (const QVariant& time : stored.toList()) {
        bool ok = false;
        const double seconds = time.toDouble(&ok);
        // Non-numbers, NaN and infinities are dropped; the cast cuts off any fraction.
        if (ok && std::isfinite(seconds)) {
            dates << qint64(seconds);
        }
    }
    return dates;
}

void ReviewPrompt::storeRequest(QList<qint64> dates) {
    QVariantList numbers;
    for (const qint64 seconds : dates) {
        numbers << double(seconds);
    }
    settings_.setValue(datesKey, numbers);
    settings_.setValue(versionKey, appVersion_);
}

ReviewPrompt::Outcome ReviewPrompt::requestReview() {
    // Without a version, nothing is counted or stored.
    if (appVersion_.isEmpty()) {
        openStoreReviewPage();
        return Outcome::StorePage;
    }
    const std::optional<QString> lastVersion =
        settings_.contains(versionKey) ? std::optional(settings_.value(versionKey).toString())
                                       : std::nullopt;
    QList<qint64> dates = storedReviewDates();
    const qint64 now = clock_.nowSeconds();

    bool granted = false;
    // An absent stored version never equals appVersion_. From no stored dates: the first request
    // counts as a new version and is granted, a second in the same version sees one date and is
    // granted, a third sees two and gets the store page. A new version with three dates is granted
    // only once the oldest is at least 367 local days old, and that oldest is dropped so three
    // remain.
    if (lastVersion == appVersion_) {
        granted = dates.size() == 1;
    } else if (dates.size() >= maxRequestsAcrossVersions) {
        if (wholeLocalDays(dates.first(), now) >= requestWindowDays) {
            dates.removeFirst();
            granted = true;
        }
    } else {
        granted = true;
    }
    if (!granted) {
        openStoreReviewPage();
        return Outcome::StorePage;
    }
    dates << now;
    storeRequest(dates);
    // No platform rating prompt here: it counts as one that did not appear, which sends the user
    // to the store page.
    openStoreReviewPage();
    return Outcome::PlatformPrompt;
}

void ReviewPrompt::agreeToRate() {
    settings_.setValue(reviewGivenKey, true);
    requestReview();
}

void ReviewPrompt::openStoreReviewPage() {
    if (storePage_.isValid() && !storePage_.isEmpty()) {
        opener_.open(storePage_);
    }
}
