/*
 * Provides the account and sync commands of the command line, each driving the same view models,
 * auth client and store that the app uses. Every command first takes its options and flags from
 * the CliContext arguments and then calls positionals(), which rejects any "--" argument still
 * left, so this order matters. Asynchronous work is started, a local flag is set by its callback,
 * and waitIdle runs the scheduler and the event loop until that flag holds. Failures leave as
 * UsageError or CommandError, and results print as one JSON value describing the signed-in user.
 */
#include "cli/AccountCommands.h"

#include "account/AccountRecords.h"
#include "account/LoginViewModel.h"
#include "app/AppController.h"
#include "app/AppServices.h"
#include "backend/OpenIdBrowserFlow.h"
#include "backend/RestAuth.h"
#include "platform/EventWait.h"
#include "platform/VirtualScheduler.h"
#include "store/MealPlan.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Checks only that a database client exists; commands that need the server call this before doing
// any other work.
void requireBackend(const CliContext& cli) {
    if (!cli.services.database()) {
        throw CommandError{QStringLiteral("no backend: set backendUrl or pass --backend URL")};
    }
}

// The password never comes as an argument, where other users could see it.
QString readPassword(CliContext& cli) {
    // Only the first line of the file counts, so "secret\r\n" becomes "secret".
    if (const auto file = cli.takeOption(QStringLiteral("password-file"))) {
        QFile in(*file);
        if (!in.open(QIODevice::ReadOnly)) {
            throw CommandError{QStringLiteral("cannot read ") + *file};
        }
        return QString::fromUtf8(in.readLine()).remove(u'\n').remove(u'\r');
    }
    std::string line;
    std::getline(std::cin, line);
    // std::getline already drops the '\n'; removing '\r' also handles input that ends lines with
    // CRLF.
    return QString::fromStdString(line).remove(u'\r');
}

// Returns JSON null when nobody is signed in, and an empty string when the user has no e-mail.
QJsonValue whoJson(const AppServices& services) {
    const std::optional<AuthUser> user = services.auth().currentUser();
    if (!user) {
        return QJsonValue::Null;
    }
    return QJsonObject{{QStringLiteral("uid"), user->uid},
                       {QStringLiteral("email"), user->email.value_or(QString())}};
}

// Signs in or up on the sign-in screen, as the app does; popping the screen lets the root view
// hand the user to the store.
void signInWith(CliContext& cli, bool createAccount) {
    requireBackend(cli);
    // The password is read before positionals(1) so that "--password-file FILE" is already taken
    // and is not rejected as an unknown option.
    const QString password = readPassword(cli);
    const QString email = cli.positionals(1).first();
    cli.root.openSignIn();
    LoginViewModel& login = *cli.root.login();
    login.setEmail(email);
    login.setPassword(password);
    std::optional<bool> signedIn;
    // The handler is connected before submitting, so a finished signal emitted during the submit
    // call is still recorded.
    QObject::connect(&login, &LoginViewModel::finished, [&](bool ok) { signedIn = ok; });
    if (!login.canSubmit()) {
        // The sign-in screen keeps its button off; here nothing would ever answer.
        throw CommandError{QStringLiteral("an e-mail address and a password are needed")};
    }
    createAccount ? login.createAccount() : login.signIn();
    // The wait ends on either outcome: finished was emitted, or the view model set an error key.
    cli.waitIdle([&] { return signedIn.has_value() || !login.errorKey().isEmpty(); });
    if (!login.errorKey().isEmpty()) {
        throw CommandError{cli.services.tr(login.errorKey())};
    }
    // Closing the screen and then waiting again gives the root view time to move the user on
    // before the user is printed.
    cli.root.closeScreen();
    cli.waitIdle();
    cli.print(whoJson(cli.services));
}

void signup(CliContext& cli) {
    signInWith(cli, true);
}

void signin(CliContext& cli) {
    signInWith(cli, false);
}

