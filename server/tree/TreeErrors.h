#pragma once

#include "ServiceError.h"

namespace kestrova::server {

// A request whose path, key or value breaks the tree's limits.
struct InvalidData : ServiceError {
    explicit InvalidData(const std::string& message) : ServiceError(400, message) {}
};

// A value above a size limit.
struct DataTooLarge : ServiceError {
    explicit DataTooLarge(const std::string& message) : ServiceError(413, message) {}
};

} // namespace kestrova::server
