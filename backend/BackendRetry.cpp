/*
 * Supplies a process-wide random number that turns the fixed backoff policy into a jittered delay.
 */
#include "backend/BackendRetry.h"

#include <QRandomGenerator>

std::chrono::milliseconds BackendRetry::delayAfter(int failedAttempts) {
    return delayFor(failedAttempts, QRandomGenerator::global()->generate64());
}
