#pragma once

#include "platform/VirtualScheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// The Qt event loop that network clients and loopback peers need.
inline void ensureCoreApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "kestrova-test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Runs the Qt event loop and what is due on the virtual clock until `done` holds; `step` moves
// the clock. The real-time guard only keeps a broken test from hanging; no assertion depends on
// how long anything took.
inline bool runEventsUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    const QDeadlineTimer guard(20000);
    while (!done()) {
        if (guard.hasExpired()) {
            return false;
        }
        step();
        if (!done()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }
    return true;
}

// Virtual time stands still: a request's deadline passes only when the test moves the clock.
inline bool runUntil(VirtualScheduler& scheduler, const std::function<bool()>& done) {
    return runEventsUntil([&] { scheduler.runDue(); }, done);
}

// Delays pass at once, as on the CLI's clock: retries and reconnections happen without waiting.
inline bool runUntilWithDelays(VirtualScheduler& scheduler, const std::function<bool()>& done) {
    return runEventsUntil([&] { scheduler.runUntilIdle(); }, done);
}

// Lets every pending task and event run, to catch a late or second callback.
inline void settle(VirtualScheduler& scheduler) {
    for (int i = 0; i < 20; ++i) {
        scheduler.runDue();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
