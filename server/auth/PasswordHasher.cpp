/*
 * Hashes and checks passwords with libsodium's argon2id string API at its interactive cost
 * settings, and keeps one lazily made dummy hash for unknown accounts.
 */
#include "auth/PasswordHasher.h"

#include <sodium.h>

#include <stdexcept>

namespace kestrova::server {

const std::string& PasswordHasher::dummyHash() const {
    // call_once makes the hash once even when several threads ask together; the others wait. The
    // 16 random bytes become 32 hex digits plus the terminating NUL.
    std::call_once(dummyMade_, [this] {
        char random[33];
        unsigned char bytes[16];
        randombytes_buf(bytes, sizeof bytes);
        sodium_bin2hex(random, sizeof random, bytes, sizeof bytes);
        dummyHash_ = hash(random);
    });
    return dummyHash_;
}

std::string PasswordHasher::hash(std::string_view password) const {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        // Any nonzero return throws, so callers never receive an unfilled buffer as a hash.
        throw std::runtime_error("password hashing ran out of memory");
    }
    return out;
}

bool PasswordHasher::verify(const std::string& storedHash, std::string_view password) const {
    // Only 0 means a match; a stored string libsodium cannot read also gives false.
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

} // namespace kestrova::server
