#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kestrova::server {

// Counts attempts or failures per key in a fixed window; a key at its limit is refused until its
// window ends. The clock is passed in, so tests decide what time it is.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(int maxFailures, std::chrono::milliseconds window)
        : maxFailures_(maxFailures)
        , window_(window) {}

    bool isBlocked(const std::string& key, Clock::time_point now);
    void recordFailure(const std::string& key, Clock::time_point now);
    // Counts an attempt as it starts, in one step with the check, so attempts running at the
    // same time cannot all pass a window that only counts finished ones. False (and nothing
    // counted) when the key is at its limit.
    bool tryAcquire(const std::string& key, Clock::time_point now);
    // Takes back one counted attempt (one that succeeded, or never ran).
    void release(const std::string& key);
    void reset(const std::string& key);

private:
    struct Window {
        Clock::time_point start;
        int failures = 0;
    };
    void prune(Clock::time_point now);

    const int maxFailures_;
    const std::chrono::milliseconds window_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

} // namespace kestrova::server
