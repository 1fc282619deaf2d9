#include "tree/PushKeyGenerator.h"

#include <sodium.h>

namespace kestrova::server {

namespace {
constexpr char alphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
}

std::string PushKeyGenerator::next(std::int64_t nowMs) {
    // A clock that steps back keeps the order: reuse the last time and count up.
    const bool sameTime = nowMs <= lastMs_;
    if (sameTime) {
        nowMs = lastMs_;
        int i = 11;
        while (i >= 0 && lastRandom_[i] == 63) {
            lastRandom_[i] = 0;
            --i;
        }
        if (i >= 0) {
            ++lastRandom_[i];
        } else {
            ++nowMs; // all 12 digits overflowed: move on by a millisecond
        }
    } else {
        for (auto& digit : lastRandom_) {
            digit = static_cast<std::uint8_t>(randombytes_uniform(64));
        }
    }
    lastMs_ = nowMs;
    std::string key(20, '-');
    std::int64_t t = nowMs;
    for (int i = 7; i >= 0; --i) {
        key[static_cast<std::size_t>(i)] = alphabet[t % 64];
        t /= 64;
    }
    for (int i = 0; i < 12; ++i) {
        key[static_cast<std::size_t>(8 + i)] = alphabet[lastRandom_[i]];
    }
    return key;
}

} // namespace kestrova::server
