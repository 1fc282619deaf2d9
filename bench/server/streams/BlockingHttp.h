#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/streambuf.hpp>

#include <string>
#include <utility>

namespace kestrova::bench {

// A kept-alive HTTP/1.1 connection from one loopback source address, one request at a time,
// for setting up accounts and for writes whose answer the caller waits for.
class BlockingHttp {
public:
    BlockingHttp(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& server,
                 const boost::asio::ip::address& source);
    // Returns the status and the body.
    std::pair<int, std::string> request(const std::string& method, const std::string& target,
                                        const std::string& body, const std::string& token = "");

private:
    boost::asio::ip::tcp::socket socket_;
    boost::asio::streambuf buffer_;
};

// The k-th loopback source address: 127.100.x.y, none of them the server's 127.0.0.1.
boost::asio::ip::address sourceAddress(int k);

} // namespace kestrova::bench