// Signs in with an OpenID provider: prints the address to open in any browser, waits for the
// browser to come back to the loopback address, then signs in at the server as the app does.
void signinIdp(CliContext& cli) {
    requireBackend(cli);
    // Both options are taken before positionals(1) for the same reason as in signInWith.
    const std::optional<QString> clientId = cli.takeOption(QStringLiteral("client-id"));
    const QString timeout =
        cli.takeOption(QStringLiteral("timeout")).value_or(QStringLiteral("600"));
    const QString wanted = cli.positionals(1).first();
    bool ok = false;
    // Text such as "abc", "0" or "-5" is a usage error; the default "600" gives a deadline of
    // 600000 ms.
    const double seconds = timeout.toDouble(&ok);
    if (!ok || seconds <= 0) {
        throw UsageError{QStringLiteral("--timeout needs a number of seconds")};
    }
    // The provider as the configuration names it (by issuer or by name), or any issuer with
    // --client-id.
    std::optional<SignInProvider> provider;
    // The loop does not stop at the first match, so the last configured provider matching by
    // issuer or name wins.
    for (const SignInProvider& configured : cli.services.config().signInProviders()) {
        if (configured.issuer == wanted || configured.name == wanted) {
            provider = configured;
        }
    }
    // --client-id keeps a configured provider's name, issuer and secret; with no match the name
    // becomes "provider" and the issuer is the argument itself.
    if (clientId) {
        provider = SignInProvider{provider ? provider->name : QStringLiteral("provider"),
                                  provider ? provider->issuer : wanted, *clientId,
                                  provider ? provider->clientSecret : QString()};
    }
    if (!provider) {
        throw CommandError{QStringLiteral("no provider ") + wanted +
                           QStringLiteral(" in signInProviders of the configuration; name its "
                                          "client id with --client-id")};
    }
    cli.root.openSignIn();
    // The opener writes the address to stderr, keeping stdout for the JSON result, and reports
    // success by returning true.
    OpenIdBrowserFlow flow(cli.scheduler, [](const QUrl& url) {
        std::fprintf(stderr, "Open this address in a browser to sign in:\n%s\n",
                     url.toString(QUrl::FullyEncoded).toUtf8().constData());
        std::fflush(stderr);
        return true;
    });
    // A separate LoginViewModel is built here rather than using the root's sign-in screen model.
    LoginViewModel login(cli.services.auth(), cli.services.database());
    login.setProviderSignIn(&flow, {*provider});
    std::optional<bool> signedIn;
    QObject::connect(&login, &LoginViewModel::finished, [&](bool done) { signedIn = done; });
    login.signInWith(provider->name);
    const QDeadlineTimer deadline(qint64(seconds * 1000));
    cli.waitIdle([&] { return signedIn.has_value() || deadline.hasExpired(); });
    // An empty signedIn means the deadline passed first, so the pending browser flow is cancelled.
    if (!signedIn) {
        login.cancel();
        throw CommandError{QStringLiteral("no answer from the browser in time")};
    }
    if (!*signedIn) {
        throw CommandError{QStringLiteral("not signed in: ") + login.lastProviderError()};
    }
    cli.root.closeScreen();
    cli.waitIdle();
    cli.print(whoJson(cli.services));
}

