#pragma once

#include "http/ApiMessage.h"
#include "http/ConnectionSlot.h"
#include "http/HttpSettings.h"
#include "http/SlotCounter.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <optional>

namespace kestrova::server {

class ApiRouter;
class TreeService;
struct ApiResponse;

// One HTTP/1.1 connection: reads a request (header first, so the body limit fits the route),
// answers it, and reads the next. A stream request hands the socket to an EventStream.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, ConnectionSlot slot, ApiRouter& router,
                TreeService& tree, const HttpSettings& settings,
                std::shared_ptr<SlotCounter> streamsPerUser);
    void run();

private:
    void readHeader();
    void onHeader(boost::beast::error_code ec);
    ApiRequest requestFromHeader(const boost::beast::http::request_header<>& header) const;
    void readBody();
    void readBodyPart();
    // Acknowledges what arrived without the kernel's delay.
    void acknowledgeAtOnce();
    void onRequest(boost::beast::error_code ec);
    void respond(ApiResponse response, bool close);
    // The request being answered is a HEAD: its answer is a GET's without the body.
    bool head_ = false;
    void closeConnection();

    boost::beast::tcp_stream stream_;
    std::optional<ConnectionSlot> slot_;
    ApiRouter& router_;
    TreeService& tree_;
    const HttpSettings& settings_;
    std::shared_ptr<SlotCounter> streamsPerUser_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    boost::asio::ip::address peer_;
    bool firstRequest_ = true;
};

} // namespace kestrova::server
