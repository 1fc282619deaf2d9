/*
 * Holds one TCP connection, bound to a chosen loopback source, and sends requests on it one at a
 * time. For each response it reads the head, then exactly Content-Length bytes of body. Bytes read
 * past a response stay in buffer_ for the next request. sourceAddress spreads an index over
 * 127.100.x.y.
 */
#include "BlockingHttp.h"

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <netinet/in.h>

namespace kestrova::bench {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// The third octet is k / 250 and the fourth is k % 250 + 1, so the fourth stays within 1..250. For
// example, k = 60000 gives 127.100.240.1.
net::ip::address sourceAddress(int k) {
    return net::ip::address_v4((127u << 24) | (100u << 16) | (static_cast<unsigned>(k / 250) << 8) |
                               static_cast<unsigned>(k % 250 + 1));
}

BlockingHttp::BlockingHttp(net::io_context& io, const tcp::endpoint& server,
                           const net::ip::address& source)
    : socket_(io) {
    socket_.open(tcp::v4());
    const int yes = 1;
    ::setsockopt(socket_.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    socket_.bind({source, 0});
    socket_.connect(server);
    // Turning off Nagle's algorithm sends each small request at once instead of holding it back.
    socket_.set_option(tcp::no_delay(true));
}

std::pair<int, std::string> BlockingHttp::request(const std::string& method,
                                                  const std::string& target,
                                                  const std::string& body,
                                                  const std::string& token) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: bench\r\n";
    if (!token.empty()) {
        text += "Authorization: Bearer " + token + "\r\n";
    }
    // Content-Length is always sent, as 0 for an empty body.
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    net::write(socket_, net::buffer(text));
    // read_until may read past the blank line. headEnd counts up to and including "\r\n\r\n".
    const std::size_t headEnd = net::read_until(socket_, buffer_, "\r\n\r\n");
    const std::string head(net::buffers_begin(buffer_.data()),
                           net::buffers_begin(buffer_.data()) + static_cast<long>(headEnd));
    buffer_.consume(headEnd);
    // The status sits at offset 9 of "HTTP/1.1 200 …". The header search is case-sensitive, and
    // without a match the body is taken as empty.
    const int status = std::stoi(head.substr(9, 3));
    std::size_t length = 0;
    if (const auto at = head.find("Content-Length: "); at != std::string::npos) {
        length = std::stoul(head.substr(at + 16));
    }
    // Only the body bytes not already buffered are read.
    if (buffer_.size() < length) {
        net::read(socket_, buffer_, net::transfer_exactly(length - buffer_.size()));
    }
    std::string out(net::buffers_begin(buffer_.data()),
                    net::buffers_begin(buffer_.data()) + static_cast<long>(length));
    // Consuming just this body leaves any later bytes in place for the next response.
    buffer_.consume(length);
    return {status, out};
}

} // namespace kestrova::bench
