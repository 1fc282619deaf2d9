#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace kestrova::server {

// The public keys an OpenID provider publishes (RFC 7517), by key id. RSA keys verify RS256
// signatures and P-256 keys ES256 ones; keys of other kinds, and keys meant for encryption,
// are left out.
class JsonWebKeySet {
public:
    // nullopt when `json` is not a key set.
    static std::optional<JsonWebKeySet> parse(std::string_view json);

    bool has(const std::string& kid) const { return keys_.count(kid) != 0; }
    std::size_t size() const { return keys_.size(); }
    // True when the key `kid` made `signature` over `signedPart` with algorithm `alg` ("RS256"
    // or "ES256"; an algorithm that does not fit the key is refused).
    bool verify(const std::string& kid, const std::string& alg, std::string_view signedPart,
                std::string_view signature) const;

private:
    struct Key {
        std::string alg; // "RS256" or "ES256"
        std::shared_ptr<EVP_PKEY> key;
    };
    std::map<std::string, Key> keys_;
};

} // namespace kestrova::server
