#include "http/HttpSession.h"

#include "Log.h"
#include "ServiceError.h"
#include "http/ApiRouter.h"
#include "http/EventStream.h"
#include "tree/TreeService.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kestrova::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

namespace {
constexpr std::uint32_t maxHeaderBytes = 16 * 1024;
}

HttpSession::HttpSession(net::ip::tcp::socket socket, ConnectionSlot slot, ApiRouter& router,
                         TreeService& tree, const HttpSettings& settings,
                         std::shared_ptr<SlotCounter> streamsPerUser)
    : stream_(std::move(socket))
    , slot_(std::move(slot))
    , router_(router)
    , tree_(tree)
    , settings_(settings)
    , streamsPerUser_(std::move(streamsPerUser)) {
    beast::error_code ec;
    const auto remote = stream_.socket().remote_endpoint(ec);
    if (!ec) {
        peer_ = remote.address();
    }
}

void HttpSession::run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
}

void HttpSession::readHeader() {
    parser_.emplace();
    parser_->header_limit(maxHeaderBytes);
    // The route's own limit is set once the target is known; until then the largest one.
    parser_->body_limit(ApiRouter::maxStorageBody);
    // The whole header must arrive within the deadline, however slowly it trickles in.
    stream_.expires_after(firstRequest_ ? settings_.headerTimeout : settings_.idleTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
}

void HttpSession::onHeader(beast::error_code ec) {
    firstRequest_ = false;
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset ||
        ec == net::error::eof) {
        closeConnection();
        return;
    }
    if (ec == http::error::body_limit) {
        respond(ApiResponse::error(413, "Request body too large"), true);
        return;
    }
    if (ec == http::error::header_limit) {
        respond(ApiResponse::error(431, "Request header too large"), true);
        return;
    }
    if (ec) {
        respond(ApiResponse::error(400, "Malformed HTTP request"), true);
        return;
    }
    const auto& header = parser_->get();
    const std::size_t limit = router_.bodyLimit(
        originForm(std::string_view(header.target().data(), header.target().size())));
    const auto length = parser_->content_length();
    if (length && *length > limit) {
        respond(ApiResponse::error(413, "Request body too large"), true);
        return;
    }
    parser_->body_limit(limit);
    // A request its sender may not make is refused before its body costs any memory.
    if (auto refusal = router_.checkBeforeBody(requestFromHeader(header))) {
        respond(std::move(*refusal), !parser_->is_done() || !header.keep_alive());
        return;
    }
    const auto expect = header[http::field::expect];
    if (beast::iequals(expect, "100-continue")) {
        static const std::string continueLine = "HTTP/1.1 100 Continue\r\n\r\n";
        net::async_write(stream_, net::buffer(continueLine),
                         [self = shared_from_this()](beast::error_code writeEc, std::size_t) {
                             if (writeEc) {
                                 self->closeConnection();
                                 return;
                             }
                             self->readBody();
                         });
        return;
    }
    readBody();
}

ApiRequest HttpSession::requestFromHeader(const http::request_header<>& header) const {
    ApiRequest request;
    request.method = std::string(header.method_string());
    const std::string_view target =
        originForm(std::string_view(header.target().data(), header.target().size()));
    const std::size_t question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) {
        request.query = std::string(target.substr(question + 1));
    }
    request.authorization = std::string(header[http::field::authorization]);
    request.accept = std::string(header[http::field::accept]);
    request.contentType = std::string(header[http::field::content_type]);
    request.ifMatch = std::string(header[http::field::if_match]);
    request.wantsEntityTag = beast::iequals(header["X-Kestrova-ETag"], "true");
    // Behind a trusted proxy the client is named by X-Forwarded-For; every such header counts,
    // in order.
    std::string forwardedFor;
    for (auto [it, end] = header.equal_range("X-Forwarded-For"); it != end; ++it) {
        forwardedFor += forwardedFor.empty() ? "" : ",";
        forwardedFor += std::string_view(it->value().data(), it->value().size());
    }
    request.clientAddress = addressKey(settings_.trustedProxies.clientAddress(peer_, forwardedFor));
    return request;
}

void HttpSession::readBody() {
    stream_.expires_after(settings_.bodyTimeout);
    readBodyPart();
}

