#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// Tells whether a background run is still the newest of its kind. A regroup or a suggestion
// filter that finishes after a newer one started is dropped, so a screen never goes back to an
// older state. The check is meant for the main thread, where results are handed over; it stays
// valid after the owner is gone (it then reports the run as stale only if a newer one began).
class LatestOnly {
public:
    // Starts a run and returns its check.
    std::function<bool()> begin() {
        auto counter = counter_;
        const quint64 run = ++*counter;
        return [counter, run] { return *counter == run; };
    }

private:
    std::shared_ptr<quint64> counter_ = std::make_shared<quint64>(0);
};
