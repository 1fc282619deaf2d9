#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace kestrova::bench {

// One phone's writes, as the app's database client sends them: one request at a time in call
// order on a kept-alive connection, and a write that cannot reach the server (or is answered
// 429 or 5xx) is sent again after BackendRetry's delay, holding the writes behind it.
class NodeWriter : public std::enable_shared_from_this<NodeWriter> {
public:
    // Called on the io_context's thread with the answer's status once a write is done.
    using Done = std::function<void(int status)>;

    NodeWriter(boost::asio::io_context& io, boost::asio::ip::tcp::endpoint server,
               boost::asio::ip::address source, std::string token, std::mt19937_64& random);

    // Queues PUT /db/<path>.json with `body`; call on the io_context's thread.
    void put(const std::string& path, std::string body, Done done);
    std::size_t queued() const { return queue_.size(); }
    int retries() const { return retries_; }

private:
    struct Write {
        std::string request;
        Done done;
    };
    void sendHead();
    void onAnswerHeader(const boost::system::error_code& ec);
    void finishHead(int status);
    void retryLater();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer retry_;
    boost::asio::ip::tcp::endpoint server_;
    boost::asio::ip::address source_;
    std::string token_;
    std::mt19937_64& random_;
    boost::asio::streambuf answer_;
    std::deque<Write> queue_;
    bool sending_ = false;
    int failures_ = 0;
    int retries_ = 0;
};

} // namespace kestrova::bench
