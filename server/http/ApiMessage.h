#pragma once

#include <string>
#include <string_view>

namespace kestrova::server {

// The origin form ("/db/x.json?a=b") of a request target also sent in absolute form
// ("http://host:port/db/x.json?a=b", RFC 9112 section 3.2.2); other targets as they are.
std::string_view originForm(std::string_view target);

// A request as the services see it, free of the HTTP library's types.
struct ApiRequest {
    std::string method;
    std::string path;  // the target before "?", still percent-encoded
    std::string query; // the target after "?"
    std::string body;
    std::string authorization;
    std::string accept;
    std::string contentType;
    std::string clientAddress;
    std::string ifMatch;         // the If-Match header: the write's precondition, if any
    bool wantsEntityTag = false; // "X-Kestrova-ETag: true": the read answers the node's ETag

    // The decoded value of a query parameter, or empty.
    std::string queryParam(std::string_view name) const;
    // The ID token from "Authorization: Bearer <token>", else from "?auth=<token>".
    std::string idToken() const;
};

struct ApiResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string entityTag{}; // sent as ETag when not empty
    std::string allow = {};  // the methods a 405 names in its Allow header

    static ApiResponse error(int status, const std::string& message);
    static ApiResponse methodNotAllowed(std::string allow);
};

} // namespace kestrova::server
