#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <QThread>

// The app's scheduler: main-thread tasks go through the Qt event loop, background tasks through
// one serial worker thread of low priority, so background work never overlaps.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    void onMain(Task task) override;
    void onMainAfter(std::chrono::milliseconds delay, Task task) override;
    void inBackground(Task task) override;
    void inBackgroundAfter(std::chrono::milliseconds delay, Task task) override;
    Clock::time_point now() const override;

private:
    QObject mainContext_;
    QThread backgroundThread_;
    QObject* backgroundContext_;
};
