/*
 * Drives the review prompt and the onboarding colour parser from the command line. CliReview
 * builds a ReviewPrompt over the profile's settings, on a virtual clock fixed at local noon of
 * --today when that option is given, with a URL opener that opens nothing. review-check can first
 * store a first-use time and then prints the stage the prompt reports, or null; review-request
 * prints which outcome the prompt chose. colors prints each hex text as its four channels.
 */
#include "cli/ReviewCommands.h"

#include "app/AppServices.h"
#include "onboarding/HexColor.h"
#include "onboarding/ReviewPrompt.h"
#include "platform/VirtualScheduler.h"

#include <QDateTime>
#include <QJsonArray>

#include <memory>

namespace {
// "--name YYYY-MM-DD" as a local date; nothing when the option is absent.
std::optional<QDate> takeDate(CliContext& cli, const QString& name) {
    const std::optional<QString> text = cli.takeOption(name);
    if (!text) {
        return std::nullopt;
    }
    // Qt::ISODate expects the YYYY-MM-DD form; a text that does not parse gives an invalid QDate
    // and a usage error.
    const QDate date = QDate::fromString(*text, Qt::ISODate);
    if (!date.isValid()) {
        throw UsageError{QStringLiteral("--") + name + QStringLiteral(" needs a date YYYY-MM-DD")};
    }
    return date;
}

qint64 localSeconds(const QDate& date, const QTime& time) {
    // The date and time are read in the machine's local time zone before conversion to epoch
    // seconds.
    return QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
}

// The review prompt over the profile's settings, on a clock at local noon of `--today` when it is
// given (the app's own clock otherwise). The CLI opens no store page; it reports the outcome.
struct CliReview {
    // Members are initialised in declaration order, so today is set before the body reads it.
    // prompt is declared last, so it is destroyed before the clock and opener it was given.
    explicit CliReview(CliContext& cli) : today(takeDate(cli, QStringLiteral("today"))) {
        if (today) {
            clock = std::make_unique<VirtualScheduler>(Scheduler::Clock::time_point{
                std::chrono::seconds{localSeconds(*today, QTime(12, 0))}});
        }
        prompt = std::make_unique<ReviewPrompt>(cli.services.settings(),
                                                clock ? *clock : cli.services.scheduler(), noOpener,
                                                QUrl(), QStringLiteral(KESTROVA_VERSION));
    }

    std::optional<QDate> today;
    std::unique_ptr<VirtualScheduler> clock;
    NoUrlOpener noOpener;
    std::unique_ptr<ReviewPrompt> prompt;
};

void reviewCheck(CliContext& cli) {
    // --first-use is taken before CliReview takes --today, and both are taken before
    // positionals(0).
    const std::optional<QDate> firstUse = takeDate(cli, QStringLiteral("first-use"));
    CliReview review(cli);
    cli.positionals(0);
    if (firstUse) {
        // First use is stored as local midnight in epoch seconds under the prompt's key, before
        // the check reads it.
        cli.services.settings().setValue(ReviewPrompt::firstUsageKey,
                                         localSeconds(*firstUse, QTime(0, 0)));
    }
    const std::optional<int> stage = review.prompt->checkReviewStage();
    cli.print(stage ? QJsonValue(*stage) : QJsonValue(QJsonValue::Null));
}

void reviewRequest(CliContext& cli) {
    CliReview review(cli);
    cli.positionals(0);
    const ReviewPrompt::Outcome outcome = review.prompt->requestReview();
    cli.print(outcome == ReviewPrompt::Outcome::PlatformPrompt ? QStringLiteral("prompt")
                                                               : QStringLiteral("store-page"));
}

void colors(CliContext& cli) {
    // Every argument is read as a colour, and each prints as [red, green, blue, alpha].
    const QStringList texts = cli.arguments;
    if (texts.isEmpty()) {
        throw UsageError{QStringLiteral("expected at least one colour")};
    }
    for (const QString& text : texts) {
        const HexColor color = colorFromHex(text);
        cli.print(QJsonArray{color.red, color.green, color.blue, color.alpha});
    }
}
} // namespace

QList<CliCommand> reviewCommands() {
    return {
        {QStringLiteral("review-check"),
         QStringLiteral("review-check [--first-use YYYY-MM-DD] [--today YYYY-MM-DD]"), reviewCheck},
        {QStringLiteral("review-request"), QStringLiteral("review-request [--today YYYY-MM-DD]"),
         reviewRequest},
        {QStringLiteral("colors"), QStringLiteral("colors HEX..."), colors},
    };
}
