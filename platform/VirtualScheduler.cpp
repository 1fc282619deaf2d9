/*
 * Keeps one ordered map keyed by (due time, posting sequence), so main and background tasks share
 * a single queue run on the calling thread. All running goes through runNextDueBy. It removes the
 * earliest task before calling it, so the task may post more.
 */
#include "platform/VirtualScheduler.h"

VirtualScheduler::VirtualScheduler(Clock::time_point start) : now_(start) {}

void VirtualScheduler::onMain(Task task) {
    post({}, std::move(task));
}

void VirtualScheduler::onMainAfter(std::chrono::milliseconds delay, Task task) {
    post(delay, std::move(task));
}

void VirtualScheduler::inBackground(Task task) {
    post({}, std::move(task));
}

void VirtualScheduler::inBackgroundAfter(std::chrono::milliseconds delay, Task task) {
    post(delay, std::move(task));
}

void VirtualScheduler::post(std::chrono::milliseconds delay, Task task) {
    queue_.emplace(std::make_pair(now_ + delay, sequence_++), std::move(task));
}

bool VirtualScheduler::runNextDueBy(Clock::time_point limit) {
    if (queue_.empty() || queue_.begin()->first.first > limit) {
        return false;
    }
    auto node = queue_.extract(queue_.begin());
    // The clock never moves backwards: with now at 10s, advancing to 15s runs a task due at 12s
    // with now set to 12s.
    now_ = std::max(now_, node.key().first);
    node.mapped()();
    return true;
}

void VirtualScheduler::runDue() {
    while (runNextDueBy(now_)) {
    }
}

void VirtualScheduler::advance(std::chrono::milliseconds span) {
    const auto target = now_ + span;
    while (runNextDueBy(target)) {
    }
    now_ = target;
}

bool VirtualScheduler::runUntilIdle(int maxTasks) {
    for (int i = 0; i < maxTasks; ++i) {
        if (!runNextDueBy(Clock::time_point::max())) {
            return true;
        }
    }
    return queue_.empty();
}
