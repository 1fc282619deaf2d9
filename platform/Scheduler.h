#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

// Carries every thread hop and delay of the app. The app posts to the Qt main thread and to one
// serial background thread; tests run a virtual clock instead, so no test waits for real time.
class Scheduler {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::system_clock;

    virtual ~Scheduler() = default;

    virtual void onMain(Task task) = 0;
    virtual void onMainAfter(std::chrono::milliseconds delay, Task task) = 0;
    // Background tasks run one at a time, in the order they were posted.
    virtual void inBackground(Task task) = 0;
    virtual void inBackgroundAfter(std::chrono::milliseconds delay, Task task) = 0;
    virtual Clock::time_point now() const = 0;

    // Whole seconds since 1970, the fraction dropped.
    qint64 nowSeconds() const;
    // Whole milliseconds since 1970.
    qint64 nowMillis() const;
};
