#pragma once

#include <chrono>
#include <functional>
#include <memory>

class Scheduler;

// Paces the attempts of a queue that waits for a server (the outbox, the photo uploads): after a
// failed attempt the next one follows `pause(failures)` later on `clock`, and an answer from the
// server may cut the wait short (`retryNow`). A pause that a newer failure or a reset replaced
// does nothing when it ends, and none outlives the pacer.
class RetryPacer {
public:
    using Pause = std::function<std::chrono::milliseconds(int failures)>;

    RetryPacer(Scheduler& clock, Pause pause, std::function<void()> attempt);

    // An attempt failed: the next follows after the pause.
    void failed();
    // An attempt went through: the next failure pauses briefly again.
    void succeeded() { failures_ = 0; }
    // Forgets the failures and any pause (the queue now belongs to another user).
    void reset();
    // Ends a pause now and attempts; nothing when no pause runs.
    void retryNow();

    // A pause runs: no attempt until it ends.
    bool waiting() const { return waiting_; }
    // Failed attempts since the last one that went through.
    int failures() const { return failures_; }

private:
    Scheduler& clock_;
    Pause pause_;
    std::function<void()> attempt_;
    bool waiting_ = false;
    int failures_ = 0;
    // Which pause is the current one.
    int pauses_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
