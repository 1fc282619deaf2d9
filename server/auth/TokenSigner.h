#pragma once

#include "auth/ServerSecret.h"

#include <chrono>
#include <optional>

namespace kestrova::server {

// ID tokens: "<header>.<claims>.<signature>" in base64url, the signature HMAC-SHA256 over the
// first two parts. Claims: "sub" (user id), "iat" and "exp" in seconds since 1970 and "expms"
// in milliseconds, which lets tests run with lifetimes below a second.
class TokenSigner {
public:
    struct Claims {
        std::string uid;
        std::chrono::system_clock::time_point expires;
    };
    enum class Failure { Malformed, BadSignature, Expired };

    TokenSigner(const Key256& key, std::chrono::milliseconds lifetime)
        : key_(key)
        , lifetime_(lifetime) {}

    std::string issue(const std::string& uid, std::chrono::system_clock::time_point now) const;
    // The claims of a valid, unexpired token; otherwise why not.
    std::optional<Claims> verify(std::string_view token, std::chrono::system_clock::time_point now,
                                 Failure* why = nullptr) const;
    std::chrono::milliseconds lifetime() const { return lifetime_; }

private:
    Key256 key_;
    std::chrono::milliseconds lifetime_;
};

} // namespace kestrova::server
