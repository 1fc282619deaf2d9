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
    using Counts = std::unordered_map<std::string, std::size_t>;

public:
    class Slot {
    public:
        // `entry` is the key's place in the counter; it stays put while the key is held.
        Slot(std::shared_ptr<SlotCounter> counter, Counts::value_type* entry)
            : counter_(std::move(counter))
            , entry_(entry) {}
        ~Slot() {
            if (counter_) {
                counter_->release(entry_);
            }
        }
        Slot(Slot&& other) noexcept = default;
        Slot& operator=(Slot&&) = delete;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        std::shared_ptr<SlotCounter> counter_;
        Counts::value_type* entry_;
    };

    // A place for `key`, or nothing when `key` already holds `limit`.
    std::optional<Slot> tryAcquire(const std::string& key, std::size_t limit) {
        std::lock_guard lock(mutex_);
        auto& entry = *counts_.try_emplace(key, 0).first;
        if (entry.second >= limit) {
            if (entry.second == 0) {
                counts_.erase(key);
            }
            return std::nullopt;
        }
        ++entry.second;
        return Slot(shared_from_this(), &entry);
    }

    std::size_t held(const std::string& key) const {
        std::lock_guard lock(mutex_);
        const auto it = counts_.find(key);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    void release(Counts::value_type* entry) {
        std::lock_guard lock(mutex_);
        if (--entry->second == 0) {
            counts_.erase(counts_.find(entry->first));
        }
    }

    mutable std::mutex mutex_;
    // Elements of an unordered_map keep their place when it grows, so slots point into it.
    Counts counts_;
};

} // namespace kestrova::server
