/*
 * Listens on one endpoint with an acceptor on a strand of its own and gives each accepted socket a
 * new strand. Each connection is checked against the total and per-address limits, then handed to
 * an HTTP session. The counters live behind shared pointers, so the slots held by sessions and
 * streams keep them valid. stop closes the acceptor on its strand, which ends the accept loop.
 */
#include "http/HttpServer.h"

#include "Log.h"
#include "http/HttpSession.h"

#include <boost/asio/strand.hpp>

namespace kestrova::server {

namespace net = boost::asio;

HttpServer::HttpServer(net::io_context& io, const net::ip::tcp::endpoint& endpoint,
                       ApiRouter& router, TreeService& tree, const HttpSettings& settings)
    : io_(io)
    , acceptor_(net::make_strand(io))
    , retryTimer_(acceptor_.get_executor())
    , router_(router)
    , tree_(tree)
    , settings_(settings)
    , connections_(std::make_shared<std::atomic<std::size_t>>(0))
    , connectionsPerAddress_(std::make_shared<SlotCounter>())
    , streamsPerUser_(std::make_shared<SlotCounter>()) {
    acceptor_.open(endpoint.protocol());
    // Lets a restarted server bind a port that still has connections in TIME_WAIT.
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
}

void HttpServer::start() {
    accept();
}

void HttpServer::stop() {
    net::post(acceptor_.get_executor(), [this] {
        boost::system::error_code ec;
        acceptor_.close(ec);
    });
}

std::optional<ConnectionSlot> HttpServer::admit(const net::ip::tcp::socket& socket) {
    // admit runs only in the accept handler, one call at a time, and the returned slot raises the
    // count before the next check.
    if (*connections_ >= settings_.maxConnections) {
        return std::nullopt;
    }
    boost::system::error_code ec;
    // A peer that has already disconnected has no remote endpoint and is refused.
    const auto peer = socket.remote_endpoint(ec);
    if (ec) {
        return std::nullopt;
    }
    // A trusted proxy carries many clients, so it skips the per-address limit but still counts
    // toward the total.
    if (settings_.trustedProxies.contains(peer.address())) {
        return ConnectionSlot(connections_, std::nullopt);
    }
    auto perAddress = connectionsPerAddress_->tryAcquire(addressKey(peer.address()),
                                                         settings_.maxConnectionsPerAddress);
    if (!perAddress) {
        return std::nullopt;
    }
    return ConnectionSlot(connections_, std::move(perAddress));
}

void HttpServer::accept() {
    acceptor_.async_accept(
        net::make_strand(io_), [this](boost::system::error_code ec, net::ip::tcp::socket socket) {
            // Both conditions follow stop; the loop ends without accepting again.
            if (ec == net::error::operation_aborted || !acceptor_.is_open()) {
                return;
            }
            if (!ec) {
                // Over a limit: refuse at once rather than let a flood starve the others.
                if (auto slot = admit(socket)) {
                    // Answers and events go out as soon as they are written: with Nagle's
                    // algorithm the tail of a large one waits for the peer's delayed ACK.
                    boost::system::error_code ignored;
                    socket.set_option(net::ip::tcp::no_delay(true), ignored);
                    std::make_shared<HttpSession>(std::move(socket), std::move(*slot), router_,
                                                  tree_, settings_, streamsPerUser_)
                        ->run();
                } else {
                    boost::system::error_code ignored;
                    // Refused connections are closed without any HTTP response.
                    socket.close(ignored);
                }
            } else {
                // Out of descriptors or another failure: pause instead of spinning.
                logLine(LogLevel::Warning, "accept failed: " + ec.message());
                retryTimer_.expires_after(std::chrono::milliseconds(50));
                // If stop closed the acceptor during the pause, the next handler sees it closed
                // and returns.
                retryTimer_.async_wait([this](boost::system::error_code) { accept(); });
                return;
            }
            // Accepts again after each connection, whether admitted or refused.
            accept();
        });
}

} // namespace kestrova::server
