/*
 * Reads trusted proxy networks as "ADDR" or "ADDR/BITS", matches addresses against them by prefix,
 * and walks X-Forwarded-For from its right end to find the client behind a chain of trusted
 * proxies. Every address passes through plain first, so an IPv4-mapped IPv6 peer is matched and
 * keyed as the same IPv4 address. Networks are kept in the order add accepted them and checked one
 * by one.
 */
#include "http/TrustedProxies.h"

#include <charconv>

namespace kestrova::server {

namespace ip = boost::asio::ip;

namespace {

ip::address plain(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    }
    return address;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// One X-Forwarded-For entry: "1.2.3.4", "1.2.3.4:5678", "2001:db8::1" or "[2001:db8::1]:5678".
bool parseForwarded(std::string_view entry, ip::address& out) {
    entry = trim(entry);
    if (!entry.empty() && entry.front() == '[') {
        const std::size_t close = entry.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        entry = entry.substr(1, close - 1);
    } else if (entry.find(':') == entry.rfind(':') && entry.find(':') != std::string_view::npos) {
        entry = entry.substr(0, entry.find(':')); // IPv4 with a port
    }
    boost::system::error_code ec;
    out = plain(ip::make_address(std::string(entry), ec));
    return !ec;
}

bool inNetwork(const ip::address& address, const ip::address& network, unsigned bits) {
    // Both sides come through plain, so a mapped address is compared as IPv4 here and a family
    // mismatch never matches.
    if (address.is_v4() != network.is_v4()) {
        return false;
    }
    if (address.is_v4()) {
        const auto a = address.to_v4().to_bytes();
        const auto n = network.to_v4().to_bytes();
        for (unsigned i = 0; i < 4; ++i) {
            // Bits of byte i that the prefix covers. For a /20 these are 8, 8, 4 and 0; 0xFF00 >>
            // 4 truncates to 0xF0, and 0xFF00 >> 0 truncates to 0x00, so bytes past the prefix are
            // ignored.
            const unsigned keep = bits >= 8 * (i + 1) ? 8 : (bits > 8 * i ? bits - 8 * i : 0);
            const auto mask = static_cast<unsigned char>(0xFF00u >> keep);
            if ((a[i] & mask) != (n[i] & mask)) {
                return false;
            }
        }
        return true;
    }
    const auto a = address.to_v6().to_bytes();
    const auto n = network.to_v6().to_bytes();
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned keep = bits >= 8 * (i + 1) ? 8 : (bits > 8 * i ? bits - 8 * i : 0);
        const auto mask = static_cast<unsigned char>(0xFF00u >> keep);
        if ((a[i] & mask) != (n[i] & mask)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool TrustedProxies::add(std::string_view entry) {
    const std::size_t slash = entry.find('/');
    boost::system::error_code ec;
    // Without a slash, substr(0, npos) takes the whole entry and the network is a single address.
    const ip::address address = plain(ip::make_address(std::string(entry.substr(0, slash)), ec));
    if (ec) {
        return false;
    }
    unsigned bits = address.is_v4() ? 32 : 128;
    if (slash != std::string_view::npos) {
        const std::string_view digits = entry.substr(slash + 1);
        unsigned parsed = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
        if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
            parsed > bits) {
            return false;
        }
        bits = parsed;
    }
    networks_.push_back({address, bits});
    return true;
}

bool TrustedProxies::contains(const ip::address& address) const {
    const ip::address candidate = plain(address);
    for (const auto& network : networks_) {
        if (inNetwork(candidate, network.address, network.prefixBits)) {
            return true;
        }
    }
    return false;
}

ip::address TrustedProxies::clientAddress(const ip::address& peer,
                                          std::string_view forwardedFor) const {
    ip::address client = plain(peer);
    while (contains(client) && !forwardedFor.empty()) {
        const std::size_t comma = forwardedFor.rfind(',');
        const std::string_view entry =
            comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1);
        forwardedFor =
            comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
        ip::address hop;
        if (!parseForwarded(entry, hop)) {
            break; // not an address: the last hop that was one stands for the client
        }
        client = hop;
    }
    return client;
}

std::string addressKey(const ip::address& address) {
    return plain(address).to_string();
}

} // namespace kestrova::server
