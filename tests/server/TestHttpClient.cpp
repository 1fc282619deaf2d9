/*
 * Speaks HTTP to the test server over plain loopback TCP sockets, parsing responses by hand so
 * tests can see status, lower-cased headers and raw bodies. RawConnection owns one socket plus a
 * pending_ buffer for bytes read past the end of a response; readResponse fills it and both
 * receive and the next readResponse drain it first. HttpClient opens a fresh RawConnection per
 * call and sends "Connection: close", so each result is read on its own connection.
 * EventStreamClient keeps its connection open, reads the response head in its constructor, then
 * de-chunks later bytes into event text and splits events at blank lines. Waits run against one
 * steady-clock deadline through remainingMs, so repeated polls share a single timeout instead of
 * each getting a fresh one.
 */
#include "TestHttpClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrova::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0 once the deadline has passed, because poll treats a negative timeout as "wait
// forever"; 0 makes the last poll return at once.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Each byte goes through unsigned char first, since std::tolower is undefined for negative char
// values other than EOF.
std::string lower(std::string s) {
    for (auto& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Parses "HTTP/1.1 200 OK\r\nName: value\r\n..." up to the blank line.
void parseHead(const std::string& head, HttpResult& result) {
    // The status is the three characters after the first space: "HTTP/1.1 404 Not Found" gives
    // 404.
    const auto firstSpace = head.find(' ');
    result.status = std::stoi(head.substr(firstSpace + 1, 3));
    // Skips the status line; each later line is split at its first colon, lines without one are
    // ignored, and a repeated name keeps only its last value.
    std::size_t pos = head.find("\r\n") + 2;
    while (pos < head.size()) {
        const auto end = head.find("\r\n", pos);
        const std::string line = head.substr(pos, end - pos);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            // Only leading spaces are trimmed, so "Name:  v " stores "v ".
            while (!value.empty() && value.front() == ' ') {
                value.erase(value.begin());
            }
            result.headers[lower(line.substr(0, colon))] = value;
        }
        // Callers pass the head including the last header's CRLF, so the loop normally ends
        // through pos reaching the end.
        if (end == std::string::npos) {
            break;
        }
        pos = end + 2;
    }
}

// Takes whole chunks from `raw` into `out`; returns true at the last chunk.
bool dechunk(std::string& raw, std::string& out) {
    // Example: raw "5\r\nhello\r\n0\r\n\r\n" appends "hello" and erases the first 10 bytes, then
    // the zero-size line returns true once its 5 bytes are there. An incomplete chunk leaves raw
    // untouched, so the caller can read more and call again with the same buffers.
    while (true) {
        const auto lineEnd = raw.find("\r\n");
        if (lineEnd == std::string::npos) {
            return false;
        }
        const std::size_t size = std::stoul(raw.substr(0, lineEnd), nullptr, 16);
        if (size == 0) {
            return raw.size() >= lineEnd + 4;
        }
        if (raw.size() < lineEnd + 2 + size + 2) {
            return false;
        }
        out += raw.substr(lineEnd + 2, size);
        raw.erase(0, lineEnd + 2 + size + 2);
    }
}

} // namespace

// Expects a body shaped {"error":{"message":...}}; any other body, including one that is not JSON
// (json() parses without throwing), gives an empty string.
std::string HttpResult::errorMessage() const {
    const Json j = json();
    if (j.is_object() && j.contains("error") && j["error"].contains("message")) {
        return j["error"]["message"].get<std::string>();
    }
    return {};
}

RawConnection::RawConnection(unsigned short port, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to `from` before connect fixes the source address; the socket is closed before each
    // throw because the destructor does not run when a constructor throws.
    if (fd_ >= 0 && !from.empty()) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd_);
            throw std::runtime_error("cannot connect from " + from);
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw std::runtime_error("cannot connect to the server");
    }
    // Disables Nagle so small pieces, such as a header sent apart from its body, reach the server
    // at once.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Loops because send may take fewer bytes than offered; MSG_NOSIGNAL turns a write to a closed
