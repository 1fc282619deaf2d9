/*
 * Tests VirtualScheduler, whose clock moves only when told to. runDue runs what is due now,
 * including tasks posted while it runs, advance moves time forward and runs what becomes due, and
 * runUntilIdle jumps the clock to each pending task in turn.
 */
#include "platform/VirtualScheduler.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(VirtualScheduler, RunsTasksInDueOrderAndPostingOrder) {
    VirtualScheduler clock;
    std::vector<int> ran;
    clock.onMainAfter(2000ms, [&] { ran.push_back(3); });
    clock.inBackground([&] { ran.push_back(1); });
    clock.onMain([&] {
        ran.push_back(2);
        clock.onMain([&] { ran.push_back(22); }); // posted for now, runs in the same pass
    });
    clock.runDue();
    // Background and main tasks due now run in posting order; the delayed task waits.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 22}));
    clock.advance(1999ms);
    EXPECT_EQ(ran.size(), 3u);
    clock.advance(1ms);
    EXPECT_EQ(ran.back(), 3);
}

TEST(VirtualScheduler, TimeMovesToEachTaskAndRunUntilIdleJumps) {
    VirtualScheduler clock;
    const auto start = clock.now();
    Scheduler::Clock::time_point seen;
    clock.inBackgroundAfter(180000ms, [&] { seen = clock.now(); });
    EXPECT_TRUE(clock.runUntilIdle());
    // The clock stood at the task's due time while it ran.
    EXPECT_EQ(seen - start, 180000ms);
    EXPECT_FALSE(clock.hasPendingTasks());
}
