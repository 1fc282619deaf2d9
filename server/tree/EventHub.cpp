/*
 * Keeps stream watchers in a map keyed by the slash-joined path they watch, and turns each applied
 * write into SSE chunks for the streams at, above and below the written place. publish walks from
 * the root down to each written node to reach the ancestor streams, then uses the sorted key range
 * to reach descendants. Each key gets one shared chunk, which is handed to all of that key's live
 * sinks. Every public method takes mutex_, and the private helpers expect it to be held already.
 * Sinks are weak, so a closed stream is skipped until remove drops it.
 */
#include "tree/EventHub.h"

#include <algorithm>

namespace kestrova::server {

std::uint64_t EventHub::add(const Path& path, std::string uid, std::weak_ptr<EventSink> sink) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so 0 never names a registered watcher.
    const std::uint64_t id = nextId_++;
    byPath_[joinPath(path)].push_back({id, path, std::move(uid), std::move(sink)});
    return id;
}

// The path is needed to find the list, so an id registered under another path is left alone. Lists
// left empty are erased.
void EventHub::remove(std::uint64_t id, const Path& path) {
    std::lock_guard lock(mutex_);
    const auto it = byPath_.find(joinPath(path));
    if (it == byPath_.end()) {
        return;
    }
    auto& list = it->second;
    list.erase(
        std::remove_if(list.begin(), list.end(), [id](const Watcher& w) { return w.id == id; }),
        list.end());
    if (list.empty()) {
        byPath_.erase(it);
    }
}

void EventHub::sendTo(const std::string& key, const EventChunk& chunk) const {
    const auto it = byPath_.find(key);
    if (it == byPath_.end()) {
        return;
    }
    for (const auto& watcher : it->second) {
        // sendEvent runs with mutex_ held, so a sink must not call back into the hub from it.
        if (auto sink = watcher.sink.lock()) {
            sink->sendEvent(chunk);
        }
    }
}

template <typename Fn> void EventHub::forEachStrictlyBelow(const Path& path, Fn&& fn) const {
    const std::string key = joinPath(path);
    auto it = key.empty() ? byPath_.begin() : byPath_.lower_bound(key + "/");
    // Keys never hold "/", so the descendants of "a" are exactly the keys in ["a/", "a0").
    const auto end = key.empty() ? byPath_.end() : byPath_.lower_bound(key + "0");
    for (; it != end; ++it) {
        // The root key "" comes up when iterating every entry; neither it nor the node's own key
        // is strictly below. All watchers of one key share its path, so the first watcher's path
        // stands for the whole list.
        if (it->first.empty() || it->first == key || it->second.empty()) {
            continue;
        }
        fn(it->first, it->second.front().path);
    }
}

void EventHub::publishSet(const PathSet& set) {
    const std::string dumped = set.value.dump();
    // Streams at the written node and above it see the change at its relative path.
    Path ancestor;
    // Depth 0 is the root and the last pass is the written node itself. For a set at a/b, a stream
    // on "a" gets put "/b" with the whole value, and a stream on "a/b" gets put "/".
    for (std::size_t depth = 0; depth <= set.path.size(); ++depth) {
        if (depth > 0) {
            ancestor.push_back(set.path[depth - 1]);
        }
        const std::string key = joinPath(ancestor);
        if (byPath_.count(key) != 0) {
            sendTo(key, std::make_shared<const std::string>(
                            eventChunk("put", relativePathText(ancestor, set.path), dumped)));
        }
    }
    // Streams below it see their own node's new value.
    forEachStrictlyBelow(set.path, [&](const std::string& key, const Path& watched) {
        // Under a set at a/b, a stream on a/b/c gets the value's "c" child. It gets null when the
        // new value lacks that child, so a deleted subtree reads as null.
        const Json below = subValue(set.value, watched, set.path.size());
        sendTo(key, std::make_shared<const std::string>(eventChunk("put", "/", below.dump())));
    });
}

void EventHub::publishPatch(const TreeWrite& write) {
    const std::string dumped = write.patchData.dump();
    Path ancestor;
    for (std::size_t depth = 0; depth <= write.target.size(); ++depth) {
        if (depth > 0) {
            ancestor.push_back(write.target[depth - 1]);
        }
        const std::string key = joinPath(ancestor);
        if (byPath_.count(key) != 0) {
            sendTo(key, std::make_shared<const std::string>(
                            eventChunk("patch", relativePathText(ancestor, write.target), dumped)));
        }
    }
    for (const auto& set : write.sets) {
        // Streams between the patched node and a key of several segments.
        Path between = write.target;
        // Covers the keys strictly between the target and the set's path. A patch at a with a set
        // at a/b/c gives a stream on a/b a put "/c".
        for (std::size_t depth = write.target.size() + 1; depth < set.path.size(); ++depth) {
            between.push_back(set.path[depth - 1]);
            const std::string key = joinPath(between);
            if (byPath_.count(key) != 0) {
                sendTo(key, std::make_shared<const std::string>(eventChunk(
                                "put", relativePathText(between, set.path), set.value.dump())));
            }
        }
        // Streams at or below the patched key.
        const std::string exactKey = joinPath(set.path);
        if (byPath_.count(exactKey) != 0) {
            sendTo(exactKey,
                   std::make_shared<const std::string>(eventChunk("put", "/", set.value.dump())));
        }
        forEachStrictlyBelow(set.path, [&](const std::string& key, const Path& watched) {
            const Json below = subValue(set.value, watched, set.path.size());
            sendTo(key, std::make_shared<const std::string>(eventChunk("put", "/", below.dump())));
        });
    }
}

void EventHub::publish(const TreeWrite& write) {
    std::lock_guard lock(mutex_);
    // Without watchers, nothing is serialized at all.
    if (byPath_.empty()) {
        return;
    }
    if (write.kind == WriteKind::Patch) {
        publishPatch(write);
    } else {
        for (const auto& set : write.sets) {
            publishSet(set);
        }
    }
}

std::vector<EventHub::Watcher> EventHub::watchersAtOrBelow(const Path& path) const {
    std::lock_guard lock(mutex_);
    std::vector<Watcher> out;
    const std::string key = joinPath(path);
    if (const auto it = byPath_.find(key); it != byPath_.end()) {
        out.insert(out.end(), it->second.begin(), it->second.end());
    }
    forEachStrictlyBelow(path, [&](const std::string& below, const Path&) {
        const auto& list = byPath_.at(below);
        out.insert(out.end(), list.begin(), list.end());
    });
    return out;
}

std::vector<EventHub::Watcher> EventHub::watchersOf(const std::string& uid) const {
    std::lock_guard lock(mutex_);
    std::vector<Watcher> out;
    for (const auto& [key, list] : byPath_) {
        for (const auto& watcher : list) {
            if (watcher.uid == uid) {
                out.push_back(watcher);
            }
        }
    }
    return out;
}

std::vector<EventHub::Watcher> EventHub::all() const {
    std::lock_guard lock(mutex_);
    std::vector<Watcher> out;
    for (const auto& [key, list] : byPath_) {
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

std::size_t EventHub::size() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [key, list] : byPath_) {
        n += list.size();
    }
    return n;
}

} // namespace kestrova::server
