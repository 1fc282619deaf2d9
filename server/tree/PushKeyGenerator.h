#pragma once

#include <cstdint>
#include <string>

namespace kestrova::server {

// Keys for POST: 20 characters, 8 of time in milliseconds then 12 random ones, from an alphabet
// whose byte order is its value order, so a later key always sorts after an earlier one.
class PushKeyGenerator {
public:
    std::string next(std::int64_t nowMs);

private:
    std::int64_t lastMs_ = -1;
    std::uint8_t lastRandom_[12] = {};
};

} // namespace kestrova::server
