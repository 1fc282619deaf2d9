#pragma once

#include "auth/IdentityProviders.h"
#include "auth/JsonWebKeySet.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace kestrova::server {

struct IdentityProviderSettings {
    std::vector<IdentityProvider> providers;
    // http issuers on the loopback interface (a test provider).
    bool allowInsecureIssuer = false;
    // How far the provider's clock may be off from ours.
    std::chrono::seconds clockSkew{60};
    // A token naming a key we do not know makes us fetch the key set again, but not more often
    // than this: tokens with made-up key ids must not turn us into a client that hammers the
    // provider.
    // The bound holds whatever the key set's Cache-Control says (none, no-store, max-age=0).
    std::chrono::milliseconds minRefetchInterval{std::chrono::seconds(60)};
    // After a failed fetch the next waits this long (at least minRefetchInterval), doubling
    // with each further failure up to maxFetchBackoff; a provider that is down is not
    // hammered either.
    std::chrono::milliseconds fetchBackoff{std::chrono::seconds(60)};
    std::chrono::milliseconds maxFetchBackoff{std::chrono::minutes(10)};
    std::chrono::milliseconds fetchTimeout{std::chrono::seconds(10)};
};

// Checks an OpenID Connect ID token of a configured issuer: the signature against the issuer's
// published keys, "iss", "aud" (one of our client ids), "exp" and "iat" within the clock skew,
// and "nonce" (equal to the one the client made for this sign-in, and never accepted before).
// Key sets are fetched from the issuer's discovery document (or the configured jwks address)
// and kept as long as their Cache-Control max-age allows. Not thread-safe: one worker calls it.
class IdTokenVerifier {
public:
    using Clock = std::chrono::system_clock;
    struct Identity {
        std::string issuer;
        std::string subject;
        std::string email; // empty unless the provider verified it
    };

    explicit IdTokenVerifier(IdentityProviderSettings settings);

    bool hasProviders() const { return !settings_.providers.empty(); }
    // The token's unchecked "iss" claim, to pick the verifier of that issuer; throws
    // ServiceError (400 INVALID_IDP_RESPONSE : malformed token) when the token is no JWS.
    static std::string issuerOf(std::string_view idToken);
    // The identity the token proves; throws ServiceError (400 INVALID_IDP_RESPONSE with the
    // reason, 503 IDP_UNAVAILABLE when the keys cannot be fetched).
    // With an `accessToken` and no "email" in the token, the address comes from the
    // provider's userinfo endpoint (OpenID Connect Core 5.3), for the token's subject only.
    Identity verify(std::string_view idToken, const std::string& nonce, Clock::time_point now,
                    const std::string& accessToken = {});

private:
    struct IssuerKeys {
        JsonWebKeySet keys;
        std::string jwksUri;
        std::string userInfoEndpoint;
        Clock::time_point expires{};
        // No fetch before this: the refetch bound, or the backoff after a failure.
        Clock::time_point nextFetch{};
        int failedFetches = 0;
        bool fetched = false;
    };

    const IdentityProvider* providerFor(const std::string& issuer) const;
    // The key set that holds `kid`, fetching it when it is stale or does not know the key.
    const JsonWebKeySet& keysFor(const IdentityProvider& provider, const std::string& kid,
                                 Clock::time_point now);
    void fetchKeys(const IdentityProvider& provider, IssuerKeys& entry, Clock::time_point now);
    // The provider's discovery document; throws ServiceError 503 IDP_UNAVAILABLE.
    nlohmann::json discover(const IdentityProvider& provider) const;
    // The verified address the userinfo endpoint gives for `subject`, or empty.
    std::string emailFromUserInfo(const IdentityProvider& provider, const std::string& subject,
                                  const std::string& accessToken);
    void spendNonce(const std::string& issuer, const std::string& nonce,
                    Clock::time_point tokenExpires, Clock::time_point now);

    IdentityProviderSettings settings_;
    std::map<std::string, IssuerKeys> keys_;
    // Nonces already accepted, until the token that carried them has expired.
    std::map<std::string, Clock::time_point> spentNonces_;
};

} // namespace kestrova::server
