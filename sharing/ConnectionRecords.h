#pragma once

#include "store/ConnectionStatus.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class MealPlan;
class RealtimeDatabase;

// The signed-in user's connection records under "connections": a request by e-mail, the two
// answers to a request, the joining of circles on approval, the list of records, and ending a
// connection. Each pair of users has two records, one under each user; records are never removed
// here, only their "status" changes. Writes are fire-and-forget.
class ConnectionRecords {
public:
    // A record as the connections screen lists it: the other user, the e-mail, its status (none
    // for a text this app does not know), the localization keys of the status (its text) and of
    // its row action (empty when the row has none).
    struct Row {
        QString uid;
        QString mail;
        std::optional<ConnectionStatus> status;
        QString statusKey;
        QString actionKey;
    };
    // The localization key of the request's error; empty when the request was written.
    using RequestDone = std::function<void(const QString& errorKey)>;
    using RowsLoaded = std::function<void(const QList<Row>& rows)>;

    ConnectionRecords(RealtimeDatabase& database, MealPlan& store);

    // Finds the user with the typed e-mail in the user buckets (compared as the server compares
    // addresses), writes the pair (requested, pending) and sends this user's lists along. A user
    // already connected is not asked again.
    void requestConnection(const QString& typedMail, RequestDone done);
    // The answers to `requester`'s request.
    void approveConnectionRequest(const QString& requester, const QString& requesterMail);
    void declineConnectionRequest(const QString& requester);
    // Joins the circles of this user and of the newly approved `requester`, so that everyone in
    // both ends up connected pairwise.
    void mergeConnectionGroups(const QString& requester, const QString& requesterMail);
    // Reads the records once; `done` runs only when they could be read.
    void loadMyConnections(RowsLoaded done);
    // Both records of the pair become "disapproved", whatever they held.
    void endConnection(const QString& other);

private:
    void setStatus(const QString& owner, const QString& other, ConnectionStatus status);

    RealtimeDatabase& database_;
    MealPlan& store_;
};
