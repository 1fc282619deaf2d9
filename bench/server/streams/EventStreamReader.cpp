/*
 * Turns the raw bytes of one event-stream answer into events in two stages: feed walks a state
 * machine over raw_ (header, chunk size line, chunk data, the chunk's closing CRLF, repeating
 * until a zero-size chunk) and appends chunk data to events_, then cutEvents splits events_ at
 * blank lines. Each stage erases only what it consumed, so a header, size line or event split
 * across calls waits for the next feed.
 */
#include "EventStreamReader.h"

#include <charconv>

namespace kestrova::bench {

namespace {

// Reads the decimal integer right after the first match of key, e.g. "seq": in {"seq":42,"t":7}
// gives 42; -1 when the key is missing or no digits follow, as from_chars leaves value untouched
// on failure.
std::int64_t numberAfter(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) {
        return -1;
    }
    std::int64_t value = -1;
    const char* begin = text.data() + at + key.size();
    std::from_chars(begin, text.data() + text.size(), value);
    return value;
}

} // namespace

bool EventStreamReader::parseHeader(std::size_t headerEnd) {
    const std::string_view header(raw_.data(), headerEnd);
    if (header.size() < 12 || header.substr(0, 5) != "HTTP/") {
        return false;
    }
    // Bytes 9 to 11 of "HTTP/1.1 200 OK" hold "200"; if they are not digits status_ stays 0 and
    // the header counts as malformed.
    std::from_chars(header.data() + 9, header.data() + 12, status_);
    chunked_ = header.find("Transfer-Encoding: chunked") != std::string_view::npos;
    return status_ != 0;
}

bool EventStreamReader::feed(std::string_view bytes, std::vector<Event>& out) {
    raw_.append(bytes);
    std::size_t pos = 0;
    while (pos < raw_.size() && state_ != State::Ended) {
        if (state_ == State::Header) {
            const std::size_t end = raw_.find("\r\n\r\n", pos);
            if (end == std::string::npos) {
                break;
            }
            if (!parseHeader(end)) {
                return false;
            }
            pos = end + 4;
            state_ = status_ == 200 && chunked_ ? State::Size : State::Ended;
        } else if (state_ == State::Size) {
            const std::size_t end = raw_.find("\r\n", pos);
            if (end == std::string::npos) {
                break;
            }
            std::size_t size = 0;
            // Chunk sizes are hexadecimal, so "1a" gives 26 bytes; size 0 marks the last chunk.
            const auto parsed = std::from_chars(raw_.data() + pos, raw_.data() + end, size, 16);
            if (parsed.ec != std::errc()) {
                return false;
            }
            pos = end + 2;
            chunkLeft_ = size;
            state_ = size == 0 ? State::Ended : State::Data;
        } else if (state_ == State::Data) {
            // Takes whatever part of the chunk has arrived, so one chunk can span several feed
            // calls.
            const std::size_t take = std::min(chunkLeft_, raw_.size() - pos);
            events_.append(raw_, pos, take);
            pos += take;
            chunkLeft_ -= take;
            if (chunkLeft_ == 0) {
                state_ = State::DataEnd;
            }
        } else { // DataEnd
            if (raw_.size() - pos < 2) {
                break;
            }
            if (raw_.compare(pos, 2, "\r\n") != 0) {
                return false;
            }
            pos += 2;
            state_ = State::Size;
        }
    }
    raw_.erase(0, pos);
    cutEvents(out);
    return true;
}

void EventStreamReader::cutEvents(std::vector<Event>& out) {
    std::size_t pos = 0;
    for (std::size_t end; (end = events_.find("\n\n", pos)) != std::string::npos; pos = end + 2) {
        const std::string_view text(events_.data() + pos, end - pos);
        Event event;
        if (text.substr(0, 7) == "event: ") {
            event.name = std::string(text.substr(7, text.find('\n') - 7));
        }
        const std::size_t data = text.find("\ndata: ");
        if (data != std::string_view::npos) {
            // The payload runs from after "data: " to the event's end, so both numbers are
            // searched in all of it.
            const std::string_view payload = text.substr(data + 7);
            event.seq = numberAfter(payload, "\"seq\":");
            event.t = numberAfter(payload, "\"t\":");
        }
        out.push_back(std::move(event));
    }
    events_.erase(0, pos);
}

} // namespace kestrova::bench
