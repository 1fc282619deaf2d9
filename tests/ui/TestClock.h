#pragma once

#include "platform/VirtualScheduler.h"

#include <QObject>

// The virtual clock of the QML tests: views run their work through it, and a test moves time on.
class TestClock : public QObject {
    Q_OBJECT
public:
    static inline VirtualScheduler* scheduler = nullptr;

    // Runs every task that is due now (background work and its hand-over included).
    Q_INVOKABLE void runDue() { scheduler->runDue(); }
    Q_INVOKABLE void advance(int milliseconds) {
        scheduler->advance(std::chrono::milliseconds(milliseconds));
    }
    Q_INVOKABLE void runUntilIdle() { scheduler->runUntilIdle(); }
};
