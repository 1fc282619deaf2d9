#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kestrova::server {

// Counts who holds what, per key (a client address, a user), with a limit per key. A Slot holds
// one place until it is destroyed; slots move with what they stand for (a connection's slot
// moves from its HTTP session to the event stream that takes the socket over).
class SlotCounter : public std::enable_shared_from_this<SlotCounter> {
public:
    class Slot {
    public:
        Slot(std::shared_ptr<SlotCounter> counter, std::string key)
            : counter_(std::move(counter))
            , key_(std::move(key)) {}
        ~Slot() {
            if (counter_) {
                counter_->release(key_);
            }
        }
        Slot(Slot&& other) noexcept = default;
        Slot& operator=(Slot&&) = delete;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        std::shared_ptr<SlotCounter> counter_;
        std::string key_;
    };

    // A place for `key`, or nothing when `key` already holds `limit`.
    std::optional<Slot> tryAcquire(const std::string& key, std::size_t limit) {
        std::lock_guard lock(mutex_);
        auto& held = counts_[key];
        if (held >= limit) {
            if (held == 0) {
                counts_.erase(key);
            }
            return std::nullopt;
        }
        ++held;
        return Slot(shared_from_this(), key);
    }

    std::size_t held(const std::string& key) const {
        std::lock_guard lock(mutex_);
        const auto it = counts_.find(key);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    void release(const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto it = counts_.find(key);
        if (it != counts_.end() && --it->second == 0) {
            counts_.erase(it);
        }
    }

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> counts_;
};

} // namespace kestrova::server
