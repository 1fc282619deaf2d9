/*
 * Manages connections with other users from the command line. Every command goes through
 * recordsOf, which requires the root's connection records and a signed-in user. connect and
 * connections call the records asynchronously and wait on the event loop for the callback. approve
 * and decline wait up to ten seconds for the connections watcher to raise a connection request on
 * the root action sheet, then answer it and print who asked.
 */
#include "cli/SharingCommands.h"

#include "app/AppController.h"
#include "app/AppServices.h"
#include "sharing/ConnectionRecords.h"
#include "store/MealPlan.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// How long approve and decline wait for the watcher to report a request.
constexpr int requestWaitMs = 10000;

ConnectionRecords& recordsOf(const CliContext& cli) {
    // The backend check comes first, so without one the error names the backend even when nobody
    // is signed in.
    if (!cli.root.connectionRecords()) {
        throw CommandError{QStringLiteral("no backend: set backendUrl or pass --backend URL")};
    }
    if (!cli.store.uid()) {
        throw CommandError{QStringLiteral("nobody is signed in")};
    }
    return *cli.root.connectionRecords();
}

void connectTo(CliContext& cli) {
    const QString mail = cli.positionals(1).first();
    ConnectionRecords& records = recordsOf(cli);
    std::optional<QString> errorKey;
    // The callback gets an error key, empty on success; the wait ends once any key arrives, and a
    // non-empty key is translated into the error.
    records.requestConnection(mail, [&](const QString& key) { errorKey = key; });
    cli.waitIdle([&] { return errorKey.has_value(); });
    if (!errorKey->isEmpty()) {
        throw CommandError{cli.services.tr(*errorKey)};
    }
}

void listConnections(CliContext& cli) {
    cli.positionals(0);
    ConnectionRecords& records = recordsOf(cli);
    std::optional<QList<ConnectionRecords::Row>> rows;
    records.loadMyConnections([&](const QList<ConnectionRecords::Row>& loaded) { rows = loaded; });
    // The list is printed empty when there are no records (or they cannot be read).
    cli.waitIdle();
    QJsonArray out;
    for (const ConnectionRecords::Row& row : rows.value_or(QList<ConnectionRecords::Row>())) {
        out << QJsonObject{{QStringLiteral("uid"), row.uid},
                           {QStringLiteral("mail"), row.mail},
                           {QStringLiteral("status"), cli.services.tr(row.statusKey)}};
    }
    cli.print(out);
}

// Waits for the request that the connections watcher reports, as the app's action sheet does.
ActionSheetPrompt& awaitRequest(CliContext& cli) {
    // Called only for its checks; the returned records are not needed here.
    recordsOf(cli);
    ActionSheetPrompt& sheet = *cli.root.actionSheet();
    const QDeadlineTimer deadline(requestWaitMs);
    // The wait ends when a request arrives or after requestWaitMs; a sheet that waits on another
    // kind of question also ends in the error.
    cli.waitIdle([&] { return sheet.connectionWaits() || deadline.hasExpired(); });
    if (!sheet.connectionWaits() || sheet.question() != ActionSheetPrompt::ConnectionRequest) {
        throw CommandError{QStringLiteral("no connection request waits for an answer")};
    }
    return sheet;
}

// Answers on the action sheet, as a tap on its "yes" or "no" does.
void answer(CliContext& cli, bool approve) {
    cli.positionals(0);
    ActionSheetPrompt& sheet = awaitRequest(cli);
    // uid and mail are captured before answering, so the output names who asked.
    const QJsonObject asked{{QStringLiteral("uid"), sheet.connectionUid()},
                            {QStringLiteral("mail"), sheet.connectionEMail()}};
    sheet.answer(approve);
    cli.waitIdle();
    cli.print(asked);
}

void approve(CliContext& cli) {
    answer(cli, true);
}

void decline(CliContext& cli) {
    answer(cli, false);
}

void endConnection(CliContext& cli) {
    const QString uid = cli.positionals(1).first();
    // Like the other commands, the UID positional is read before recordsOf checks the backend and
    // the user.
    recordsOf(cli).endConnection(uid);
}

} // namespace

QList<CliCommand> sharingCommands() {
    return {
        {QStringLiteral("connect"), QStringLiteral("connect EMAIL"), connectTo},
        {QStringLiteral("connections"), QStringLiteral("connections"), listConnections},
        {QStringLiteral("approve"), QStringLiteral("approve"), approve},
        {QStringLiteral("decline"), QStringLiteral("decline"), decline},
        {QStringLiteral("end-connection"), QStringLiteral("end-connection UID"), endConnection},
    };
}
