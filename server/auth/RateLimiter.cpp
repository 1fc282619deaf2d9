/*
 * Keeps, under one mutex that every public method locks, a count per key and the time its window
 * opened. A window is fixed, not sliding: it opens at the first counted event and ends window_
 * later, after which the key starts over.
 */
#include "auth/RateLimiter.h"

namespace kestrova::server {

namespace {
// Past this many tracked keys, windows that ended are dropped, so a flood of distinct
// addresses cannot grow the table without bound.
constexpr std::size_t pruneThreshold = 100000;
} // namespace

bool RateLimiter::isBlocked(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(key);
    if (it == windows_.end()) {
        return false;
    }
    if (now - it->second.start >= window_) {
        windows_.erase(it);
        return false;
    }
    return it->second.failures >= maxFailures_;
}

void RateLimiter::recordFailure(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (windows_.size() >= pruneThreshold) {
        prune(now);
    }
    auto& window = windows_[key];
    // windows_[key] inserts a zero-count entry for a new key, which this condition restarts at
    // now. With a limit of 3 and a 60 s window, failures at 0, 10 and 20 s block the key until 60
    // s.
    if (window.failures == 0 || now - window.start >= window_) {
        window = Window{now, 0};
    }
    ++window.failures;
}

bool RateLimiter::tryAcquire(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (windows_.size() >= pruneThreshold) {
        prune(now);
    }
    auto& window = windows_[key];
    if (window.failures == 0 || now - window.start >= window_) {
        window = Window{now, 0};
    }
    if (window.failures >= maxFailures_) {
        return false;
    }
    ++window.failures;
    return true;
}

void RateLimiter::release(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(key);
    // At zero the entry is removed, so a key whose attempts all succeed leaves nothing behind.
    if (it != windows_.end() && it->second.failures > 0 && --it->second.failures == 0) {
        windows_.erase(it);
    }
}

void RateLimiter::reset(const std::string& key) {
    std::lock_guard lock(mutex_);
    windows_.erase(key);
}

void RateLimiter::prune(Clock::time_point now) {
    for (auto it = windows_.begin(); it != windows_.end();) {
        // This scans every entry, which is why it runs only at the threshold; windows still open
        // are kept.
        it = (now - it->second.start >= window_) ? windows_.erase(it) : std::next(it);
    }
}

} // namespace kestrova::server
