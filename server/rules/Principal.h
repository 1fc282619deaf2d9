#pragma once

#include <string>
#include <string_view>

namespace kestrova::server {

// Who sends a request: a user id, or nobody when the request carries no token.
struct Principal {
    std::string uid;
    bool signedIn() const { return !uid.empty(); }
};

// What the rules may ask about accounts, without seeing any address in the clear.
class AccountDirectory {
public:
    virtual ~AccountDirectory() = default;
    // True when `email` is the address of account `uid`, compared in its comparison form
    // (NFKC, then full case folding).
    virtual bool hasEmail(const std::string& uid, std::string_view email) const = 0;
    // True while account `uid` exists (not deleted, here or through another instance).
    virtual bool exists(const std::string& uid) const = 0;
};

} // namespace kestrova::server
