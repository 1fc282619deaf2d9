/*
 * Implements SyncLayer with no backend. Every call does nothing and unsentWrites reports 0, while
 * uploadBackup runs its callback at once so that a caller waiting for a backup carries on.
 */
#pragma once

#include "store/SyncLayer.h"

// No backend: the app is a local shopping list.
class LocalOnlySync final : public SyncLayer {
public:
    void recordSave(MealPlan&, MealPlanSnapshot&, bool) override {}
    void identifyItems(MealPlan&, MealPlanSnapshot&) override {}
    void uploadBackup(MealPlan&, std::function<void()> written) override {
        if (written) {
            written();
        }
    }
    void watchBackupTimestamp(MealPlan&) override {}
    void watchConnections(MealPlan&, PendingRequest) override {}
    void sendListsTo(MealPlan&, const QString&) override {}
    void mergeWaitingListsOf(MealPlan&, const QString&) override {}
    void stopWatching() override {}
    qsizetype unsentWrites(const QString&) const override { return 0; }
};