// peer into an error return instead of a SIGPIPE that would end the test process.
bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string RawConnection::receive(std::chrono::milliseconds timeout) {
    // Bytes left over by readResponse are handed out before the socket is polled, so they are not
    // lost.
    if (!pending_.empty()) {
        return std::exchange(pending_, {});
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
        return {};
    }
    char buffer[65536];
    // One recv: the result is whatever had arrived, possibly part of a message; a peer close and a
    // timeout both give an empty string.
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Reads and throws away incoming data until recv reports close or error; false means the
// connection was still open at the deadline.
bool RawConnection::closedByPeer(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return true;
        }
    }
}

HttpResult RawConnection::readResponse(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Starts from bytes a previous response left over, then appends reads until the head's blank
    // line appears; if reading stops first, status stays 0.
    std::string data = std::exchange(pending_, {});
    HttpResult result;
    auto readMore = [&]() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) {
            return false;
        }
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore()) {
            return result;
        }
    }
    parseHead(data.substr(0, headEnd + 2), result);
    std::string rest = data.substr(headEnd + 4);
    // An interim 100 Continue: its trailing bytes are saved and the final response is read by a
    // recursive call with a fresh full timeout.
    if (result.status == 100) {
        pending_ = rest;
        return readResponse(timeout);
    }
    // With Content-Length, reads until that many bytes are there; any surplus goes to pending_ for
    // the next response. If the peer stops early, the body is just what arrived.
    if (result.headers.count("content-length")) {
        const std::size_t length = std::stoul(result.headers["content-length"]);
        data = rest;
        while (data.size() < length && readMore()) {
        }
        result.body = data.substr(0, length);
        pending_ = data.size() > length ? data.substr(length) : std::string();
    } else if (lower(result.headers["transfer-encoding"]).find("chunked") != std::string::npos) {
        data = rest;
        while (!dechunk(data, result.body) && readMore()) {
        }
    } else {
        // Without either framing header the body runs until the server closes or the deadline
        // passes.
        data = rest;
        while (readMore()) {
        }
        result.body = data;
    }
    return result;
}

HttpResult HttpClient::request(const std::string& method, const std::string& target,
                               const std::string& body, const Headers& headers) const {
    // Every request gets its own connection; the body length is always sent, 0 for GET and DELETE,
    // and caller headers go before Content-Length.
    RawConnection connection(port_, from_);
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers) {
        text += name + ": " + value + "\r\n";
    }
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    text += body;
    connection.send(text);
    return connection.readResponse();
}

namespace {
Headers bearer(const std::string& token) {
    // An empty token sends no Authorization header at all, so the call is unauthenticated.
    return token.empty() ? Headers{} : Headers{{"Authorization", "Bearer " + token}};
}
} // namespace

HttpResult HttpClient::get(const std::string& target, const std::string& token) const {
    return request("GET", target, "", bearer(token));
}
HttpResult HttpClient::put(const std::string& target, const std::string& body,
                           const std::string& token) const {
    return request("PUT", target, body, bearer(token));
}
HttpResult HttpClient::patch(const std::string& target, const std::string& body,
                             const std::string& token) const {
    return request("PATCH", target, body, bearer(token));
}
HttpResult HttpClient::post(const std::string& target, const std::string& body,
                            const std::string& token) const {
    return request("POST", target, body, bearer(token));
}
HttpResult HttpClient::del(const std::string& target, const std::string& token) const {
    return request("DELETE", target, "", bearer(token));
}

