/*
 * Turns a published JSON Web Key Set into OpenSSL public keys and checks JWS signatures with them.
 * parse reads each entry of "keys" and keeps only signing keys of the RSA, P-256 and Ed25519
 * kinds. Each key is built by a helper that decodes base64url fields and hands the raw numbers or
 * points to OpenSSL, and entries that fail any check are dropped without notice. The resulting map
 * from key id to Key records the algorithm each key may verify and is only read after parse.
 * verify looks a key up there and passes it to verifyWith, which converts ES256 signatures to DER
 * and sets PS256 padding before OpenSSL's one-shot verification.
 */
#include "auth/JsonWebKeySet.h"

#include "auth/ServerSecret.h"

#include <nlohmann/json.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace kestrova::server {

namespace {

using Json = nlohmann::json;

// A missing member and a member of another JSON type both come back as an empty string, so callers
// treat absent and wrong-typed fields alike.
std::string field(const Json& key, const char* name) {
    const auto it = key.find(name);
    return (it != key.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The builder stays owned by the caller. Any failing step leaves key null, and then null is
// returned rather than a shared_ptr wrapping a null pointer.
std::shared_ptr<EVP_PKEY> keyFromParams(const char* type, OSSL_PARAM_BLD* builder) {
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* key = nullptr;
    if (params && context && EVP_PKEY_fromdata_init(context) == 1) {
        EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params);
    }
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    return key ? std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free) : nullptr;
}

// Reads "n" and "e" as big-endian unsigned integers and builds an RSA public key from them, or
// returns null.
std::shared_ptr<EVP_PKEY> rsaKey(const Json& jwk) {
    std::string n;
    std::string e;
    // The modulus must decode to 256 to 1024 bytes (2048 to 8192 bits) and the exponent to 1 to 8
    // bytes. A 2048-bit key, whose "n" decodes to 256 bytes, just passes.
    if (!fromBase64Url(field(jwk, "n"), n) || !fromBase64Url(field(jwk, "e"), e) ||
        n.size() < 2048 / 8 || n.size() > 8192 / 8 || e.empty() || e.size() > 8) {
        return nullptr;
    }
    BIGNUM* modulus = BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()),
                                static_cast<int>(n.size()), nullptr);
    BIGNUM* exponent = BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()),
                                 static_cast<int>(e.size()), nullptr);
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    std::shared_ptr<EVP_PKEY> key;
    if (modulus && exponent && builder &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, modulus) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, exponent) == 1) {
        key = keyFromParams("RSA", builder);
    }
    // These run on every path, success or not; BN_free and OSSL_PARAM_BLD_free do nothing when
    // given null.
    OSSL_PARAM_BLD_free(builder);
    BN_free(modulus);
    BN_free(exponent);
    return key;
}

// Accepts only "crv":"P-256" with "x" and "y" each decoding to exactly 32 bytes, the coordinate
// size of that curve, so the point below is 65 bytes.
std::shared_ptr<EVP_PKEY> p256Key(const Json& jwk) {
    std::string x;
    std::string y;
    if (field(jwk, "crv") != "P-256" || !fromBase64Url(field(jwk, "x"), x) ||
        !fromBase64Url(field(jwk, "y"), y) || x.size() != 32 || y.size() != 32) {
        return nullptr;
    }
    const std::string point = std::string(1, '\x04') + x + y; // uncompressed form
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    std::shared_ptr<EVP_PKEY> key;
    // prime256v1 is OpenSSL's name for P-256; the length 0 passed with it makes the builder
    // measure the string itself.
    char group[] = "prime256v1";
    if (builder &&
        OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, group, 0) == 1 &&
        OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                         point.size()) == 1) {
        key = keyFromParams("EC", builder);
    }
    OSSL_PARAM_BLD_free(builder);
    return key;
}

// An Ed25519 public key is just the 32 raw bytes of "x", given to OpenSSL directly without a
// parameter builder.
std::shared_ptr<EVP_PKEY> ed25519Key(const Json& jwk) {
    std::string x;
    if (field(jwk, "crv") != "Ed25519" || !fromBase64Url(field(jwk, "x"), x) || x.size() != 32) {
        return nullptr;
    }
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(x.data()), x.size());
    return key ? std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free) : nullptr;
}

// JWS carries an ECDSA signature as r and s of 32 bytes each; OpenSSL wants DER.
std::string derFromRawEcdsa(std::string_view raw) {
    // Any other length yields an empty string, which verifyWith takes as a failed signature.
    if (raw.size() != 64) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    ECDSA_SIG* sig = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(bytes, 32, nullptr);
    BIGNUM* s = BN_bin2bn(bytes + 32, 32, nullptr);
    std::string der;
    if (sig && r && s && ECDSA_SIG_set0(sig, r, s) == 1) {
        r = s = nullptr; // owned by sig now
        unsigned char* out = nullptr;
        const int size = i2d_ECDSA_SIG(sig, &out);
        if (size > 0) {
            der.assign(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size));
        }
        OPENSSL_free(out);
    }
    // After a successful set0 these are null and BN_free does nothing; after a failure they still
    // hold their numbers and are freed here.
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return der;
}

} // namespace

