// Token signatures, the rate limiter's windows and password hashes, with time as an input.
#include "auth/AccountStore.h"
#include "auth/DocumentFetcher.h"
#include "auth/EmailAddress.h"
#include "auth/HashWorker.h"
#include "auth/IdentityProviders.h"
#include "auth/PasswordHasher.h"
#include "auth/RateLimiter.h"
#include "auth/TokenSigner.h"
#include "http/TrustedProxies.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>

namespace kestrova::server {
namespace {

using namespace std::chrono_literals;

Key256 key(std::uint8_t fill) {
    Key256 k{};
    k.fill(fill);
    return k;
}

TEST(TokenSignerTest, AcceptsItsOwnTokensUntilTheyExpire) {
    // The signer takes a one-hour lifetime, and the fixed instant keeps the test independent of
    // the real clock.
    const TokenSigner signer(key(1), 1h);
    const auto now = std::chrono::system_clock::time_point(1702474839s);
    const std::string token = signer.issue("uid-1", now);
    // Fifty-nine minutes after issue the token is still inside its lifetime.
    const auto claims = signer.verify(token, now + 59min);
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ(claims->uid, "uid-1");
    TokenSigner::Failure why{};
    // At exactly one hour the token already counts as expired, so the end of the lifetime is
    // exclusive.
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
    // Tokens have three dot-separated parts. This joins the signer's first part, the middle part
    // of the other signer's uid-2 token and the signer's own last part, so only the signature
    // check can catch the swapped claims.
    const std::string forged =
        token.substr(0, token.find('.') + 1) +
        claimsOfB.substr(claimsOfB.find('.') + 1, claimsOfB.rfind('.') - claimsOfB.find('.') - 1) +
        token.substr(token.rfind('.'));
    struct Case {
        std::string token;
        TokenSigner::Failure why;
    };
    // Each case needs its listed failure: a token made with another key, the forged one, one cut
    // before its last dot, an empty string, three parts that are not a token, and an oversized
    // string.
    const std::vector<Case> cases = {
        {other.issue("uid-1", now), TokenSigner::Failure::BadSignature},
        {forged, TokenSigner::Failure::BadSignature},
        {token.substr(0, token.rfind('.')), TokenSigner::Failure::Malformed},
        {"", TokenSigner::Failure::Malformed},
        {"a.b.c", TokenSigner::Failure::Malformed},
        {std::string(5000, 'a'), TokenSigner::Failure::Malformed},
    };
    for (const auto& c : cases) {
        // Each case starts from a value-initialized failure, so the expectation below reads what
        // verify wrote.
        TokenSigner::Failure why{};
        // Only the first 40 characters go into the failure message, which keeps the 5000-character
        // case readable.
        EXPECT_FALSE(signer.verify(c.token, now, &why)) << c.token.substr(0, 40);
        EXPECT_EQ(why, c.why) << c.token.substr(0, 40);
    }
}

TEST(IdentityProvidersTest, KeySetLifetimeAndAcceptableAddresses) {
    struct Lifetime {
        const char* cacheControl;
        long long seconds;
    };
    // cacheMaxAge reads max-age whatever the directive's case, and no-store or no-cache turns the
    // result into 0. An overlong value is capped at 365 × 24 × 3600 = 31,536,000 seconds rather
    // than failing.
    for (const Lifetime& c : std::initializer_list<Lifetime>{
             {"public, max-age=21600, must-revalidate, no-transform", 21600},
             {"Max-Age=60", 60},
             {"", 0},
             {"no-store", 0},
             {"max-age=60, no-cache", 0},
             {"max-age=99999999999999999999", 365LL * 24 * 3600}}) {
        EXPECT_EQ(cacheMaxAge(c.cacheControl), c.seconds) << c.cacheControl;
    }
    struct Address {
        const char* url;
        bool strict;
        bool withLoopback;
    };
    for (const Address& a :
         std::initializer_list<Address>{{"https://accounts.example.com", true, true},
                                        {"http://accounts.example.com", false, false},
                                        {"http://127.0.0.1:8080", false, true},
                                        {"http://[::1]:8080/x", false, true},
                                        {"http://localhost/", false, true},
                                        {"http://127.0.0.1.example.com", false, false},
                                        {"http://localhost.example.com", false, false},
                                        {"https://", false, false},
                                        {"ftp://127.0.0.1", false, false}}) {
        EXPECT_EQ(isAcceptableProviderUrl(a.url, false), a.strict) << a.url;
        EXPECT_EQ(isAcceptableProviderUrl(a.url, true), a.withLoopback) << a.url;
    }
}

TEST(RateLimiterTest, BlocksAtTheLimitUntilTheWindowEnds) {
    // The limit is three failures per key within a ten-second window.
    RateLimiter limiter(3, 10s);
    const auto t0 = RateLimiter::Clock::time_point(100s);
    // Failures land at t0, t0+1s and t0+2s, and before each one the key is still open.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(limiter.isBlocked("k", t0));
        limiter.recordFailure("k", t0 + std::chrono::seconds(i));
    }
    // Nine seconds in, three failures are on record and the key is blocked, while other keys are
    // counted apart.
    EXPECT_TRUE(limiter.isBlocked("k", t0 + 9s));
    EXPECT_FALSE(limiter.isBlocked("other", t0 + 9s));
    // At t0+10s the key is free although two failures are under ten seconds old, so the window
    // runs from the first failure rather than sliding.
    EXPECT_FALSE(limiter.isBlocked("k", t0 + 10s));
    // A failure after the window has ended opens a fresh count of one.
    limiter.recordFailure("k", t0 + 11s);
    EXPECT_FALSE(limiter.isBlocked("k", t0 + 11s));
    limiter.reset("k");
    EXPECT_FALSE(limiter.isBlocked("k", t0 + 11s));
}

TEST(EmailAddressTest, ComparisonFormVisibilityAndBucketKey) {
    struct Case {
        std::string address;
        std::string comparisonForm;
        bool visible;
        std::string bucket;
    };
    // Each row gives an address, its comparison form, whether every character is visible, and its
    // bucket. The comparison form folds case fully (the Kelvin sign to k, ß to ss) and composes A
    // plus a combining diaeresis into ä. The bucket only lowercases the leading characters without
    // folding or composing, so the combining row keeps two code points and the ligature stays one.
    // The zero-width space, plain space, right-to-left override and BEL rows are not visible, yet
    // their comparison form keeps them unchanged.
    const std::vector<Case> cases = {
        {"Kevin@Ex.com", "kevin@ex.com", true, "ke"},
        {"\u212Aevin@ex.com", "kevin@ex.com", true, "ke"}, // Kelvin sign
        {"Stra\u00dfe@x.org", "strasse@x.org", true, "st"},
        {"\u00c4rger@x.org", "\u00e4rger@x.org", true, "\u00e4r"},
        {"A\u0308rger@x.org", "\u00e4rger@x.org", true, "a\u0308"}, // combining: 2 characters
        {"\ufb01x@x.org", "fix@x.org", true, "\ufb01x"},            // the ligature is one
        {".dot@x.org", ".dot@x.org", true, "other"},
        {"a#b@x.org", "a#b@x.org", true, "other"},
        {"a@b", "a@b", true, "a@"},
        {"a@", "a@", true, "other"},
        {"a\u200bb@x.org", "a\u200bb@x.org", false, "a\u200b"},
        {"a b@x.org", "a b@x.org", false, "a "},
        {"ab@x.org\u202e", "ab@x.org\u202e", false, "ab"},
        {"a\x07"
         "b@x.org",
         "a\x07"
         "b@x.org",
         false, "a\x07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(emailComparisonForm(c.address), c.comparisonForm) << c.address;
        EXPECT_EQ(hasOnlyVisibleCharacters(c.address), c.visible) << c.address;
        EXPECT_EQ(userBucketKey(c.address), c.bucket) << c.address;
    }
    // The byte 0xFF never occurs in valid UTF-8, and for such input the expected comparison form
    // is empty.
    EXPECT_EQ(emailComparisonForm("\xff@x.org"), "");
    // isBlank treats tabs and the ideographic space U+3000 as blank, but any visible character
    // makes the string non-blank.
    EXPECT_TRUE(isBlank(" \t"));
    EXPECT_TRUE(isBlank("\u3000"));
    EXPECT_FALSE(isBlank(" x "));
}

// Accounts made by a server that keyed addresses in ASCII lower case are found by their
// comparison form once a newer server has started on the same data.
TEST(AccountStoreTest, OlderAddressKeysAreRekeyedAtStart) {
    // libsodium must be initialized before its functions are used. It returns 0, or 1 if it was
    // already initialized, and -1 on failure.
    ASSERT_GE(sodium_init(), 0);
    // The process id in the directory name keeps concurrent test processes from sharing one
    // database.
    const std::string dir = (std::filesystem::temp_directory_path() /
                             ("kestrova-accounts-" + std::to_string(::getpid())))
                                .string();
    std::filesystem::create_directories(dir);
    {
        // Each block opens the database and secret afresh and closes them at its end, standing for
        // one server start.
        SqliteDatabase db(dir + "/kestrova.sqlite3");
        const ServerSecret secret = ServerSecret::loadOrCreate(dir);
        AccountStore accounts(db, secret);
        const Key256 indexKey = secret.derive("account e-mail index");
        // oldKey builds a key the way the older server did: a hex HMAC-SHA256, under the key
        // derived for the e-mail index, of an address the caller has already lowered.
        auto oldKey = [&](const std::string& lowered) {
            const Key256 mac = hmacSha256(indexKey, lowered);
            return toHex(mac.data(), mac.size());
        };
        // The account goes in with its address key in the old form, next to the address as typed;
        // later checks use only the uid and the address.
        accounts.insertAccount({"uid-1",
                                oldKey("stra\xc3\x9f"
                                       "e@x.org"),
                                "Stra\xc3\x9f"
                                "e@x.org",
                                "h"});
        accounts.insertAccount({"uid-2", oldKey("plain@x.org"), "Plain@x.org", "h"});
    }
    {
        SqliteDatabase db(dir + "/kestrova.sqlite3");
        const ServerSecret secret = ServerSecret::loadOrCreate(dir);
        // The store here is const and only looked up, so the rekeying the test expects must happen
        // while it is constructed.
        const AccountStore accounts(db, secret);
        // An upper-case ASCII spelling finds uid-1, which a key made from the ASCII-lowercased
        // stored address could not match.
        const auto found = accounts.findByEmail("STRASSE@x.org");
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->uid, "uid-1");
        EXPECT_EQ(found->email, "Stra\xc3\x9f"
                                "e@x.org");
        // A plain ASCII address is found too, and the case of the domain is ignored.
        EXPECT_EQ(accounts.findByEmail("plain@X.ORG")->uid, "uid-2");
    }
    {
        // The new keys were stored: a third start finds the account without rekeying again.
        SqliteDatabase db(dir + "/kestrova.sqlite3");
        const ServerSecret secret = ServerSecret::loadOrCreate(dir);
        const AccountStore accounts(db, secret);
        EXPECT_EQ(accounts
                      .findByEmail("stra\xc3\x9f"
                                   "e@X.org")
                      ->uid,
                  "uid-1");
    }
    std::filesystem::remove_all(dir);
}

TEST(RateLimiterTest, AttemptsCountWhenTheyStart) {
    RateLimiter limiter(3, 10s);
    const auto t0 = RateLimiter::Clock::time_point(100s);
    // tryAcquire counts an attempt when it begins rather than when it fails, so three attempts at
    // the same instant use up the whole limit.
    EXPECT_TRUE(limiter.tryAcquire("k", t0));
    EXPECT_TRUE(limiter.tryAcquire("k", t0));
    EXPECT_TRUE(limiter.tryAcquire("k", t0));
    // The fourth attempt is refused while the first three still run.
    EXPECT_FALSE(limiter.tryAcquire("k", t0 + 1s));
    EXPECT_TRUE(limiter.isBlocked("k", t0 + 1s));
    // One succeeded and gives its count back: one more may start.
    limiter.release("k");
    // After one release the count is two, which leaves room for exactly one more.
    EXPECT_TRUE(limiter.tryAcquire("k", t0 + 2s));
    EXPECT_FALSE(limiter.tryAcquire("k", t0 + 2s));
    // t0+10s is where the window that began at t0 ends, so the count starts over.
    EXPECT_TRUE(limiter.tryAcquire("k", t0 + 10s)); // a new window
    // Counts are kept per key.
    EXPECT_TRUE(limiter.tryAcquire("other", t0));
}

TEST(HashWorkerTest, SignInsGoFirstAndHaveAQueueOfTheirOwn) {
    // The expectations below treat the sign-up queue as holding two waiting tasks beside the one
    // that is running.
    HashWorker worker(4, 2);
    std::mutex mutex;
    std::vector<std::string> order;
    // record copies the name into the task it returns, because the argument is gone by the time
    // the task runs. The vector is guarded because the tasks run on the worker, not on the test
    // thread.
    auto record = [&](const std::string& name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
        };
    };
    // The first sign-up holds the worker until the others are queued.
    std::promise<void> running;
    std::future<void> isRunning = running.get_future();
    std::promise<void> release;
    // The task can hold a copy of a shared_future but not of the promise. up0 blocks on it until
    // release is set.
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(worker.post(HashWorker::Queue::SignUp, [&, released] {
        running.set_value();
        released.wait();
        record("up0")();
    }));
    // Waiting here guarantees up0 has left its queue and is executing before the others are
    // posted, so the queue counts below are exact.
    isRunning.wait();
    EXPECT_TRUE(worker.post(HashWorker::Queue::SignUp, record("up1")));
    EXPECT_TRUE(worker.post(HashWorker::Queue::SignUp, record("up2")));
    EXPECT_FALSE(worker.post(HashWorker::Queue::SignUp, record("up3"))); // its queue is full
    EXPECT_TRUE(worker.post(HashWorker::Queue::SignIn, record("in1")));  // sign-ins still get in
    EXPECT_TRUE(worker.post(HashWorker::Queue::SignIn, record("in2")));
    release.set_value();
    worker.stop(); // runs what is queued
    // Both sign-ins run before the sign-ups that were queued ahead of them, and the refused up3
    // never runs.
    EXPECT_EQ(order, (std::vector<std::string>{"up0", "in1", "in2", "up1", "up2"}));
}

