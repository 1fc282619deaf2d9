#pragma once

#include "http/HttpSettings.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <memory>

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

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    ApiRouter& router_;
    TreeService& tree_;
    const HttpSettings& settings_;
    std::shared_ptr<std::atomic<std::size_t>> connections_;
};

} // namespace kestrova::server
