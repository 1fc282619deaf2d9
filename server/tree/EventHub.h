#pragma once

#include "tree/EventSink.h"
#include "tree/TreeWrite.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kestrova::server {

// Who watches which node. Publishing turns an applied write into the events of every stream at,
// above or below the written place; one payload is shared by all streams on the same node.
class EventHub {
public:
    struct Watcher {
        std::uint64_t id = 0;
        Path path;
        std::string uid; // empty for a stream without a signed-in user
        std::weak_ptr<EventSink> sink;
    };

    std::uint64_t add(const Path& path, std::string uid, std::weak_ptr<EventSink> sink);
    void remove(std::uint64_t id, const Path& path);

    // Called by the commit queue after the write was applied to the tree, in apply order.
    void publish(const TreeWrite& write);

    std::vector<Watcher> watchersAtOrBelow(const Path& path) const;
    std::vector<Watcher> watchersOf(const std::string& uid) const;
    std::vector<Watcher> all() const;
    std::size_t size() const;

private:
    void sendTo(const std::string& key, const EventChunk& chunk) const;
    void publishSet(const PathSet& set);
    void publishPatch(const TreeWrite& write);
    template <typename Fn> void forEachStrictlyBelow(const Path& path, Fn&& fn) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Watcher>> byPath_; // key: path joined by "/"
    std::uint64_t nextId_ = 1;
};

} // namespace kestrova::server
