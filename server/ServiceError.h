#pragma once

#include <stdexcept>
#include <string>

namespace kestrova::server {

// A request that cannot be served; `status` is the HTTP status and `what()` the message that
// the client receives in {"error":{"code":status,"message":...}}.
struct ServiceError : std::runtime_error {
    ServiceError(int httpStatus, const std::string& message)
        : std::runtime_error(message)
        , status(httpStatus) {}
    int status;
};

} // namespace kestrova::server
