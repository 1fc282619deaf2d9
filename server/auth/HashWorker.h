#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrova::server {

// Runs password hashing off the network threads. The queues are bounded: argon2id costs 64 MB and
// tens of milliseconds per call, so a flood is refused instead of queued forever. Sign-ins have a
// queue of their own that is always served first: sign-ups of strangers never keep a user from
// signing in.
class HashWorker {
public:
    enum class Queue { SignIn, SignUp };

    explicit HashWorker(std::size_t maxSignIns = 64, std::size_t maxSignUps = 16);
    ~HashWorker();
    // False when that queue is full.
    bool post(Queue queue, std::function<void()> task);
    // Runs every task already queued, then ends the thread. Later posts fail.
    void stop();

private:
    void loop();

    const std::size_t maxSignIns_;
    const std::size_t maxSignUps_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> signIns_;
    std::deque<std::function<void()>> signUps_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace kestrova::server