// The four JWS algorithm names verifyWith can check; any other name, "none" included, gets false.
bool JsonWebKeySet::isSupportedAlgorithm(const std::string& alg) {
    return alg == "RS256" || alg == "PS256" || alg == "ES256" || alg == "EdDSA";
}

std::optional<JsonWebKeySet> JsonWebKeySet::parse(std::string_view text) {
    // Parsing without exceptions gives a discarded value for bad text, which is not an object, so
    // broken JSON returns nullopt just like a missing "keys" array. An empty "keys" array gives a
    // set with no keys, not nullopt.
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("keys") || !json["keys"].is_array()) {
        return std::nullopt;
    }
    JsonWebKeySet set;
    std::size_t unnamed = 0;
    for (const Json& jwk : json["keys"]) {
        if (!jwk.is_object()) {
            continue;
        }
        const std::string kid = field(jwk, "kid");
        const std::string use = field(jwk, "use");
        const std::string kty = field(jwk, "kty");
        const std::string alg = field(jwk, "alg");
        // A key without "use" counts as a signing key; "enc" or any other value drops it.
        if (!use.empty() && use != "sig") {
            continue;
        }
        Key key;
        // An RSA key without "alg" is stored as "RSA" so Key::fits accepts it for RS256 and PS256
        // alike; EC and OKP keys are stored under their one algorithm either way. A mismatched
        // "alg", say "ES256" on an RSA key, matches no branch and leaves the key null.
        if (kty == "RSA" && (alg.empty() || alg == "RS256" || alg == "PS256")) {
            key = {alg.empty() ? "RSA" : alg, rsaKey(jwk)};
        } else if (kty == "EC" && (alg.empty() || alg == "ES256")) {
            key = {"ES256", p256Key(jwk)};
        } else if (kty == "OKP" && (alg.empty() || alg == "EdDSA")) {
            key = {"EdDSA", ed25519Key(jwk)};
        }
        // A helper's refusal also leaves the key null and drops it. Unnamed keys get the names
        // "\n0", "\n1" and so on in order, so several can be kept; a later key with an already
        // used kid replaces the earlier one.
        if (key.key) {
            // A key without an id is found only by tokens that name none.
            set.keys_[kid.empty() ? "\n" + std::to_string(unnamed++) : kid] = std::move(key);
        }
    }
    return set;
}

bool JsonWebKeySet::verify(const std::string& kid, const std::string& alg,
                           std::string_view signedPart, std::string_view signature) const {
    // A named kid uses only that key, without falling back to the others; an unknown kid fails.
    if (!kid.empty()) {
        const auto it = keys_.find(kid);
        return it != keys_.end() && verifyWith(it->second, alg, signedPart, signature);
    }
    // Without a kid every key is tried in the map's order, named ones included; verifyWith skips
    // keys of another algorithm, and the first that verifies wins.
    for (const auto& [name, key] : keys_) {
        if (verifyWith(key, alg, signedPart, signature)) {
            return true;
        }
    }
    return false;
}

bool JsonWebKeySet::verifyWith(const Key& key, const std::string& alg, std::string_view signedPart,
                               std::string_view signature) {
    // Refusing a mismatched algorithm keeps a token from choosing how a key is used, for example
    // an ES256 header against an RSA key.
    if (!key.fits(alg)) {
        return false;
    }
    std::string encoded;
    if (alg == "ES256") {
        encoded = derFromRawEcdsa(signature);
        if (encoded.empty()) {
            return false;
        }
        // encoded lives until the function returns, so the view now held by signature stays valid
        // through the verification.
        signature = encoded;
    }
    // EVP_DigestVerifyInit sets keyContext to a context that belongs to context, so freeing
    // context frees both.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_PKEY_CTX* keyContext = nullptr;
    // EdDSA hashes inside the signature scheme: no digest of our own.
    const EVP_MD* digest = alg == "EdDSA" ? nullptr : EVP_sha256();
    bool ok =
        context && EVP_DigestVerifyInit(context, &keyContext, digest, nullptr, key.key.get()) == 1;
    if (ok && alg == "PS256") {
        // RFC 7518: MGF1 with SHA-256 and a salt as long as the hash.
        ok = EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST) == 1 &&
             EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha256()) == 1;
    }
    // Only a return of 1 counts; 0 for a wrong signature and negative values for errors both give
    // false.
    ok = ok && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                                signature.size(),
                                reinterpret_cast<const unsigned char*>(signedPart.data()),
                                signedPart.size()) == 1;
    EVP_MD_CTX_free(context);
    return ok;
}

} // namespace kestrova::server
