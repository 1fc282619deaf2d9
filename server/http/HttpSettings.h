#pragma once

#include "http/TrustedProxies.h"

#include <chrono>
#include <cstddef>

namespace kestrova::server {

// Connection limits and timeouts. Tests shorten the intervals with hidden flags.
struct HttpSettings {
    std::chrono::milliseconds headerTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds bodyTimeout{std::chrono::seconds(120)};
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(120)};
    std::chrono::milliseconds writeTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds keepAliveInterval{std::chrono::seconds(30)};
    // A stream whose client reads slower than events arrive is closed past this backlog; the
    // client reconnects and starts over from a fresh first put. The event being written does
    // not count, so a node of any size can be watched.
    std::size_t maxStreamBacklogBytes = 8 * 1024 * 1024;
    std::size_t maxConnections = 19000;
    // One client address holds at most this many connections, so a flood from one address
    // leaves room for everyone else. Trusted proxies are exempt: they carry many clients.
    std::size_t maxConnectionsPerAddress = 256;
    // One user (or, without a token, one client address) holds at most this many event streams.
    std::size_t maxStreamsPerUser = 64;
    TrustedProxies trustedProxies;
};

} // namespace kestrova::server
