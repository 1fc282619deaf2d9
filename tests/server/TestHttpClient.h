#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test {

using Json = nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResult {
    int status = 0; // 0: the connection closed without an answer
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    Json json() const { return Json::parse(body, nullptr, false); }
    std::string errorMessage() const;
};

// A plain socket to the server, for requests the helpers below cannot express.
class RawConnection {
public:
    // `from`: the loopback address to connect from ("127.0.0.2"), so one test can play several
    // clients; empty for the system's choice.
    explicit RawConnection(unsigned short port, const std::string& from = "");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool send(std::string_view bytes);
    // Reads what arrives within `timeout`; empty when nothing came or the peer closed.
    std::string receive(std::chrono::milliseconds timeout);
    // True when the server closed the connection within `timeout`.
    bool closedByPeer(std::chrono::milliseconds timeout);
    // Reads one whole HTTP response (Content-Length, chunked or until close).
    HttpResult readResponse(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string pending_;
};

// One request per connection, blocking.
class HttpClient {
public:
    explicit HttpClient(unsigned short port, std::string from = "")
        : port_(port)
        , from_(std::move(from)) {}

    HttpResult request(const std::string& method, const std::string& target,
                       const std::string& body = "", const Headers& headers = {}) const;
    HttpResult get(const std::string& target, const std::string& token = "") const;
    HttpResult put(const std::string& target, const std::string& body,
                   const std::string& token = "") const;
    HttpResult patch(const std::string& target, const std::string& body,
                     const std::string& token = "") const;
    HttpResult post(const std::string& target, const std::string& body,
                    const std::string& token = "") const;
    HttpResult del(const std::string& target, const std::string& token = "") const;

private:
    unsigned short port_;
    std::string from_;
};

struct SseEvent {
    std::string name;
    Json data;
};

// An event stream opened with "Accept: text/event-stream".
class EventStreamClient {
public:
    EventStreamClient(unsigned short port, const std::string& target, const std::string& token = "",
                      const std::string& from = "");
    int status() const { return status_; }
    const std::string& errorBody() const { return errorBody_; }
    // The next event, or nullopt when none arrived within `timeout` or the stream closed.
    std::optional<SseEvent> next(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The next event that is not a keep-alive.
    std::optional<SseEvent> nextData(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool closedByServer(std::chrono::milliseconds timeout);

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    RawConnection connection_;
    int status_ = 0;
    std::string errorBody_;
    bool chunked_ = false;
    std::string raw_;    // bytes after the header, still chunk-framed
    std::string events_; // de-chunked event text
    bool closed_ = false;
};

// Percent-encodes every byte outside the unreserved set, "/" included.
std::string encodeComponent(std::string_view text);

} // namespace kestrova::test
