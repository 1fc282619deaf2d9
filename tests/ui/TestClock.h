#pragma once

#include "platform/VirtualScheduler.h"
#include "store/MealPlan.h"

#include <QObject>

// The virtual clock of the QML tests: views run their work through it, and a test moves time on.
class TestClock : public QObject {
    Q_OBJECT
public:
    static inline VirtualScheduler* scheduler = nullptr;

    // Runs every task that is due now (background work and its hand-over included).
    Q_INVOKABLE void runDue() { scheduler->runDue(); }
    Q_INVOKABLE void advance(int milliseconds) {
        scheduler->advance(std::chrono::milliseconds(milliseconds));
    }
    Q_INVOKABLE void runUntilIdle() { scheduler->runUntilIdle(); }

    // Loads the local files again and hands them over, as applied change messages do, so a test
    // can put a further state on the undo stack.
    Q_INVOKABLE void reloadStore(MealPlan* store) {
        store->loadLocalData(
            [store](const MealPlanSnapshot& loaded) { store->takeOverLists(loaded); });
        scheduler->runDue();
    }
};