EventStreamClient::EventStreamClient(unsigned short port, const std::string& target,
                                     const std::string& token, const std::string& from)
    : connection_(port, from) {
    // No Content-Length or "Connection: close" here, so the stream stays open for later events.
    std::string text =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n";
    if (!token.empty()) {
        text += "Authorization: Bearer " + token + "\r\n";
    }
    text += "\r\n";
    connection_.send(text);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string data;
    std::size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const std::string more =
            connection_.receive(std::chrono::milliseconds(remainingMs(deadline)));
        // Nothing within the 10 seconds marks the stream closed and leaves status_ at 0.
        if (more.empty()) {
            closed_ = true;
            return;
        }
        data += more;
    }
    HttpResult head;
    parseHead(data.substr(0, headEnd + 2), head);
    status_ = head.status;
    chunked_ = lower(head.headers["transfer-encoding"]).find("chunked") != std::string::npos;
    // Bytes that came with the head may already hold the first events; next() consumes them before
    // reading the socket.
    raw_ = data.substr(headEnd + 4);
    // For an error answer only, the body is gathered up to Content-Length with up to 5 seconds per
    // read; without that header it is only what came with the head.
    if (status_ != 200) {
        errorBody_ = raw_;
        if (head.headers.count("content-length")) {
            const std::size_t length = std::stoul(head.headers["content-length"]);
            while (errorBody_.size() < length) {
                const std::string more = connection_.receive(std::chrono::seconds(5));
                if (more.empty()) {
                    break;
                }
                errorBody_ += more;
            }
        }
    }
}

// Reads the socket directly; a timeout returns false but leaves the stream open, while a peer
// close sets closed_ so every later call returns false at once.
bool EventStreamClient::fill(Clock::time_point deadline) {
    if (closed_) {
        return false;
    }
    pollfd p{connection_.fd(), POLLIN, 0};
    if (::poll(&p, 1, remainingMs(deadline)) <= 0) {
        return false;
    }
    char buffer[65536];
    const ssize_t n = ::recv(connection_.fd(), buffer, sizeof buffer, 0);
    if (n <= 0) {
        closed_ = true;
        return false;
    }
    raw_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::optional<SseEvent> EventStreamClient::next(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        // Each pass first moves newly read bytes into events_, de-chunked when the response is
        // chunked, before looking for an event boundary.
        if (chunked_) {
            dechunk(raw_, events_);
        } else {
            events_ += std::exchange(raw_, {});
        }
        // Example: "event: put\ndata: {\"a\":1}\n\n" yields name "put" and data {"a":1}. Only
        // "event: " and "data: " with one space are read, a later data line replaces an earlier
        // one, and data that is not JSON becomes a discarded value.
        const auto end = events_.find("\n\n");
        if (end != std::string::npos) {
            const std::string block = events_.substr(0, end);
            events_.erase(0, end + 2);
            SseEvent event;
            std::size_t pos = 0;
            // Using <= also parses the last line, which has no newline because the block was cut
            // before "\n\n".
            while (pos <= block.size()) {
                auto lineEnd = block.find('\n', pos);
                if (lineEnd == std::string::npos) {
                    lineEnd = block.size();
                }
                const std::string line = block.substr(pos, lineEnd - pos);
                if (line.rfind("event: ", 0) == 0) {
                    event.name = line.substr(7);
                } else if (line.rfind("data: ", 0) == 0) {
                    event.data = Json::parse(line.substr(6), nullptr, false);
                }
                pos = lineEnd + 1;
            }
            return event;
        }
        if (!fill(deadline)) {
            return std::nullopt;
        }
    }
}

std::optional<SseEvent> EventStreamClient::nextData(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        // Every call shares one deadline, so a run of keep-alives cannot stretch the wait past
        // `timeout`.
        auto event = next(std::chrono::milliseconds(remainingMs(deadline)));
        if (!event || event->name != "keep-alive") {
            return event;
        }
    }
}

bool EventStreamClient::closedByServer(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Data read while waiting stays in raw_, so events received before the close can still be
    // taken with next().
    while (!closed_) {
        if (!fill(deadline) && !closed_) {
            return false;
        }
    }
    return true;
}

// Keeps the unreserved characters letters, digits, "-", "_", ".", "~" and writes every other byte
// as %XX in upper-case hex: "a/b c" becomes "a%2Fb%20c".
std::string encodeComponent(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace kestrova::test
