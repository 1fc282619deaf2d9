#pragma once

#include "tree/EventSink.h"

#include <cstddef>
#include <vector>

namespace kestrova::server {

// The events a stream has yet to write, oldest first. Unlike std::deque, which allocates a
// block of its own even when empty, an empty queue holds no memory: a server keeps many
// thousands of idle streams, and a backlog's memory goes back once it is written.
class ChunkQueue {
public:
    bool empty() const { return head_ == items_.size(); }
    std::size_t size() const { return items_.size() - head_; }
    const EventChunk& operator[](std::size_t i) const { return items_[head_ + i]; }
    const EventChunk& front() const { return items_[head_]; }
    void push_back(EventChunk chunk) { items_.push_back(std::move(chunk)); }
    void pop_front() {
        items_[head_].reset();
        ++head_;
        if (empty()) {
            clear();
        } else if (head_ >= 64 && head_ * 2 >= items_.size()) {
            // Written events leave the front in batches, so a long backlog stays linear.
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }
    void clear() {
        std::vector<EventChunk>().swap(items_);
        head_ = 0;
    }

private:
    std::vector<EventChunk> items_;
    std::size_t head_ = 0;
};

} // namespace kestrova::server
