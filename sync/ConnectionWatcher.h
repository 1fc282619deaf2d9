#pragma once

#include "platform/RealtimeDatabase.h"
#include "store/SyncLayer.h"

#include <QPointer>

class MealPlan;
class MessageSync;

// Keeps the store's `connections` and `connectionMailMapping` current from the signed-in user's
// records under "connections"/uid, reports an incoming request, and starts the message watcher
// once there is anyone to exchange lists with.
class ConnectionWatcher {
public:
    ConnectionWatcher(RealtimeDatabase& database, MessageSync& messages);
    ~ConnectionWatcher() { stopWatching(); }

    void watchConnections(MealPlan& live, SyncLayer::PendingRequest onPendingRequest);
    // The user signed out or changed: the old user's records are no longer watched.
    void stopWatching();

private:
    void onConnectionsChanged(const QString& uid, const DatabaseSnapshot& snapshot);

    RealtimeDatabase& database_;
    MessageSync& messages_;
    QPointer<MealPlan> live_;
    SyncLayer::PendingRequest onPendingRequest_;
    QString watchedPath_;
};
