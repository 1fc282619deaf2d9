#pragma once

#include "store/SyncLayer.h"

// No backend: the app is a local shopping list.
class LocalOnlySync final : public SyncLayer {
public:
    void scheduleBackup(MealPlanSnapshot&) override {}
    void broadcastChanges(const MealPlanSnapshot&) override {}
    void uploadBackup(const MealPlanSnapshot&, std::function<void()> written) override {
        if (written) {
            written();
        }
    }
    void watchBackupTimestamp(MealPlan&) override {}
    void watchConnections(MealPlan&, PendingRequest) override {}
    void sendListsTo(MealPlan&, const QString&) override {}
    void mergeWaitingListsOf(MealPlan&, const QString&) override {}
    void stopWatching() override {}
};
