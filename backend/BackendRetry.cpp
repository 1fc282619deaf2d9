#include "backend/BackendRetry.h"

#include <QRandomGenerator>

#include <algorithm>

std::chrono::milliseconds BackendRetry::delayAfter(int failedAttempts) {
    using namespace std::chrono_literals;
    constexpr std::chrono::milliseconds first = 500ms;
    constexpr std::chrono::milliseconds cap = 30s;
    const int doublings = std::clamp(failedAttempts - 1, 0, 10);
    const auto base = std::min<std::chrono::milliseconds>(first * (1 << doublings), cap);
    // Between half and all of the base delay.
    const auto jitter = std::chrono::milliseconds(
        QRandomGenerator::global()->bounded(qint64(base.count() / 2) + 1));
    return base / 2 + jitter;
}
