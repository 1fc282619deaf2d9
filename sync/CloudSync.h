#pragma once

#include "store/SyncLayer.h"
#include "sync/BackupSync.h"

// Sync through the backend for a signed-in user: the backup of the user's lists. Change messages
// and connections are not sent or watched yet.
class CloudSync final : public SyncLayer {
public:
    CloudSync(Scheduler& scheduler, RealtimeDatabase& database, LocalFiles& files,
              Settings& settings)
        : backup_(scheduler, database, files, settings) {}

    void scheduleBackup(MealPlanSnapshot& written) override { backup_.scheduleAfterSave(written); }
    void broadcastChanges(const MealPlanSnapshot&) override {}
    void uploadBackup(const MealPlanSnapshot& state, std::function<void()> written) override {
        backup_.uploadBackup(state, std::move(written));
    }
    void watchBackupTimestamp(MealPlan& live) override { backup_.watchBackupTimestamp(live); }
    void watchConnections(MealPlan&, PendingRequest) override {}
    void stopWatching() override { backup_.stopWatching(); }

private:
    BackupSync backup_;
};
