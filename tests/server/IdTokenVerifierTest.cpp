// The key-set cache of the ID token check, on a virtual clock (the time passed to verify), against
// the test provider on loopback: how often a provider is asked for its keys, whatever its tokens
// and its cache headers say, and how a provider that fails is left alone for a while.
#include "auth/IdTokenVerifier.h"
#include "ServiceError.h"
#include "TestOpenIdProvider.h"

#include <gtest/gtest.h>

namespace kestrova::server {
namespace {

using namespace std::chrono_literals;
using test::TestOpenIdProvider;
using Clock = IdTokenVerifier::Clock;

class IdTokenVerifierTest : public ::testing::Test {
protected:
    IdTokenVerifierTest() : verifier(settings()) {}

    IdentityProviderSettings settings() const {
        IdentityProviderSettings settings;
        settings.providers = {{provider.issuer(), {TestOpenIdProvider::clientId}, ""}};
        settings.allowInsecureIssuer = true;
        return settings;
    }

    // Checks a fresh token at `start + after`; "" when it was accepted, else the refusal.
    std::string check(std::chrono::seconds after, const std::string& keyId = "") {
        TestOpenIdProvider::TokenSpec spec;
        spec.nonce = "nonce-" + std::to_string(++nonces) + "-0123456789";
        spec.keyId = keyId;
        spec.lifetime = 3600s;
        try {
            verifier.verify(provider.mint(spec), spec.nonce, start + after);
            return "";
        } catch (const ServiceError& e) {
            return std::to_string(e.status) + " " + e.what();
        }
    }

    TestOpenIdProvider provider;
    IdTokenVerifier verifier;
    const Clock::time_point start = Clock::now();
    int nonces = 0;
};

constexpr const char* unknownKey = "400 INVALID_IDP_RESPONSE : unknown signing key";
constexpr const char* unavailable = "503 IDP_UNAVAILABLE";

TEST_F(IdTokenVerifierTest, KeysAreFetchedAtMostOnceAMinuteWhateverTheCacheHeadersSay) {
    for (const char* cacheControl : {"", "no-store", "no-cache", "max-age=0"}) {
        SCOPED_TRACE(cacheControl);
        provider.setKeySetCacheControl(cacheControl);
        IdTokenVerifier fresh(settings());
        std::swap(verifier, fresh);
        const int before = provider.keySetFetches();
        EXPECT_EQ(check(0s), "");
        EXPECT_EQ(provider.keySetFetches(), before + 1);
        // Made-up key ids and tokens after the keys' (absent) lifetime: no fetch within the minute.
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(check(std::chrono::seconds(1 + i), "made-up-" + std::to_string(i)),
                      unknownKey);
        }
        EXPECT_EQ(check(59s), "");
        EXPECT_EQ(provider.keySetFetches(), before + 1);
        // A minute on, one fetch more for all of them.
        EXPECT_EQ(check(60s, "made-up"), unknownKey);
        EXPECT_EQ(check(61s, "made-up"), unknownKey);
        EXPECT_EQ(check(62s), "");
        EXPECT_EQ(provider.keySetFetches(), before + 2);
    }
}

TEST_F(IdTokenVerifierTest, AFailedFetchIsRetriedOnlyAfterAGrowingPause) {
    provider.setKeySetStatus(500);
    // (seconds after the start, fetches by then): retries after 60, 120 and 240 seconds.
    const std::vector<std::pair<int, int>> steps = {{0, 1},   {1, 1},   {59, 1},  {60, 2}, {61, 2},
                                                    {179, 2}, {180, 3}, {419, 3}, {420, 4}};
    for (const auto& [at, fetches] : steps) {
        EXPECT_EQ(check(std::chrono::seconds(at)), unavailable) << at;
        EXPECT_EQ(provider.keySetFetches(), fetches) << at;
    }
    // Once the provider is back, the next retry brings the keys.
    provider.setKeySetStatus(200);
    EXPECT_EQ(check(899s), unavailable);
    EXPECT_EQ(check(900s), "");
    EXPECT_EQ(provider.keySetFetches(), 5);
}

TEST_F(IdTokenVerifierTest, KeysFetchedBeforeStillServeWhileTheProviderFails) {
    EXPECT_EQ(check(0s), "");
    provider.setKeySetStatus(503);
    EXPECT_EQ(check(60s, "rotated?"), unknownKey); // the refetch failed; no 503 for this
    EXPECT_EQ(check(61s), "");
    EXPECT_EQ(check(100s, "rotated?"), unknownKey);
    EXPECT_EQ(provider.keySetFetches(), 2);
}

} // namespace
} // namespace kestrova::server