void HttpSession::readBodyPart() {
    if (parser_->is_done()) {
        // The head brought the whole request (no body, or all of it at once).
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->onRequest({}); });
        return;
    }
    // Each part is acknowledged at once, so a client that writes its body in pieces never waits
    // for a delayed acknowledgement between them.
    acknowledgeAtOnce();
    http::async_read_some(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (!ec && !self->parser_->is_done()) {
                                  self->readBodyPart();
                                  return;
                              }
                              self->onRequest(ec);
                          });
}

void HttpSession::acknowledgeAtOnce() {
#ifdef TCP_QUICKACK
    // A client that sends the head of a request and then its body in pieces waits (Nagle's
    // algorithm) for each piece to be acknowledged; Linux would delay that acknowledgement by up
    // to 40 ms. The setting lasts only until the kernel's next decision, so it is made before
    // each read.
    const int on = 1;
    ::setsockopt(stream_.socket().native_handle(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

void HttpSession::onRequest(beast::error_code ec) {
    if (ec == http::error::body_limit) {
        respond(ApiResponse::error(413, "Request body too large"), true);
        return;
    }
    if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
        ec == net::error::connection_reset || ec == net::error::eof) {
        closeConnection();
        return;
    }
    if (ec) {
        respond(ApiResponse::error(400, "Malformed HTTP request"), true);
        return;
    }
    auto message = parser_->release();
    ApiRequest request = requestFromHeader(message.base());
    request.body = std::move(message.body());
    const bool keepAlive = message.keep_alive();
    head_ = request.method == "HEAD";
    if (head_) {
        request.method = "GET";
    }

    if (!head_ && router_.wantsStream(request)) {
        try {
            const auto opening = router_.prepareStream(request);
            tree_.requireRead(opening.who, opening.path);
            // Streams are counted per user, and without a token per client address.
            auto streamSlot = streamsPerUser_->tryAcquire(opening.who.signedIn()
                                                              ? "user " + opening.who.uid
                                                              : "address " + request.clientAddress,
                                                          settings_.maxStreamsPerUser);
            if (!streamSlot) {
                throw ServiceError(429, "Too many event streams");
            }
            auto stream = std::make_shared<EventStream>(std::move(stream_), std::move(*slot_),
                                                        std::move(*streamSlot), tree_, settings_);
            slot_.reset();
            stream->start(opening.who, opening.path, message.version(), opening.expires);
        } catch (const ServiceError& e) {
            if (!slot_) {
                return; // the socket moved to a stream that failed to start; it closes itself
            }
            respond(ApiResponse::error(e.status, e.what()), !keepAlive);
        }
        return;
    }
    // Waiting for a commit is not the client's fault: no deadline until the answer is sent.
    stream_.expires_never();
    router_.handle(request, [self = shared_from_this(), keepAlive](ApiResponse response) {
        net::post(self->stream_.get_executor(),
                  [self, keepAlive, response = std::move(response)]() mutable {
                      self->respond(std::move(response), !keepAlive);
                  });
    });
}

void HttpSession::respond(ApiResponse response, bool close) {
    auto message = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(response.status), 11);
    message->set(http::field::server, "kestrova-server");
    message->set(http::field::content_type, response.contentType);
    message->set(http::field::cache_control, "no-store");
    // Bodies are what their type says; browsers must not guess otherwise.
    message->set("X-Content-Type-Options", "nosniff");
    if (!response.entityTag.empty()) {
        message->set(http::field::etag, response.entityTag);
    }
    if (!response.allow.empty()) {
        message->set(http::field::allow, response.allow);
    }
    message->body() = std::move(response.body);
    message->keep_alive(!close);
    message->prepare_payload();
    if (head_) {
        // Content-Length stays the GET's; no body follows a HEAD's answer.
        message->body().clear();
        head_ = false;
    }
    stream_.expires_after(settings_.writeTimeout);
    http::async_write(
        stream_, *message,
        [self = shared_from_this(), message, close](beast::error_code ec, std::size_t) {
            if (ec || close) {
                self->closeConnection();
                return;
            }
            self->readHeader();
        });
}

void HttpSession::closeConnection() {
    beast::error_code ec;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ec);
    stream_.close();
}

} // namespace kestrova::server
