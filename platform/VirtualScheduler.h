#pragma once

#include "platform/Scheduler.h"

#include <map>
#include <utility>

// A deterministic clock for tests and for the CLI: every task, main or background, runs on the
// calling thread when the virtual time reaches it, in the order of (due time, posting order).
class VirtualScheduler final : public Scheduler {
public:
    explicit VirtualScheduler(Clock::time_point start = Clock::time_point{
                                  std::chrono::seconds{1'700'000'000}});

    void onMain(Task task) override;
    void onMainAfter(std::chrono::milliseconds delay, Task task) override;
    void inBackground(Task task) override;
    void inBackgroundAfter(std::chrono::milliseconds delay, Task task) override;
    Clock::time_point now() const override { return now_; }

    // Runs every task that is due now, including tasks those tasks post for now.
    void runDue();
    // Moves the clock forward by `span`, running each task at its due time.
    void advance(std::chrono::milliseconds span);
    // Runs tasks, jumping the clock to each next due time, until none is left.
    // Returns false when `maxTasks` ran out first (a task that keeps rescheduling itself).
    bool runUntilIdle(int maxTasks = 100000);
    bool hasPendingTasks() const { return !queue_.empty(); }

private:
    void post(std::chrono::milliseconds delay, Task task);
    bool runNextDueBy(Clock::time_point limit);

    Clock::time_point now_;
    quint64 sequence_ = 0;
    std::map<std::pair<Clock::time_point, quint64>, Task> queue_;
};
