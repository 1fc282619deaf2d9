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

// Runs the virtual clock and the Qt event loop until `done` holds. The deadline only keeps a
// broken test from hanging; no assertion depends on how long anything took.
inline bool runUntil(VirtualScheduler& scheduler, const std::function<bool()>& done) {
    const QDeadlineTimer guard(20000);
    while (!done()) {
        if (guard.hasExpired()) {
            return false;
        }
        scheduler.runUntilIdle();
        if (!done()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }
    return true;
}

// Lets every pending task and event run, to catch a late or second callback.
inline void settle(VirtualScheduler& scheduler) {
    for (int i = 0; i < 20; ++i) {
        scheduler.runUntilIdle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
