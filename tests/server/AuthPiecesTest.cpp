// Token signatures, the rate limiter's windows and password hashes, with time as an input.
#include "auth/PasswordHasher.h"
#include "auth/RateLimiter.h"
#include "auth/TokenSigner.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace kestrova::server {
namespace {

using namespace std::chrono_literals;

Key256 key(std::uint8_t fill) {
    Key256 k{};
    k.fill(fill);
    return k;
}

TEST(TokenSignerTest, AcceptsItsOwnTokensUntilTheyExpire) {
    const TokenSigner signer(key(1), 1h);
    const auto now = std::chrono::system_clock::time_point(1702474839s);
    const std::string token = signer.issue("uid-1", now);
    const auto claims = signer.verify(token, now + 59min);
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ(claims->uid, "uid-1");
    TokenSigner::Failure why{};
    EXPECT_FALSE(signer.verify(token, now + 1h, &why));
    EXPECT_EQ(why, TokenSigner::Failure::Expired);
}

TEST(TokenSignerTest, RejectsTamperedAndForeignTokens) {
    const TokenSigner signer(key(1), 1h);
    const TokenSigner other(key(2), 1h);
    const auto now = std::chrono::system_clock::time_point(1702474839s);
    const std::string token = signer.issue("uid-1", now);
    // A token that claims another user, signed by nobody.
    std::string claimsOfB = other.issue("uid-2", now);
    const std::string forged =
        token.substr(0, token.find('.') + 1) +
        claimsOfB.substr(claimsOfB.find('.') + 1, claimsOfB.rfind('.') - claimsOfB.find('.') - 1) +
        token.substr(token.rfind('.'));
    struct Case {
        std::string token;
        TokenSigner::Failure why;
    };
    const std::vector<Case> cases = {
        {other.issue("uid-1", now), TokenSigner::Failure::BadSignature},
        {forged, TokenSigner::Failure::BadSignature},
        {token.substr(0, token.rfind('.')), TokenSigner::Failure::Malformed},
        {"", TokenSigner::Failure::Malformed},
        {"a.b.c", TokenSigner::Failure::Malformed},
        {std::string(5000, 'a'), TokenSigner::Failure::Malformed},
    };
    for (const auto& c : cases) {
        TokenSigner::Failure why{};
        EXPECT_FALSE(signer.verify(c.token, now, &why)) << c.token.substr(0, 40);
        EXPECT_EQ(why, c.why) << c.token.substr(0, 40);
    }
}

TEST(RateLimiterTest, BlocksAtTheLimitUntilTheWindowEnds) {
    RateLimiter limiter(3, 10s);
    const auto t0 = RateLimiter::Clock::time_point(100s);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(limiter.isBlocked("k", t0));
        limiter.recordFailure("k", t0 + std::chrono::seconds(i));
    }
    EXPECT_TRUE(limiter.isBlocked("k", t0 + 9s));
    EXPECT_FALSE(limiter.isBlocked("other", t0 + 9s));
    EXPECT_FALSE(limiter.isBlocked("k", t0 + 10s));
    limiter.recordFailure("k", t0 + 11s);
    EXPECT_FALSE(limiter.isBlocked("k", t0 + 11s));
    limiter.reset("k");
    EXPECT_FALSE(limiter.isBlocked("k", t0 + 11s));
}

TEST(PasswordHasherTest, Argon2idHashesVerifyOnlyTheirPassword) {
    ASSERT_GE(sodium_init(), 0);
    const PasswordHasher hasher;
    const std::string hash = hasher.hash("correct horse");
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    EXPECT_TRUE(hasher.verify(hash, "correct horse"));
    EXPECT_FALSE(hasher.verify(hash, "correct horsE"));
    EXPECT_NE(hasher.hash("correct horse"), hash); // salted
    EXPECT_FALSE(hasher.verifyDummy("correct horse"));
}

} // namespace
} // namespace kestrova::server
