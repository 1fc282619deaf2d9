/*
 * Fetches one document from a provider URL with a single HTTP GET, optionally carrying a bearer
 * token, over plain TCP or certificate-checked TLS. The URL must pass isAcceptableProviderUrl and
 * parseAddress before any network step. The work runs on a private io_context on the calling
 * thread, chained as resolve, connect, TLS handshake, write, then read. Each step writes its error
 * into the one shared result and ends the chain. The whole chain is bounded by the timeout.
 * cacheMaxAge separately turns a Cache-Control value into a number of seconds.
 */
#include "auth/DocumentFetcher.h"

#include "auth/IdentityProviders.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kestrova::server {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

// Passed to the response parser as its body limit, so a larger answer ends as a "reading:" error.
constexpr std::size_t maxDocumentBytes = 1024 * 1024;

struct Address {
    bool tls = false;
    std::string host;
    std::string port;
    std::string target;
};

bool parseAddress(const std::string& url, Address& out) {
    std::string rest;
    if (url.rfind("https://", 0) == 0) {
        out.tls = true;
        out.port = "443";
        rest = url.substr(8);
    } else if (url.rfind("http://", 0) == 0) {
        out.port = "80";
        rest = url.substr(7);
    } else {
        return false;
    }
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    out.target = slash == std::string::npos ? "/" : rest.substr(slash);
    if (authority.empty() || authority.find('@') != std::string::npos) {
        return false;
    }
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) {
            return false;
        }
        out.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                return false;
            }
            out.port = authority.substr(close + 2);
        }
    } else {
        // For a name without a colon, rfind gives npos, substr takes the whole authority, and the
        // scheme's default port stays.
        const std::size_t colon = authority.rfind(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            out.port = authority.substr(colon + 1);
        }
    }
    return !out.host.empty() && !out.port.empty();
}

// The Host header names the port unless it is the scheme's default, and brackets an IPv6
// address: a provider that builds its addresses from Host must get them right.
std::string hostHeader(const Address& address) {
    // For example, host "::1" with port "8443" gives "[::1]:8443", and "idp.test" on 443 over TLS
    // gives just "idp.test".
    std::string host =
        address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    if (address.port != (address.tls ? "443" : "80")) {
        host += ":" + address.port;
    }
    return host;
}

// One GET on an already connected stream (plain or TLS), then the answer.
template <class Stream>
void exchange(Stream& stream, const Address& address, const std::string& bearer,
              FetchedDocument& result, std::shared_ptr<void> keepAlive) {
    auto request =
        std::make_shared<http::request<http::empty_body>>(http::verb::get, address.target, 11);
    request->set(http::field::host, hostHeader(address));
    request->set(http::field::user_agent, "kestrova-server");
    request->set(http::field::accept, "application/json");
    request->set(http::field::connection, "close");
    if (!bearer.empty()) {
        request->set(http::field::authorization, "Bearer " + bearer);
    }
    // The request, buffer and parser are held in shared_ptrs by the handlers, and keepAlive holds
    // the socket or TLS stream, so all of them outlive the asynchronous calls.
    http::async_write(
        stream, *request,
        [&stream, &result, request, keepAlive](boost::system::error_code ec, std::size_t) {
            if (ec) {
                result.error = "sending: " + ec.message();
                return;
            }
            auto buffer = std::make_shared<boost::beast::flat_buffer>();
            auto parser = std::make_shared<http::response_parser<http::string_body>>();
            parser->body_limit(maxDocumentBytes);
            http::async_read(stream, *buffer, *parser,
                             [&result, buffer, parser,
                              keepAlive](boost::system::error_code readError, std::size_t) {
                                 if (readError) {
                                     result.error = "reading: " + readError.message();
                                     return;
                                 }
                                 const auto& response = parser->get();
                                 // Any status is recorded, not only 200, and judging it is left to
                                 // the caller.
                                 result.status = static_cast<int>(response.result_int());
                                 result.body = response.body();
                                 result.cacheControl =
                                     std::string(response[http::field::cache_control]);
                             });
        });
}

} // namespace

// Any no-store or no-cache gives 0, as does a missing "max-age=". The digits after the first
// "max-age=" are read, so "Public, Max-Age=600" gives 600, and "max-age=abc" gives 0.
long long cacheMaxAge(const std::string& cacheControl) {
    std::string lower = cacheControl;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("no-store") != std::string::npos ||
        lower.find("no-cache") != std::string::npos) {
        return 0;
    }
    const std::size_t at = lower.find("max-age=");
    if (at == std::string::npos) {
        return 0;
    }
    long long seconds = 0;
    for (std::size_t i = at + 8;
         i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i])); ++i) {
        // Capping at each step, at one year (31,536,000 seconds), keeps a long run of digits from
        // overflowing.
        seconds = std::min<long long>(seconds * 10 + (lower[i] - '0'), 365LL * 24 * 3600);
    }
    return seconds;
}

FetchedDocument fetchDocument(const std::string& url, bool allowInsecureLoopback,
                              std::chrono::milliseconds timeout, const std::string& bearer) {
    FetchedDocument result;
    Address address;
    if (!isAcceptableProviderUrl(url, allowInsecureLoopback) || !parseAddress(url, address)) {
        result.error = "not an acceptable address: " + url;
        return result;
    }
    net::io_context io;
    tcp::resolver resolver(io);
    // TLS peers must present a certificate that chains to the system's default trust store.
    net::ssl::context tls(net::ssl::context::tls_client);
    tls.set_default_verify_paths();
    tls.set_verify_mode(net::ssl::verify_peer);
    auto plain = std::make_shared<tcp::socket>(io);
    auto secure = std::make_shared<net::ssl::stream<tcp::socket>>(io, tls);
    // Both streams exist, but socket names the one that this address's scheme uses.
    auto& socket = address.tls ? secure->next_layer() : *plain;

    resolver.async_resolve(
        address.host, address.port,
        [&, plain, secure](boost::system::error_code ec, tcp::resolver::results_type endpoints) {
            if (ec) {
                result.error = "resolving: " + ec.message();
                return;
            }
            net::async_connect(
                socket, endpoints,
                [&, plain, secure](boost::system::error_code connectError, const tcp::endpoint&) {
                    if (connectError) {
                        result.error = "connecting: " + connectError.message();
                        return;
                    }
                    if (!address.tls) {
                        exchange(*plain, address, bearer, result, plain);
                        return;
                    }
                    // The name the certificate must carry, and the name for SNI.
                    secure->set_verify_callback(net::ssl::host_name_verification(address.host));
                    // Sets the SNI name, so servers hosting several names present the right
                    // certificate.
                    SSL_set_tlsext_host_name(secure->native_handle(), address.host.c_str());
                    secure->async_handshake(net::ssl::stream_base::client,
                                            [&, secure](boost::system::error_code tlsError) {
                                                if (tlsError) {
                                                    result.error = "TLS: " + tlsError.message();
                                                    return;
                                                }
                                                exchange(*secure, address, bearer, result, secure);
                                            });
                });
        });
    // If every handler finished, the context ran out of work and is stopped. Otherwise time ran
    // out, and any partial result is discarded in favour of a timeout error.
    io.run_for(timeout);
    if (!io.stopped()) {
        io.stop();
        result = {};
        result.error = "no answer within the time limit";
    }
    return result;
}

} // namespace kestrova::server
