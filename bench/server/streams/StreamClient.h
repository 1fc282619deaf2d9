#pragma once

#include "EventStreamReader.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <random>
#include <string>

namespace kestrova::bench {

// What happens to the streams; every call comes on the thread that runs the io_context.
class StreamObserver {
public:
    virtual ~StreamObserver() = default;
    // `late`: how long after its due time the attempt began (this process's own delay).
    virtual void attempted(int stream, std::chrono::steady_clock::duration late) = 0;
    virtual void connected(int stream) = 0;
    // The connection failed (status 0) or the server answered with something else than a stream.
    virtual void refused(int stream, int status) = 0;
    // `first`: the connection's first put, the node's whole current state.
    virtual void received(int stream, const EventStreamReader::Event& event, bool first) = 0;
    virtual void ended(int stream) = 0;
};

// One phone's event stream on one node. It connects from its own loopback source address, and
// when the stream ends or cannot be opened it tries again as the app's database client does:
// the end counts as the first failure, each failed attempt as one more, the delay follows
// BackendRetry's policy, and a first put received resets the count.
class StreamClient : public std::enable_shared_from_this<StreamClient> {
public:
    StreamClient(boost::asio::io_context& io, int index, boost::asio::ip::tcp::endpoint server,
                 boost::asio::ip::address source, std::shared_ptr<const std::string> request,
                 StreamObserver& observer, std::mt19937_64& random, const bool& reconnect);

    void open();
    int failures() const { return failures_; }

private:
    void onConnected(const boost::system::error_code& ec);
    void waitForData();
    void onReadable();
    void fail(int status);

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer retry_;
    boost::asio::ip::tcp::endpoint server_;
    boost::asio::ip::address source_;
    std::shared_ptr<const std::string> request_;
    StreamObserver& observer_;
    std::mt19937_64& random_;
    const bool& reconnect_;
    EventStreamReader reader_;
    int index_;
    int failures_ = 0;
    std::chrono::steady_clock::time_point due_{};
    bool open_ = false;
};

} // namespace kestrova::bench
