/*
 * Helpers for the plain request and response structs: reducing an absolute-form target to origin
 * form, reading decoded query parameters, finding the bearer token and building JSON error bodies.
 */
#include "http/ApiMessage.h"

#include "tree/Path.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace kestrova::server {

std::string_view originForm(std::string_view target) {
    auto hasScheme = [&](std::string_view scheme) {
        if (target.size() < scheme.size()) {
            return false;
        }
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(target[i])) != scheme[i]) {
                return false;
            }
        }
        return true;
    };
    std::size_t authority = 0;
    if (hasScheme("http://")) {
        authority = 7;
    } else if (hasScheme("https://")) {
        authority = 8;
    } else {
        return target;
    }
    const std::size_t path = target.find_first_of("/?", authority);
    if (path == std::string_view::npos) {
        return "/";
    }
    return target.substr(path);
}

ApiResponse ApiResponse::methodNotAllowed(std::string allow) {
    ApiResponse response = error(405, "Method not allowed");
    response.allow = std::move(allow);
    return response;
}

std::string ApiRequest::queryParam(std::string_view name) const {
    std::size_t start = 0;
    const std::string_view all = query;
    // Using "<=" lets an empty last pair, after a trailing '&' or in an empty query, be visited
    // once; each pass takes the text up to the next '&'.
    while (start <= all.size()) {
        std::size_t end = all.find('&', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        const std::string_view pair = all.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        const std::string_view key = pair.substr(0, eq);
        // Keys are compared undecoded and the first match wins. A key without "=" gives an empty
        // value, and so does a value that fails to decode.
        if (key == name) {
            std::string raw(eq == std::string_view::npos ? std::string_view()
                                                         : pair.substr(eq + 1));
            // '+' becomes a space before percent-decoding, so "x+y%21" gives "x y!" while an
            // encoded "%2B" stays a plus.
            for (auto& c : raw) {
                if (c == '+') {
                    c = ' ';
                }
            }
            std::string value;
            return percentDecode(raw, value) ? value : std::string();
        }
        start = end + 1;
    }
    return {};
}

std::string ApiRequest::idToken() const {
    constexpr std::string_view scheme = "Bearer ";
    // The scheme matches in any letter case, and at least one character must follow it; otherwise
    // the "auth" query parameter is used.
    if (authorization.size() > scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), authorization.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        })) {
        return authorization.substr(scheme.size());
    }
    return queryParam("auth");
}

ApiResponse ApiResponse::error(int status, const std::string& message) {
    // For a 404 the body is {"error":{"code":404,"message":"Not Found"}}.
    return {status,
            nlohmann::json{{"error", {{"code", status}, {"message", message}}}}.dump(),
            "application/json",
            {}};
}

} // namespace kestrova::server
