#pragma once

#include <atomic>
#include <memory>

namespace kestrova::server {

// Holds one place in the connection count for as long as a connection lives; moves from the
// HTTP session to the event stream that takes its socket over.
class ConnectionSlot {
public:
    explicit ConnectionSlot(std::shared_ptr<std::atomic<std::size_t>> count)
        : count_(std::move(count)) {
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
};

} // namespace kestrova::server
