#pragma once

#include "store/SyncLayer.h"
#include "sync/BackupSync.h"
#include "sync/ConnectionWatcher.h"
#include "sync/MessageSync.h"

#include <utility>

// Sync through the backend for a signed-in user: the backup of the user's lists, the change
// messages to and from connected users, and the watcher of the user's connections.
class CloudSync final : public SyncLayer {
public:
    // `wallClock` stamps the change messages; by default the scheduler's clock.
    CloudSync(Scheduler& scheduler, RealtimeDatabase& database, LocalFiles& files,
              Settings& settings, const Scheduler* wallClock = nullptr)
        : backup_(scheduler, database, files, settings)
        , messages_(scheduler, wallClock ? *wallClock : std::as_const(scheduler), database, files,
                    settings, backup_)
        , connections_(database, messages_) {}

    void scheduleBackup(MealPlanSnapshot& written) override { backup_.scheduleAfterSave(written); }
    void broadcastChanges(const MealPlanSnapshot& written) override {
        messages_.broadcastChanges(written);
    }
    void uploadBackup(const MealPlanSnapshot& state, std::function<void()> written) override {
        backup_.uploadBackup(state, std::move(written));
    }
    void watchBackupTimestamp(MealPlan& live) override { backup_.watchBackupTimestamp(live); }
    void watchConnections(MealPlan& live, PendingRequest onPendingRequest) override {
        connections_.watchConnections(live, std::move(onPendingRequest));
    }
    void sendListsTo(MealPlan& live, const QString& recipient) override {
        messages_.sendListsTo(live, recipient);
    }
    void mergeWaitingListsOf(MealPlan& live, const QString& requester) override {
        messages_.mergeWaitingListsOf(live, requester);
    }
    void stopWatching() override {
        backup_.stopWatching();
        connections_.stopWatching();
        messages_.stopWatching();
    }

    MessageSync& messages() { return messages_; }
    BackupSync& backup() { return backup_; }

private:
    BackupSync backup_;
    MessageSync messages_;
    ConnectionWatcher connections_;
};
