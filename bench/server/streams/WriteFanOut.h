#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace kestrova::bench {

// How far each write has fanned out: per write (by the time it was sent), how many streams had
// it and how long the slowest of them took. Not locked: its owner's lock guards it.
class WriteFanOut {
public:
    void delivered(std::int64_t sent, std::int64_t latency) {
        Write& write = writes_[sent];
        ++write.streams;
        write.slowest = std::max(write.slowest, latency);
    }
    bool reached(std::int64_t sent, int streams) const {
        const auto it = writes_.find(sent);
        return it != writes_.end() && it->second.streams >= streams;
    }
    // For each write that reached `watchers` streams: the time until the last one had it.
    std::vector<std::int64_t> timeToAll(int watchers) const {
        std::vector<std::int64_t> out;
        for (const auto& [sent, write] : writes_) {
            if (write.streams >= watchers) {
                out.push_back(write.slowest);
            }
        }
        return out;
    }
    void clear() { writes_.clear(); }

private:
    struct Write {
        int streams = 0;
        std::int64_t slowest = 0;
    };
    std::map<std::int64_t, Write> writes_;
};

} // namespace kestrova::bench
