/*
 * Each failure schedules one delayed retry tagged with a fresh pause number. The retry runs only
 * if the pacer still lives and no later failure or reset has bumped that number.
 */
#include "platform/RetryPacer.h"

#include "platform/Scheduler.h"

RetryPacer::RetryPacer(Scheduler& clock, Pause pause, std::function<void()> attempt)
    : clock_(clock)
    , pause_(std::move(pause))
    , attempt_(std::move(attempt)) {}

void RetryPacer::failed() {
    // Counting first means the first failure asks for pause(1).
    ++failures_;
    waiting_ = true;
    clock_.onMainAfter(pause_(failures_),
                       [this, alive = std::weak_ptr<int>(life_), pause = ++pauses_] {
                           if (!alive.expired() && pause == pauses_) {
                               retryNow();
                           }
                       });
}

void RetryPacer::reset() {
    failures_ = 0;
    waiting_ = false;
    ++pauses_;
}

void RetryPacer::retryNow() {
    if (waiting_) {
        waiting_ = false;
        attempt_();
    }
}
