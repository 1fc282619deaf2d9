#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace kestrova::server {

// The public keys an OpenID provider publishes (RFC 7517), by key id. RSA keys verify RS256
// and PS256 signatures, P-256 keys ES256 and Ed25519 keys EdDSA ones (RFC 8037); a key whose
// "alg" is set verifies only that algorithm. Keys of other kinds, and keys meant for
// encryption, are left out. A key without "kid" is kept too: a token without "kid" is checked
// against every key that fits its algorithm (a set of one key often names none).
class JsonWebKeySet {
public:
    // nullopt when `json` is not a key set.
    static std::optional<JsonWebKeySet> parse(std::string_view json);

    // True when a token naming `kid` (or naming none: "") has a key to be checked against.
    bool has(const std::string& kid) const {
        return kid.empty() ? !keys_.empty() : keys_.count(kid) != 0;
    }
    std::size_t size() const { return keys_.size(); }
    // True when the key `kid` (or, for "", any key) made `signature` over `signedPart` with
    // algorithm `alg`; an algorithm that does not fit the key is refused.
    bool verify(const std::string& kid, const std::string& alg, std::string_view signedPart,
                std::string_view signature) const;
    static bool isSupportedAlgorithm(const std::string& alg);

private:
    struct Key {
        std::string alg; // "RS256", "PS256", "ES256", "EdDSA", or "RSA" for either RSA one
        std::shared_ptr<EVP_PKEY> key;
        bool fits(const std::string& wanted) const {
            return alg == wanted || (alg == "RSA" && (wanted == "RS256" || wanted == "PS256"));
        }
    };
    static bool verifyWith(const Key& key, const std::string& alg, std::string_view signedPart,
                           std::string_view signature);
    std::map<std::string, Key> keys_;
};

} // namespace kestrova::server
