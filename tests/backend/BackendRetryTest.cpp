#include "backend/BackendRetry.h"
#include "platform/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace std::chrono_literals;

TEST(BackendRetry, DelaysDoubleUpToTheCapAndStayWithinHalfToAllOfTheirBase) {
    struct Case {
        int failedAttempts;
        std::chrono::milliseconds base;
    };
    const Case cases[] = {{0, 500ms}, {1, 500ms}, {2, 1s}, {3, 2s}, {6, 16s}, {7, 30s}, {50, 30s}};
    for (const Case& c : cases) {
        EXPECT_EQ(BackendRetry::baseDelay(c.failedAttempts), c.base) << c.failedAttempts;
        EXPECT_EQ(BackendRetry::delayFor(c.failedAttempts, 0), c.base / 2) << c.failedAttempts;
        const auto spread = static_cast<std::uint64_t>(c.base.count() / 2);
        EXPECT_EQ(BackendRetry::delayFor(c.failedAttempts, spread), c.base) << c.failedAttempts;
        EXPECT_EQ(BackendRetry::delayFor(c.failedAttempts, spread + 1), c.base / 2)
            << c.failedAttempts;
        for (int i = 0; i < 200; ++i) {
            const auto delay = BackendRetry::delayAfter(c.failedAttempts);
            EXPECT_GE(delay, c.base / 2) << c.failedAttempts;
            EXPECT_LE(delay, c.base) << c.failedAttempts;
        }
    }
}

// Ten thousand phones lose their event streams when the server dies and retry as the database
// client does (the stream's end counts as the first failure, each refused attempt as one more).
// After the server is back, their returns spread over the jitter of the delay they were in,
// instead of arriving together, and nobody waits longer than the longest delay.
TEST(BackendRetry, ClientsReturningAfterAnOutageSpreadOverTheJitter) {
    struct Case {
        std::chrono::milliseconds outage;
        double maxShareIn100ms; // of all clients, in the busiest 100 ms after the restart
    };
    // Without jitter every client would come back within the same 100 ms.
    const Case cases[] = {{2s, 0.2}, {10s, 0.06}, {60s, 0.02}, {300s, 0.02}};
    constexpr int clients = 10000;
    for (const Case& c : cases) {
        VirtualScheduler clock;
        const auto died = clock.now();
        const auto restarted = died + c.outage;
        std::vector<int> failures(clients, 1);
        std::vector<Scheduler::Clock::time_point> back(clients);
        std::function<void(int)> attempt = [&](int i) {
            if (clock.now() >= restarted) {
                back[static_cast<std::size_t>(i)] = clock.now();
                return;
            }
            const int failed = ++failures[static_cast<std::size_t>(i)];
            clock.onMainAfter(BackendRetry::delayAfter(failed), [&attempt, i] { attempt(i); });
        };
        for (int i = 0; i < clients; ++i) {
            clock.onMainAfter(BackendRetry::delayAfter(1), [&attempt, i] { attempt(i); });
        }
        ASSERT_TRUE(clock.runUntilIdle(clients * 40));

        std::map<long long, int> per100ms;
        std::chrono::milliseconds latest{0};
        for (const auto& when : back) {
            const auto after =
                std::chrono::duration_cast<std::chrono::milliseconds>(when - restarted);
            ASSERT_GE(after.count(), 0);
            latest = std::max(latest, after);
            ++per100ms[after.count() / 100];
        }
        int busiest = 0;
        for (const auto& [bucket, count] : per100ms) {
            busiest = std::max(busiest, count);
        }
        EXPECT_LE(busiest, static_cast<int>(c.maxShareIn100ms * clients))
            << "outage " << c.outage.count() << " ms";
        EXPECT_LE(latest, BackendRetry::baseDelay(100)) << "outage " << c.outage.count() << " ms";
        // Spread, not a queue: the returns fill several buckets.
        EXPECT_GE(per100ms.size(), 5u) << "outage " << c.outage.count() << " ms";
    }
}
