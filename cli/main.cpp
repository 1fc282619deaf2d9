// kestrova-cli: the scriptable face of the app's core. Each run starts the core as the app does
// (the startup sequence hands the user to the store and loads the profile's local files), runs
// one command through the app's own objects, waits until every write it started has finished,
// and exits (1 on errors, 2 on usage errors, 3 when the app has the profile open).

#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/BackendWiring.h"
#include "app/SingleInstance.h"
#include "app/StartupSettings.h"
#include "cli/AccountCommands.h"
#include "cli/CliContext.h"
#include "cli/HomeCommands.h"
#include "cli/LookupCommands.h"
#include "cli/PhotoCommands.h"
#include "cli/ReviewCommands.h"
#include "cli/SharingCommands.h"
#include "cli/ShiftedClock.h"
#include "cli/ShoppingCommands.h"
#include "cli/StoreCommands.h"
#include "platform/QtHttpClient.h"
#include "platform/QtScheduler.h"
#include "platform/VirtualScheduler.h"
#include "shopping/PhotoCodec.h"
#include "store/MealPlan.h"
#include "sync/CloudSync.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>

namespace {
// A signed-in phone knows its connections, and has taken the lists other users sent it, before a
// command changes anything: the app's watchers have long run by the time a user taps.
// `connectionsKnown` turns true at the connections watcher's first pass.
void waitForWatchers(CliContext& cli, const bool& connectionsKnown) {
    auto* cloud = cli.services.cloudSync();
    if (!cloud || !cli.store.uid()) {
        return;
    }
    // A server that does not answer leaves the command to run on what the phone has.
    constexpr int watcherWaitMs = 10000;
    const QDeadlineTimer deadline(watcherWaitMs);
    cli.waitIdleUnlessServerAway([&] {
        return deadline.hasExpired() || (connectionsKnown && cloud->messages().hasSeenMessages() &&
                                         !cli.store.isDownloading());
    });
}

// A change saved before the phone knew its connections is shared once the connections watcher
// reports, and the writes in the outbox and an owed backup go once the server answers; the command
// waits for them as it waits for its writes, at most as long. A server away for a moment (a
// restart) gets the seconds the outbox's retries need; one that stays away ends the wait. What the
// server did not take stays in the outbox and goes out on the next run.
void waitForSharing(CliContext& cli) {
    auto* cloud = cli.services.cloudSync();
    if (!cloud || !cli.store.uid()) {
        return;
    }
    const QString uid = *cli.store.uid();
    const auto owed = [cloud, uid] {
        return cloud->messages().hasUnsharedLists() || cloud->backup().hasOwedUpload() ||
               cloud->unsentWrites(uid) > 0;
    };
    if (owed()) {
        constexpr int sharingWaitMs = 60000;
        const QDeadlineTimer deadline(sharingWaitMs);
        cli.waitIdleUnlessServerAway([&] { return deadline.hasExpired() || !owed(); });
    }
    if (const qsizetype unsent = cloud->unsentWrites(uid); unsent > 0) {
        std::fprintf(stderr,
                     "kestrova-cli: the server did not take %lld writes yet; they are kept and go "
                     "out on the next run\n",
                     static_cast<long long>(unsent));
    }
    for (const QString& recipient : cloud->outbox().fullRecipients()) {
        std::fprintf(stderr, "kestrova-cli: %s is not taking changes now (their queue is full)\n",
                     qPrintable(cli.store.connectionMailMapping().value(recipient, recipient)));
    }
}

QList<CliCommand> allCommands() {
    QList<CliCommand> commands;
    commands << storeCommands();
    commands << homeCommands();
    commands << lookupCommands();
    commands << shoppingCommands();
    commands << photoCommands();
    commands << accountCommands();
    commands << reviewCommands();
    commands << sharingCommands();
    return commands;
}

void printUsage(const QList<CliCommand>& commands, FILE* to = stderr) {
    std::fprintf(to, "usage: kestrova-cli [--profile NAME | --profile-dir DIR] [--config FILE]"
                     " [--locale LOCALE] [--backend URL] COMMAND [ARGS]\ncommands:\n");
    for (const CliCommand& command : commands) {
        std::fprintf(to, "  %s\n", qPrintable(command.usage));
    }
    std::fprintf(to, "exit status: 0 done, 1 failed, 2 usage error, 3 the profile is open in the "
                     "Kestrova app (quit it first)\n");
}

int fail(int status, const QString& message) {
    std::fprintf(stderr, "kestrova-cli: %s\n", qPrintable(message));
    return status;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    const QList<CliCommand> commands = allCommands();

    // Global options come before the command.
    QStringList args = app.arguments().mid(1);
    QStringList globalArgs{app.arguments().first()};
    std::optional<QString> configFile;
    std::optional<QString> locale;
    QString backend;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--help")) {
            printUsage(commands, stdout);
            return 0;
        }
        if (option == QLatin1String("--version")) {
            std::printf("kestrova-cli %s\n", KESTROVA_VERSION);
            return 0;
        }
        if (args.isEmpty()) {
            return fail(2, option + QStringLiteral(" needs a value"));
        }
        const QString value = args.takeFirst();
        if (option == QLatin1String("--profile") || option == QLatin1String("--profile-dir")) {
            globalArgs << option << value;
        } else if (option == QLatin1String("--config")) {
            configFile = value;
        } else if (option == QLatin1String("--locale")) {
            locale = value;
        } else if (option == QLatin1String("--backend")) {
            backend = value;
        } else {
            return fail(2, QStringLiteral("unknown option ") + option);
        }
    }
    if (args.isEmpty()) {
        printUsage(commands);
        return 2;
    }
    const QString name = args.takeFirst();
    const auto command = std::find_if(commands.cbegin(), commands.cend(),
                                      [&](const CliCommand& c) { return c.name == name; });
    if (command == commands.cend()) {
        printUsage(commands);
        return fail(2, QStringLiteral("unknown command ") + name);
    }

    QString error;
    const auto profile = Profile::fromArguments(globalArgs, &error);
    if (!profile) {
        return fail(2, error);
    }
    // The app keeps the lists in memory and saves them whole: what the CLI changed meanwhile
    // would be overwritten by its next save. Waiting would last as long as the app runs.
    if (const auto holder = SingleInstance::runningApp(profile->folder())) {
        return fail(3, QStringLiteral("the profile %1 is open in the Kestrova app (process %2); "
                                      "quit the app first")
                           .arg(profile->folder())
                           .arg(*holder));
    }
    Config config;
    if (auto configError = loadConfig(config, *profile, configFile.value_or(QString()))) {
        return fail(1, *configError);
    }

    // The app's own delays pass instantly on the virtual clock; waiting for a network peer takes
    // real time, so the HTTP client's deadlines and the backend's retries run on a real clock.
    QtScheduler networkClock;
    // A phone whose clock is off, for tests: the app's clock and the stamps of its messages.
    const std::chrono::milliseconds clockOffset(qgetenv("KESTROVA_CLOCK_OFFSET_MS").toLongLong());
    ShiftedClock phoneClock(networkClock, clockOffset);
    AppServices::Parts parts;
    auto scheduler = std::make_unique<VirtualScheduler>(phoneClock.now());
    VirtualScheduler& clock = *scheduler;
    parts.scheduler = std::move(scheduler);
    parts.http = std::make_unique<QtHttpClient>(networkClock);
    // A CLI run is no app start a user sees: it shows no review popup and counts no stage.
    parts.review = std::make_unique<NoReviewPolicy>();
    parts.wallClock = &phoneClock;
    parts.retryClock = &networkClock;
    parts.photoEncoder = PhotoCodec::encodePictureFile;
    if (locale) {
        useLocale(parts, *locale);
    }
    wireBackend(parts, config, *profile, backend, &networkClock);
    AppServices services(*profile, std::move(config), std::move(parts));

    // The app's start, as the root view runs it: the signed-in user handed to the store, the
    // local files loaded once, the watchers started.
    AppController root;
    root.setServices(&services);
    bool connectionsKnown = false;
    QObject::connect(&services.store(), &MealPlan::connectionsChanged,
                     [&connectionsKnown] { connectionsKnown = true; });
    root.runStartupSequence();
    CliContext cli{services, clock, root, services.store(), args};

    try {
        cli.waitIdleUnlessServerAway();
        waitForWatchers(cli, connectionsKnown);
        command->run(cli);
        cli.waitIdle();
        waitForSharing(cli);
        // A command that did its part locally still failed when the server kept what it owed
        // (an answer, a watched node, the writes) from arriving.
        // Streams are the work of `sync` alone; other commands worked on what the phone had.
        const bool streamsAreTheWork = name == QLatin1String("sync");
        if (streamsAreTheWork && cli.services.auth().currentUser()) {
            cli.settleStreams();
        }
        if (const std::optional<QString> trouble = cli.serverTrouble(streamsAreTheWork)) {
            return fail(1, *trouble);
        }
    } catch (const UsageError& usage) {
        std::fprintf(stderr, "usage: kestrova-cli %s\n", qPrintable(command->usage));
        return fail(2, usage.message);
    } catch (const CommandError& failure) {
        // The command's own words, and what the server did when that explains them.
        const std::optional<QString> trouble = cli.serverTrouble();
        return fail(1, trouble && !failure.message.contains(*trouble)
                           ? failure.message + QStringLiteral(": ") + *trouble
                           : failure.message);
    }
    return 0;
}
