/*
 * Verifies OpenID Connect ID tokens for the configured issuers, caching each issuer's key set and
 * the nonces it has accepted between calls. verify splits and decodes the token, finds the
 * provider by "iss", gets keys through keysFor (which refetches through fetchKeys and discover)
 * and checks the signature before any claim is trusted. It then checks audience, times, nonce and
 * subject, spends the nonce and may ask the userinfo endpoint for the address. Each rejection is a
 * ServiceError: 400 for the token, 503 when the provider cannot be reached.
 */
#include "auth/IdTokenVerifier.h"

#include "Log.h"
#include "ServiceError.h"
#include "auth/DocumentFetcher.h"
#include "auth/ServerSecret.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace kestrova::server {

namespace {

using Json = nlohmann::json;

constexpr std::size_t maxTokenBytes = 16 * 1024;
constexpr std::size_t maxNonceBytes = 512;
constexpr std::size_t maxSubjectBytes = 255;

// Every token refusal goes through here, so the caller always sees one code, with the reason after
// the colon.
[[noreturn]] void refuse(const std::string& why) {
    throw ServiceError(400, "INVALID_IDP_RESPONSE : " + why);
}

Json decodePart(std::string_view part) {
    std::string text;
    if (!fromBase64Url(part, text)) {
        refuse("malformed token");
    }
    Json json = Json::parse(text, nullptr, false);
    if (!json.is_object()) {
        refuse("malformed token");
    }
    return json;
}

std::string stringClaim(const Json& claims, const char* name) {
    const auto it = claims.find(name);
    // A missing claim and a claim of another JSON type both read as empty, so "sub": 5 is treated
    // like no "sub".
    return (it != claims.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

IdTokenVerifier::Clock::time_point timeClaim(const Json& claims, const char* name) {
    const auto it = claims.find(name);
    // Seconds since 1970, within what a clock can hold.
    if (it == claims.end() || !it->is_number() || !(it->get<double>() >= 0) ||
        it->get<double>() > 1e11) {
        refuse(std::string("no ") + name);
    }
    return IdTokenVerifier::Clock::time_point(
        std::chrono::seconds(static_cast<long long>(it->get<double>())));
}

// Some providers send booleans as the strings "true" and "false".
bool booleanClaim(const Json& claims, const char* name) {
    const auto it = claims.find(name);
    if (it == claims.end()) {
        return false;
    }
    return (it->is_boolean() && it->get<bool>()) ||
           (it->is_string() && it->get<std::string>() == "true");
}

bool audienceMatches(const Json& claims, const std::vector<std::string>& clientIds) {
    auto ours = [&](const Json& value) {
        return value.is_string() && std::find(clientIds.begin(), clientIds.end(),
                                              value.get<std::string>()) != clientIds.end();
    };
    const auto aud = claims.find("aud");
    if (aud == claims.end()) {
        return false;
    }
    // For an array this first result is replaced; for a string it stands. For example, aud ["x",
    // "y"] with client ids ["y"] matches through any_of.
    bool matched = ours(*aud);
    if (aud->is_array()) {
        matched = std::any_of(aud->begin(), aud->end(), ours);
    }
    // With several audiences, the party the token was issued to must be us.
    const auto azp = claims.find("azp");
    return matched && (azp == claims.end() || ours(*azp));
}

} // namespace

IdTokenVerifier::IdTokenVerifier(IdentityProviderSettings settings)
    : settings_(std::move(settings)) {}

const IdentityProvider* IdTokenVerifier::providerFor(const std::string& issuer) const {
    for (const auto& provider : settings_.providers) {
        if (provider.issuer == issuer) {
            return &provider;
        }
    }
    return nullptr;
}

void IdTokenVerifier::fetchKeys(const IdentityProvider& provider, IssuerKeys& entry,
                                Clock::time_point now) {
    // Even after a successful fetch, the next one waits at least minRefetchInterval.
    entry.nextFetch = now + settings_.minRefetchInterval;
    // fail counts the failure, pushes nextFetch back, logs the reason and throws 503
    // IDP_UNAVAILABLE.
    auto fail = [&](const std::string& why) {
        ++entry.failedFetches;
        auto backoff = std::max(settings_.fetchBackoff, settings_.minRefetchInterval);
        // The wait doubles for each earlier failure until it reaches the cap. With a 60 s base and
        // a 10 min cap, failures 1 to 5 wait 60, 120, 240, 480 and 600 s (960 is capped).
        for (int i = 1; i < entry.failedFetches && backoff < settings_.maxFetchBackoff; ++i) {
            backoff *= 2;
        }
        entry.nextFetch = now + std::min(backoff, settings_.maxFetchBackoff);
        logLine(LogLevel::Warning, why);
        throw ServiceError(503, "IDP_UNAVAILABLE");
    };
    // Discovery runs only when the entry has no key set address; the userinfo endpoint is learned
    // on the same trip.
    if (entry.jwksUri.empty()) {
        Json document;
        try {
            document = discover(provider);
        } catch (const ServiceError&) {
            fail("no usable discovery document");
            return;
        }
        const std::string jwksUri = stringClaim(document, "jwks_uri");
        if (jwksUri.empty() || !isAcceptableProviderUrl(jwksUri, settings_.allowInsecureIssuer)) {
            fail("the discovery document of " + provider.issuer + " names no usable jwks_uri");
            return;
        }
        entry.jwksUri = jwksUri;
        entry.userInfoEndpoint = stringClaim(document, "userinfo_endpoint");
    }
    const FetchedDocument document =
        fetchDocument(entry.jwksUri, settings_.allowInsecureIssuer, settings_.fetchTimeout);
    auto keys = document.status == 200 ? JsonWebKeySet::parse(document.body) : std::nullopt;
    if (!keys) {
        // The discovery document may name another key set by now.
        entry.jwksUri = provider.jwksUri;
        fail("the keys of " + provider.issuer + " could not be fetched: " +
             (document.error.empty() ? "status " + std::to_string(document.status)
                                     : document.error));
        return;
    }
    entry.keys = std::move(*keys);
    // cacheMaxAge gives 0 for a missing, no-store or no-cache header, so expires equals now and
    // the set is stale on the next call; nextFetch still limits refetches to the interval.
    entry.expires = now + std::chrono::seconds(cacheMaxAge(document.cacheControl));
    entry.fetched = true;
    entry.failedFetches = 0;
}

Json IdTokenVerifier::discover(const IdentityProvider& provider) const {
    std::string issuer = provider.issuer;
    // The trailing slash is dropped only to build the fetch address, yet the document's "issuer"
    // must equal the configured string exactly, slash included.
    if (!issuer.empty() && issuer.back() == '/') {
        issuer.pop_back();
    }
    const FetchedDocument discovery =
        fetchDocument(issuer + "/.well-known/openid-configuration", settings_.allowInsecureIssuer,
                      settings_.fetchTimeout);
    Json document = Json::parse(discovery.body, nullptr, false);
    if (discovery.status != 200 || !document.is_object() ||
        stringClaim(document, "issuer") != provider.issuer) {
        logLine(LogLevel::Warning,
                "the discovery document of " + provider.issuer + " is unusable: " +
                    (discovery.error.empty() ? "status " + std::to_string(discovery.status)
                                             : discovery.error));
        throw ServiceError(503, "IDP_UNAVAILABLE");
    }
    return document;
}

std::string IdTokenVerifier::emailFromUserInfo(const IdentityProvider& provider,
                                               const std::string& subject,
                                               const std::string& accessToken) {
    // The endpoint is cached in the same per-issuer entry as the keys; a missing endpoint triggers
    // discovery, which may throw 503.
    IssuerKeys& entry = keys_[provider.issuer];
    if (entry.userInfoEndpoint.empty()) {
        entry.userInfoEndpoint = stringClaim(discover(provider), "userinfo_endpoint");
    }
    if (entry.userInfoEndpoint.empty()) {
        return {}; // the provider has none: the account has no address
    }
    if (!isAcceptableProviderUrl(entry.userInfoEndpoint, settings_.allowInsecureIssuer)) {
        logLine(LogLevel::Warning,
                "the userinfo endpoint of " + provider.issuer + " is not an acceptable address");
        throw ServiceError(503, "IDP_UNAVAILABLE");
    }
    const FetchedDocument answer = fetchDocument(
        entry.userInfoEndpoint, settings_.allowInsecureIssuer, settings_.fetchTimeout, accessToken);
    const Json info = Json::parse(answer.body, nullptr, false);
    // A refused access token is reported as a 400 refusal of the sign-in; other failures of the
    // endpoint become 503.
    if (answer.status == 401 || answer.status == 403) {
        refuse("access token refused by the userinfo endpoint");
    }
    if (answer.status != 200 || !info.is_object()) {
        logLine(
            LogLevel::Warning,
            "the userinfo endpoint of " + provider.issuer + " failed: " +
                (answer.error.empty() ? "status " + std::to_string(answer.status) : answer.error));
        throw ServiceError(503, "IDP_UNAVAILABLE");
    }
    // The answer may belong to another user of the provider: only the token's own counts.
    if (stringClaim(info, "sub") != subject) {
        refuse("userinfo of another subject");
    }
    return booleanClaim(info, "email_verified") ? stringClaim(info, "email") : std::string();
}

const JsonWebKeySet& IdTokenVerifier::keysFor(const IdentityProvider& provider,
                                              const std::string& kid, Clock::time_point now) {
    // operator[] creates the issuer's entry on first use, and the configured jwksUri seeds it. An
    // empty jwksUri leaves the address to discovery in fetchKeys.
    IssuerKeys& entry = keys_[provider.issuer];
    if (entry.jwksUri.empty()) {
        entry.jwksUri = provider.jwksUri;
    }
    // Stale or without the key (the provider may have rotated its keys since), but fetched at
    // most once per interval, whatever the token or the cache headers say.
    const bool stale = !entry.fetched || now >= entry.expires || !entry.keys.has(kid);
    // Before nextFetch, a stale set is returned as it is, and verify then refuses a token whose
    // kid that set lacks.
    if (stale && now >= entry.nextFetch) {
        try {
            fetchKeys(provider, entry, now);
        } catch (const ServiceError&) {
            // A failed refetch is swallowed while earlier keys exist; only a provider that has
            // never been fetched successfully surfaces the 503.
            if (!entry.fetched) {
                throw;
            }
            // Keys fetched before still verify what they signed.
        }
    } else if (!entry.fetched) {
        throw ServiceError(503, "IDP_UNAVAILABLE"); // backing off after a failed fetch
    }
    return entry.keys;
}

void IdTokenVerifier::spendNonce(const std::string& issuer, const std::string& nonce,
                                 Clock::time_point tokenExpires, Clock::time_point now) {
    for (auto it = spentNonces_.begin(); it != spentNonces_.end();) {
        // Expired entries are purged before each lookup. An entry lives until exp plus the clock
        // skew, which is when verify starts refusing that token as expired anyway.
        it = it->second < now ? spentNonces_.erase(it) : std::next(it);
    }
    const auto [it, fresh] =
        spentNonces_.emplace(issuer + '\n' + nonce, tokenExpires + settings_.clockSkew);
    if (!fresh) {
        refuse("nonce already used");
    }
}

std::string IdTokenVerifier::issuerOf(std::string_view token) {
    const std::size_t firstDot = token.find('.');
    // Only the second part is needed, so this finds two dots and checks neither the header nor the
    // signature.
    const std::size_t secondDot =
        firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    if (token.size() > maxTokenBytes || secondDot == std::string_view::npos) {
        refuse("malformed token");
    }
    return stringClaim(decodePart(token.substr(firstDot + 1, secondDot - firstDot - 1)), "iss");
}

IdTokenVerifier::Identity IdTokenVerifier::verify(std::string_view token, const std::string& nonce,
                                                  Clock::time_point now,
                                                  const std::string& accessToken) {
    if (token.size() > maxTokenBytes) {
        refuse("malformed token");
    }
    const std::size_t firstDot = token.find('.');
    const std::size_t lastDot = token.rfind('.');
    // Exactly three parts are required: the slice between the first and last dot must contain no
    // dot, so "a.b.c.d" is refused.
    if (firstDot == std::string_view::npos || firstDot == lastDot ||
        token.substr(firstDot + 1, lastDot - firstDot - 1).find('.') != std::string_view::npos) {
        refuse("malformed token");
    }
    const Json header = decodePart(token.substr(0, firstDot));
    const Json claims = decodePart(token.substr(firstDot + 1, lastDot - firstDot - 1));
    std::string signature;
    if (!fromBase64Url(token.substr(lastDot + 1), signature)) {
        refuse("malformed token");
    }

    const IdentityProvider* provider = providerFor(stringClaim(claims, "iss"));
    if (!provider) {
        refuse("unknown issuer");
    }
    const std::string alg = stringClaim(header, "alg");
    const std::string kid = stringClaim(header, "kid");
    if (!JsonWebKeySet::isSupportedAlgorithm(alg)) {
        std::string named; // the token's word, shown only as letters and digits
        // Only the first 16 bytes are echoed, with every other character replaced: "a b" is shown
        // as "a?b".
        for (const char c : alg.substr(0, 16)) {
            named += std::isalnum(static_cast<unsigned char>(c)) ? c : '?';
        }
        refuse("unsupported signature algorithm" + (named.empty() ? "" : " " + named));
    }
    // Keys are fetched only after the issuer and algorithm pass, so a token with an unknown issuer
    // or algorithm never causes a fetch.
    const JsonWebKeySet& keys = keysFor(*provider, kid, now);
    if (!keys.has(kid)) {
        refuse("unknown signing key");
    }
    if (!keys.verify(kid, alg, token.substr(0, lastDot), signature)) {
        refuse("bad signature");
    }
    // Only a signed token gets this far: what follows is the provider's word.
    if (!audienceMatches(claims, provider->clientIds)) {
        refuse("wrong audience");
    }
    const Clock::time_point expires = timeClaim(claims, "exp");
    const Clock::time_point issued = timeClaim(claims, "iat");
    // With a 60 s skew, a token is accepted only while now is earlier than its exp plus 60 s.
    if (now >= expires + settings_.clockSkew) {
        refuse("token expired");
    }
    if (issued > now + settings_.clockSkew) {
        refuse("token issued in the future");
    }
    const std::string tokenNonce = stringClaim(claims, "nonce");
    // An empty nonce from the caller is refused even when the token carries none, which would
    // otherwise compare equal.
    if (nonce.empty() || nonce.size() > maxNonceBytes || tokenNonce != nonce) {
        refuse("nonce does not match");
    }
    Identity identity;
    identity.issuer = provider->issuer;
    identity.subject = stringClaim(claims, "sub");
    if (identity.subject.empty() || identity.subject.size() > maxSubjectBytes) {
        refuse("no subject");
    }
    if (booleanClaim(claims, "email_verified")) {
        identity.email = stringClaim(claims, "email");
    }
    // The nonce is spent only after every check above has passed, so a refused token uses nothing
    // up. It is spent before the userinfo call, so it stays used even if that call fails.
    spendNonce(provider->issuer, nonce, expires, now);
    // Any "email" claim, even an unverified one, prevents the userinfo lookup.
    if (!claims.contains("email") && !accessToken.empty()) {
        identity.email = emailFromUserInfo(*provider, identity.subject, accessToken);
    }
    return identity;
}

} // namespace kestrova::server
