#pragma once

#include "http/SlotCounter.h"

#include <atomic>
#include <memory>
#include <optional>

namespace kestrova::server {

// Holds one place in the connection count, and one among its client address's connections, for
// as long as a connection lives; moves from the HTTP session to the event stream that takes its
// socket over.
class ConnectionSlot {
public:
    ConnectionSlot(std::shared_ptr<std::atomic<std::size_t>> count,
                   std::optional<SlotCounter::Slot> perAddress)
        : count_(std::move(count))
        , perAddress_(std::move(perAddress)) {
        ++*count_;
    }
    ~ConnectionSlot() {
        if (count_) {
            --*count_;
        }
    }
    ConnectionSlot(ConnectionSlot&& other) noexcept = default;
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
    std::shared_ptr<std::atomic<std::size_t>> count_;
    std::optional<SlotCounter::Slot> perAddress_; // none for a trusted proxy
};

} // namespace kestrova::server