TEST(TrustedProxiesTest, TheClientIsTheLastAddressNoTrustedProxyWrote) {
    TrustedProxies proxies;
    ASSERT_TRUE(proxies.add("10.0.0.1"));
    ASSERT_TRUE(proxies.add("192.168.0.0/16"));
    ASSERT_TRUE(proxies.add("fd00::/8"));
    // A prefix longer than 32 bits is invalid for IPv4, and host names are refused.
    EXPECT_FALSE(proxies.add("10.0.0.1/33"));
    EXPECT_FALSE(proxies.add("proxy.example.org"));
    struct Case {
        const char* peer;
        const char* forwardedFor;
        const char* client;
    };
    const std::vector<Case> cases = {
        {"203.0.113.5", "198.51.100.1", "203.0.113.5"}, // not a proxy: the header is ignored
        {"10.0.0.1", "", "10.0.0.1"},
        {"10.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"10.0.0.1", "6.6.6.6, 198.51.100.1", "198.51.100.1"},     // the client wrote 6.6.6.6
        {"10.0.0.1", "198.51.100.1, 192.168.3.4", "198.51.100.1"}, // through two proxies
        {"10.0.0.1", " 198.51.100.1:5678 ", "198.51.100.1"},
        {"10.0.0.1", "[2001:db8::7]:443", "2001:db8::7"},
        {"10.0.0.1", "garbage", "10.0.0.1"},
        {"::ffff:10.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"fd12::1", "2001:db8::9", "2001:db8::9"},
        {"10.0.0.2", "198.51.100.1", "10.0.0.2"},
    };
    for (const auto& c : cases) {
        const auto client =
            proxies.clientAddress(boost::asio::ip::make_address(c.peer), c.forwardedFor);
        EXPECT_EQ(addressKey(client), c.client) << c.peer << " / " << c.forwardedFor;
    }
}

TEST(PasswordHasherTest, Argon2idHashesVerifyOnlyTheirPassword) {
    ASSERT_GE(sodium_init(), 0);
    const PasswordHasher hasher;
    const std::string hash = hasher.hash("correct horse");
    // rfind from position 0 checks only the prefix, so the stored string starts with the argon2id
    // identifier and does not contain the password.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    EXPECT_TRUE(hasher.verify(hash, "correct horse"));
    EXPECT_FALSE(hasher.verify(hash, "correct horsE"));
    EXPECT_NE(hasher.hash("correct horse"), hash); // salted
    // verifyDummy fails for any password, the empty one included, so an unknown account never
    // signs in.
    EXPECT_FALSE(hasher.verifyDummy("correct horse"));
    EXPECT_FALSE(hasher.verifyDummy(""));
    // An unknown account costs what a known one does: the dummy has the same parameters.
    EXPECT_EQ(hasher.dummyHash().rfind("$argon2id$", 0), 0u);
    // crypto_pwhash_str_needs_rehash returns 0 only when the string was made with the given
    // limits, here libsodium's interactive ones.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(hasher.dummyHash().c_str(),
                                             crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    EXPECT_EQ(hasher.dummyHash(), hasher.dummyHash()); // made once, not per check
}

} // namespace
} // namespace kestrova::server
