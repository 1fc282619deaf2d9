#pragma once

#include <chrono>

// Waits between attempts to reach the server: doubling from half a second up to 30 seconds,
// with jitter so that many clients do not come back at the same moment after a restart.
namespace BackendRetry {

std::chrono::milliseconds delayAfter(int failedAttempts);

} // namespace BackendRetry
