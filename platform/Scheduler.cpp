/*
 * Derives epoch seconds and milliseconds from now(), so a virtual clock governs both.
 */
#include "platform/Scheduler.h"

qint64 Scheduler::nowMillis() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

qint64 Scheduler::nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}
