#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::bench {

// Reads the answer to an event-stream request as it arrives: the status line and header, then
// the chunked body, cut into events. Of each event it keeps what the load generator needs: the
// name and the "seq" and "t" numbers in its data (-1 where absent, as in a put of null).
class EventStreamReader {
public:
    struct Event {
        std::string name;
        std::int64_t seq = -1;
        std::int64_t t = -1;
    };

    // Appends the events completed by `bytes` to `out`. False when the answer is malformed.
    bool feed(std::string_view bytes, std::vector<Event>& out);
    // The answer's status, 0 until the status line is in.
    int status() const { return status_; }
    // True once the chunked body ended (the server closed the stream in an orderly way).
    bool ended() const { return state_ == State::Ended; }

private:
    enum class State { Header, Size, Data, DataEnd, Ended };
    bool parseHeader(std::size_t headerEnd);
    void cutEvents(std::vector<Event>& out);

    State state_ = State::Header;
    int status_ = 0;
    bool chunked_ = false;
    std::size_t chunkLeft_ = 0;
    std::string raw_;    // bytes not yet taken apart
    std::string events_; // body text not yet cut into events
};

} // namespace kestrova::bench
