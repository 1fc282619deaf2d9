/*
 * Issues and checks the server's own HS256 tokens. issue serializes the claims, signs
 * "header.claims" with HMAC-SHA256 under key_ and appends the signature. verify recomputes that
 * HMAC before reading any claim, then checks expiry against the clock it is given.
 */
#include "auth/TokenSigner.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

namespace kestrova::server {

namespace {

std::int64_t toMs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

const std::string& headerPart() {
    // The header never changes, so it is encoded once on first use.
    static const std::string header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    return header;
}

} // namespace

std::string TokenSigner::issue(const std::string& uid,
                               std::chrono::system_clock::time_point now) const {
    const std::int64_t expiresMs = toMs(now + lifetime_);
    const nlohmann::json claims = {
        {"sub", uid}, {"iat", toMs(now) / 1000}, {"exp", expiresMs / 1000}, {"expms", expiresMs}};
    std::string token = headerPart() + "." + base64Url(claims.dump());
    const Key256 signature = hmacSha256(key_, token);
    token += ".";
    token += base64Url(
        std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
    return token;
}

std::optional<TokenSigner::Claims> TokenSigner::verify(std::string_view token,
                                                       std::chrono::system_clock::time_point now,
                                                       Failure* why) const {
    auto fail = [why](Failure f) -> std::optional<Claims> {
        if (why) {
            *why = f;
        }
        return std::nullopt;
    };
    // Oversized tokens are refused before any decoding or hashing.
    if (token.size() > 4096) {
        return fail(Failure::Malformed);
    }
    const std::size_t lastDot = token.rfind('.');
    // Two dots are needed: the last one, and at least one before it.
    if (lastDot == std::string_view::npos ||
        token.substr(0, lastDot).find('.') == std::string_view::npos) {
        return fail(Failure::Malformed);
    }
    std::string signature;
    // An HMAC-SHA256 signature is 32 bytes; any other length is reported as malformed, not as a
    // bad signature.
    if (!fromBase64Url(token.substr(lastDot + 1), signature) || signature.size() != 32) {
        return fail(Failure::Malformed);
    }
    const Key256 expected = hmacSha256(key_, token.substr(0, lastDot));
    // CRYPTO_memcmp takes the same time wherever the bytes differ. Because this check comes first,
    // unsigned content is never parsed; the header is covered by the HMAC but never read.
    if (CRYPTO_memcmp(expected.data(), signature.data(), expected.size()) != 0) {
        return fail(Failure::BadSignature);
    }
    const std::string_view signedPart = token.substr(0, lastDot);
    const std::size_t firstDot = signedPart.find('.');
    std::string claimsText;
    // With more than two dots the claims slice contains a '.', which is not base64url, so the
    // decode fails here.
    if (!fromBase64Url(signedPart.substr(firstDot + 1), claimsText)) {
        return fail(Failure::Malformed);
    }
    const auto claims = nlohmann::json::parse(claimsText, nullptr, false);
    // Only "sub" and "expms" are read; "iat" and "exp" are not consulted when verifying.
    if (!claims.is_object() || !claims.contains("sub") || !claims["sub"].is_string() ||
        !claims.contains("expms") || !claims["expms"].is_number_integer()) {
        return fail(Failure::Malformed);
    }
    const std::int64_t expiresMs = claims["expms"].get<std::int64_t>();
    // The token stops working at exactly expms: a now equal to it counts as expired.
    if (toMs(now) >= expiresMs) {
        return fail(Failure::Expired);
    }
    return Claims{claims["sub"].get<std::string>(),
                  std::chrono::system_clock::time_point(std::chrono::milliseconds(expiresMs))};
}

} // namespace kestrova::server
