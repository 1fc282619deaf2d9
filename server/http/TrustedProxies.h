#pragma once

#include <boost/asio/ip/address.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::server {

// The reverse proxies whose X-Forwarded-For the server believes. Behind such a proxy every
// connection comes from the proxy's address; the client's own address, which the per-address
// limits need, is the one the proxy appended to X-Forwarded-For.
class TrustedProxies {
public:
    // "ADDR" or "ADDR/BITS", IPv4 or IPv6; false for anything else.
    bool add(std::string_view entry);
    bool empty() const { return networks_.empty(); }
    bool contains(const boost::asio::ip::address& address) const;

    // The client behind `peer`: the peer itself unless it is a trusted proxy; then, walking
    // X-Forwarded-For from its end, the first address that is not a trusted proxy (addresses
    // further left were written by the client and are not believed).
    boost::asio::ip::address clientAddress(const boost::asio::ip::address& peer,
                                           std::string_view forwardedFor) const;

private:
    struct Network {
        boost::asio::ip::address address;
        unsigned prefixBits;
    };
    std::vector<Network> networks_;
};

// An address as one key of the per-address limits: IPv4-mapped IPv6 addresses as IPv4.
std::string addressKey(const boost::asio::ip::address& address);

} // namespace kestrova::server
