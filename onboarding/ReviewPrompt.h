#pragma once

#include "onboarding/ReviewPolicy.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

class Scheduler;
class Settings;
class UrlOpener;

// The review prompt: the schedule that shows the app's own review popup at eleven growing
// intervals after the first launch, and the review request that asks for the platform's rating
// prompt (at most twice per app version and three times in 367 days) or opens the store's review
// page. Days are whole days of the local calendar, counted between the starts of the days.
class ReviewPrompt : public QObject, public ReviewPolicy {
    Q_OBJECT
public:
    enum class Outcome { PlatformPrompt, StorePage };
    Q_ENUM(Outcome)

    static inline const QString firstUsageKey = QStringLiteral("firstUsageDate");
    static inline const QString reviewGivenKey = QStringLiteral("reviewGiven");
    static inline const QString attemptKey = QStringLiteral("review_attempt");
    static inline const QString versionKey = QStringLiteral("lastReviewAppVersion");
    static inline const QString datesKey = QStringLiteral("lastReviewDates");
    // The last stage of the schedule; once shown, the popup never comes again.
    static constexpr int finalStage = 11;

    // `storePage` is the store's review page (empty when it cannot be formed); `appVersion` the
    // version of this build.
    ReviewPrompt(Settings& settings, Scheduler& clock, UrlOpener& opener, QUrl storePage,
                 QString appVersion, QObject* parent = nullptr);

    // The store's review-writing page: the store address, "/app/", the app's store id and the
    // query "action=write-review"; empty when either part is missing or no address results.
    static QUrl storeReviewPage(const QString& storeAddress, const QString& storeAppId);
    // Whole days from the start of the local day of `from` to the start of the local day of `to`
    // (seconds since 1970), in the current calendar and time zone.
    static int wholeLocalDays(qint64 fromSeconds, qint64 toSeconds);

    // The schedule: the stage whose popup is due now (written under "review_attempt"), or nothing.
    std::optional<int> checkReviewStage();
    bool checkReviewSchedule() override { return checkReviewStage().has_value(); }

    // The review request: the platform prompt within the limits, otherwise the store page. This
    // build runs where no platform prompt exists, so a granted prompt "did not appear" and the
    // store page opens as well; the limits are counted all the same.
    Q_INVOKABLE Outcome requestReview();
    // The user agreed to rate ("yes" in the popup, "rate_this_app" in the menu): the schedule
    // stops for good, then the review request.
    Q_INVOKABLE void agreeToRate();
    // Opens the store's review page; nothing happens when its address cannot be formed.
    Q_INVOKABLE void openStoreReviewPage();

    // The stored request times, oldest first, as whole seconds.
    QList<qint64> storedReviewDates() const;

private:
    void storeRequest(QList<qint64> dates);

    Settings& settings_;
    Scheduler& clock_;
    UrlOpener& opener_;
    QUrl storePage_;
    QString appVersion_;
};
