#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrova::server {

// Runs password hashing off the network threads. The queue is bounded: argon2id costs 64 MB and
// tens of milliseconds per call, so a flood of sign-ins is refused instead of queued forever.
class HashWorker {
public:
    explicit HashWorker(std::size_t maxQueued = 64);
    ~HashWorker();
    // False when the queue is full.
    bool post(std::function<void()> task);
    void stop();

private:
    void loop();

    const std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace kestrova::server
