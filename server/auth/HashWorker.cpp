/*
 * Runs posted tasks one at a time on a single thread, drawing from two bounded queues guarded by
 * one mutex and woken through one condition variable.
 */
#include "auth/HashWorker.h"

namespace kestrova::server {

HashWorker::HashWorker(std::size_t maxSignIns, std::size_t maxSignUps)
    : maxSignIns_(maxSignIns)
    , maxSignUps_(maxSignUps) {
    // The thread starts last, once the limits it reads are set.
    thread_ = std::thread([this] { loop(); });
}

HashWorker::~HashWorker() {
    stop();
}

bool HashWorker::post(Queue queue, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        auto& tasks = queue == Queue::SignIn ? signIns_ : signUps_;
        const std::size_t limit = queue == Queue::SignIn ? maxSignIns_ : maxSignUps_;
        if (stopping_ || tasks.size() >= limit) {
            return false;
        }
        tasks.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

void HashWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void HashWorker::loop() {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock,
                       [this] { return stopping_ || !signIns_.empty() || !signUps_.empty(); });
            // Sign-ins are taken whenever any are waiting. The wait ends only when stopping is set
            // or a task is queued, so two empty queues here mean stop was called and every queued
            // task has run.
            auto& tasks = !signIns_.empty() ? signIns_ : signUps_;
            if (tasks.empty()) {
                return;
            }
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
}

} // namespace kestrova::server
