#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace kestrova::bench {

using Clock = std::chrono::steady_clock;

// The steady clock in ns. It is CLOCK_MONOTONIC, the same in every process of the machine, so a
// time written into a value by one process is compared with the time another one received it.
inline std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

inline double msBetween(std::int64_t from, std::int64_t to) {
    return static_cast<double>(to - from) / 1e6;
}

// The p-th percentile (0..1) of durations in ns, in ms; -1 for none.
inline double percentileMs(std::vector<std::int64_t> ns, double p) {
    if (ns.empty()) {
        return -1;
    }
    std::sort(ns.begin(), ns.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(ns.size() - 1) + 0.5);
    return static_cast<double>(ns[index]) / 1e6;
}

template <typename Pred> bool waitUntil(Pred pred, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace kestrova::bench
