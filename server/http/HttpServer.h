#pragma once

#include "http/HttpSettings.h"
#include "http/SlotCounter.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "http/ConnectionSlot.h"

#include <atomic>
#include <memory>
#include <optional>

namespace kestrova::server {

class ApiRouter;
class TreeService;

// Accepts connections and hands each to an HTTP session on its own strand.
class HttpServer {
public:
    HttpServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
               ApiRouter& router, TreeService& tree, const HttpSettings& settings);

    boost::asio::ip::tcp::endpoint localEndpoint() const { return acceptor_.local_endpoint(); }
    void start();
    void stop();
    std::size_t connectionCount() const { return *connections_; }

private:
    void accept();
    // The connection's place in the limits, or nothing when it is over one.
    std::optional<ConnectionSlot> admit(const boost::asio::ip::tcp::socket& socket);

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    ApiRouter& router_;
    TreeService& tree_;
    const HttpSettings& settings_;
    std::shared_ptr<std::atomic<std::size_t>> connections_;
    std::shared_ptr<SlotCounter> connectionsPerAddress_;
    std::shared_ptr<SlotCounter> streamsPerUser_;
};

} // namespace kestrova::server
