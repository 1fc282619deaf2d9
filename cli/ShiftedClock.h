#pragma once

#include "platform/Scheduler.h"

// Another scheduler whose clock reads `offset` later (or earlier): what a phone whose clock is
// set wrong reads. The CLI takes the offset from KESTROVA_CLOCK_OFFSET_MS so that tests can run
// phones with clocks that disagree; tasks run as the inner scheduler runs them.
class ShiftedClock final : public Scheduler {
public:
    ShiftedClock(Scheduler& inner, std::chrono::milliseconds offset)
        : inner_(inner)
        , offset_(offset) {}

    void onMain(Task task) override { inner_.onMain(std::move(task)); }
    void onMainAfter(std::chrono::milliseconds delay, Task task) override {
        inner_.onMainAfter(delay, std::move(task));
    }
    void inBackground(Task task) override { inner_.inBackground(std::move(task)); }
    void inBackgroundAfter(std::chrono::milliseconds delay, Task task) override {
        inner_.inBackgroundAfter(delay, std::move(task));
    }
    Clock::time_point now() const override { return inner_.now() + offset_; }

private:
    Scheduler& inner_;
    std::chrono::milliseconds offset_;
};