void signout(CliContext& cli) {
    // The flag is taken before positionals(0), which then requires no other arguments.
    const bool everywhere = cli.takeFlag(QStringLiteral("everywhere"));
    cli.positionals(0);
    // With nobody signed in, the command ends quietly and prints nothing.
    if (!cli.services.auth().currentUser()) {
        return;
    }
    // What this phone saved goes up before the user leaves it.
    cli.store.uploadBackup();
    cli.waitIdle();
    RestAuth* rest = cli.services.restClients().auth;
    if (everywhere) {
        if (!rest) {
            throw CommandError{QStringLiteral("no server to sign out of")};
        }
        // The outer optional stays empty until the callback runs; the inner one holds a Failure
        // only on error.
        std::optional<std::optional<Failure>> outcome;
        rest->signOutEverywhere([&](const std::optional<Failure>& error) { outcome = error; });
        cli.waitIdle([&] { return outcome.has_value(); });
        if (*outcome) {
            throw CommandError{QStringLiteral("not signed out everywhere: ") + (*outcome)->message};
        }
    } else {
        cli.services.auth().signOut();
        // The revocation reaches the server before the command ends.
        cli.waitIdle([rest] { return !rest || !rest->revoking(); });
    }
    // Clearing the session and rerunning the startup sequence puts the root view back in its
    // signed-out start state.
    cli.services.session().clear();
    cli.root.runStartupSequence();
}

void whoami(CliContext& cli) {
    cli.positionals(0);
    cli.print(whoJson(cli.services));
}

void deleteAccount(CliContext& cli) {
    cli.positionals(0);
    requireBackend(cli);
    const std::optional<AuthUser> user = cli.services.auth().currentUser();
    if (!user) {
        throw CommandError{QStringLiteral("nobody is signed in")};
    }
    bool removed = false;
    // User data is removed and awaited first, so it is gone before the auth user it belongs to is
    // deleted.
    AccountRecords::removeUserData(*cli.services.database(), cli.services.fileStore(), user->uid,
                                   user->email, cli.store.connections(), [&] { removed = true; });
    cli.waitIdle([&] { return removed; });
    std::optional<std::optional<Failure>> outcome;
    cli.services.auth().deleteCurrentUser(
        [&](const std::optional<Failure>& error) { outcome = error; });
    cli.waitIdle([&] { return outcome.has_value(); });
    if (*outcome) {
        throw CommandError{QStringLiteral("the account was not deleted: ") + (*outcome)->message};
    }
    cli.services.session().clear();
    cli.root.runStartupSequence();
}

void backup(CliContext& cli) {
    cli.positionals(0);
    requireBackend(cli);
    cli.store.uploadBackup();
}

// Runs the event loop for a while so watchers, restores and messages happen; the clock's fixed
// delays still pass at once.
void syncFor(CliContext& cli) {
    // Defaults to five seconds; zero is accepted and gives an already expired deadline, so the
    // loop never runs.
    const QString seconds = cli.takeOption(QStringLiteral("seconds")).value_or(QStringLiteral("5"));
    cli.positionals(0);
    bool ok = false;
    const double span = seconds.toDouble(&ok);
    if (!ok || span < 0) {
        throw UsageError{QStringLiteral("--seconds needs a number of seconds")};
    }
    const QDeadlineTimer until(qint64(span * 1000));
    while (!until.hasExpired()) {
        cli.scheduler.runUntilIdle();
        // Each pass sleeps at most 50 ms, and less near the end: with 30 ms remaining it waits
        // only 30 ms.
        waitForEvents(std::chrono::milliseconds(std::min<qint64>(50, until.remainingTime())));
    }
}

} // namespace

// Each entry pairs a command name with its usage text and its handler.
QList<CliCommand> accountCommands() {
    return {
        {QStringLiteral("signup"), QStringLiteral("signup EMAIL [--password-file FILE]"), signup},
        {QStringLiteral("signin"), QStringLiteral("signin EMAIL [--password-file FILE]"), signin},
        {QStringLiteral("signin-idp"),
         QStringLiteral("signin-idp ISSUER|NAME [--client-id ID] [--timeout SECONDS]"), signinIdp},
        {QStringLiteral("signout"), QStringLiteral("signout [--everywhere]"), signout},
        {QStringLiteral("whoami"), QStringLiteral("whoami"), whoami},
        {QStringLiteral("delete-account"), QStringLiteral("delete-account"), deleteAccount},
        {QStringLiteral("backup"), QStringLiteral("backup"), backup},
        {QStringLiteral("sync"), QStringLiteral("sync [--seconds N]"), syncFor},
    };
}
