#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

// Waits between attempts to reach the server: doubling from half a second up to 30 seconds,
// with jitter so that many clients do not come back at the same moment after a restart.
// The policy itself needs no Qt, so the server's load generator plays clients with it too.
namespace BackendRetry {

// The delay before the next attempt, without jitter: 0.5 s, 1 s, 2 s, … at most 30 s.
constexpr std::chrono::milliseconds baseDelay(int failedAttempts) {
    constexpr std::chrono::milliseconds first{500};
    constexpr std::chrono::milliseconds cap{30000};
    const int doublings = std::clamp(failedAttempts - 1, 0, 10);
    return std::min<std::chrono::milliseconds>(first * (1 << doublings), cap);
}

// Between half and all of the base delay; `random` (any 64-bit number) picks where.
constexpr std::chrono::milliseconds delayFor(int failedAttempts, std::uint64_t random) {
    const auto base = baseDelay(failedAttempts);
    const auto spread = static_cast<std::uint64_t>(base.count() / 2) + 1;
    return base / 2 + std::chrono::milliseconds(static_cast<std::int64_t>(random % spread));
}

// delayFor with a random number of its own.
std::chrono::milliseconds delayAfter(int failedAttempts);

} // namespace BackendRetry
