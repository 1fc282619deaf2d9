#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace kestrova::server {

// argon2id password hashes in libsodium's self-describing string form.
class PasswordHasher {
public:
    std::string hash(std::string_view password) const;
    // Constant-time check. An unknown account is checked against a dummy hash, so a wrong
    // e-mail costs as much time as a wrong password.
    bool verify(const std::string& storedHash, std::string_view password) const;
    bool verifyDummy(std::string_view password) const { return verify(dummyHash(), password); }
    // A hash of a random password with the cost of every other hash. Made at its first use,
    // not at start: a restarting server listens without waiting for a hash.
    const std::string& dummyHash() const;

private:
    mutable std::once_flag dummyMade_;
    mutable std::string dummyHash_;
};

} // namespace kestrova::server
