// Sign-in with an OpenID provider's ID token against the real server, with a provider of our
// own on loopback: new and returning users, every way a token can be wrong, replay, key rotation.
#include "ServerProcess.h"
#include "TestAccounts.h"
#include "TestOpenIdProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;
using Spec = TestOpenIdProvider::TokenSpec;

// Each call returns a nonce no earlier call returned, because the counter is static and only ever
// grows across all tests in the binary; the first call gives "nonce-1-0123456789abcdef".
std::string freshNonce() {
    static int counter = 0;
    return "nonce-" + std::to_string(++counter) + "-0123456789abcdef";
}

// Every test here talks to a real server that reads its providers from a file written by the
// loopback provider, so the file must exist before the server starts.
class IdpSignInTest : public ::testing::Test {
protected:
    // The members dir and provider are declared before server and http, so both exist when this
    // body writes the config and starts the server. The refetch-interval option is given "0" so
    // that a fetch can follow each key rotation at once, as the rotation test counts.
    IdpSignInTest() {
        provider.writeServerConfig(dir.path() + "/providers.json");
        server = std::make_unique<ServerProcess>(
            dir.path() + "/data",
            std::vector<std::string>{"--identity-providers", dir.path() + "/providers.json",
                                     "--allow-insecure-issuer", "--idp-refetch-interval-ms", "0"});
        // Built only after the server, since it needs the port the server listens on.
        http = std::make_unique<HttpClient>(server->port());
    }

    // Sends the token and the nonce exactly as given, so a test can pair a token with a nonce
    // other than the one it carries, or with none.
    HttpResult signIn(const std::string& token, const std::string& nonce) const {
        return http->post("/auth/v1/accounts:signInWithIdp",
                          Json{{"idToken", token}, {"nonce", nonce}}.dump());
    }
    // A token for `spec` with a nonce of its own, sent with that nonce.
    HttpResult signIn(Spec spec) {
        // The spec is taken by value, so this nonce never reaches the caller's Spec, and each call
        // gets a nonce of its own; table-driven cases therefore never collide as replays.
        spec.nonce = freshNonce();
        return signIn(provider.mint(spec), spec.nonce);
    }

    TempDir dir;
    TestOpenIdProvider provider;
    // Held by pointer so it can be started in the constructor body after the config file exists.
    std::unique_ptr<ServerProcess> server;
    // Held by pointer so a test can replace it after a restart.
    std::unique_ptr<HttpClient> http;
};

TEST_F(IdpSignInTest, NewUserGetsAnAccountAndComesBackToIt) {
    const auto first = signIn(Spec{});
    ASSERT_EQ(first.status, 200) << first.body;
    const Json session = first.json();
    EXPECT_EQ(session["email"], "user1@example.org");
    EXPECT_EQ(session["isNewUser"], true);
    // The local id handed out for a provider's user is 28 characters long.
    EXPECT_EQ(session["localId"].get<std::string>().size(), 28u);
    EXPECT_FALSE(session["refreshToken"].get<std::string>().empty());

    // The session is an ordinary one: its token reads the user's own node.
    const std::string uid = session["localId"];
    // The lookup route accepts the session's idToken, which shows the provider sign-in made a
    // session like any other.
    const auto lookup =
        http->post("/auth/v1/accounts:lookup", Json{{"idToken", session["idToken"]}}.dump());
    EXPECT_EQ(lookup.json()["users"][0]["email"], "user1@example.org");

    // A returning user (also after a restart, and signed with the other key) gets the same one.
    server->restart();
    // The client is rebuilt with the port read from the server after its restart.
    http = std::make_unique<HttpClient>(server->port());
    Spec again;
    // Same default subject as the first sign-in but signed with the elliptic key, so the account
    // is found by subject whichever key signed.
    again.elliptic = true;
    const auto second = signIn(again);
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(second.json()["localId"], uid);
    EXPECT_EQ(second.json()["isNewUser"], false);

    // Another user of the provider gets another account.
    Spec other;
    // A different subject with a different address must map to a different local id.
    other.subject = "user-2";
    other.email = "user2@example.org";
    const auto third = signIn(other);
    ASSERT_EQ(third.status, 200) << third.body;
    EXPECT_NE(third.json()["localId"], uid);
}

TEST_F(IdpSignInTest, RefusesTokensThatAreWrongInAnyWay) {
    struct Case {
        const char* what;
        Spec spec;
        const char* reason;
    };
    // The vector is sized first and filled by index so each case can set Spec fields after its
    // aggregate initialisation.
    std::vector<Case> cases(8);
    cases[0] = {"wrong audience", {}, "wrong audience"};
    cases[0].spec.audience = "somebody-elses-app";
    cases[1] = {"expired", {}, "token expired"};
    // Together with case 6, whose lifetime is only -20s, this brackets the minute of clock skew
    // the server allows.
    cases[1].spec.lifetime = -120s; // beyond the minute of clock skew
    cases[1].spec.issuedAgo = 800s;
    cases[2] = {"signed with a key the provider does not publish", {}, "bad signature"};
    cases[2].spec.signedByStranger = true;
    cases[3] = {"unknown issuer", {}, "unknown issuer"};
    cases[3].spec.issuer = "https://issuer.example.net";
    cases[4] = {"issued in the future", {}, "token issued in the future"};
    // A negative issuedAgo puts the issue time five minutes ahead of the server's clock.
    cases[4].spec.issuedAgo = -300s;
    cases[5] = {"P-256 key, wrong audience", {}, "wrong audience"};
    cases[5].spec.elliptic = true;
    // An empty audience on the elliptic key shows the audience check applies whatever kind of key
    // signed.
    cases[5].spec.audience = "";
    // A null reason marks a case that must succeed; the loop below skips the refusal checks for
    // it.
    cases[6] = {"expired within the clock skew is still good", {}, nullptr};
    cases[6].spec.lifetime = -20s;
    cases[6].spec.issuedAgo = 600s;
    cases[7] = {"an expiry beyond any clock", {}, "no exp"};
    // About 31,700 years ahead; the server answers "no exp", treating an expiry this far out as if
    // the claim were absent.
    cases[7].spec.lifetime = std::chrono::seconds(1'000'000'000'000LL);
    for (const Case& c : cases) {
        const auto result = signIn(c.spec);
        if (!c.reason) {
            EXPECT_EQ(result.status, 200) << c.what << ": " << result.body;
            continue;
        }
        EXPECT_EQ(result.status, 400) << c.what << ": " << result.body;
        // Every token refusal carries the INVALID_IDP_RESPONSE prefix followed by the specific
        // reason.
        EXPECT_EQ(result.errorMessage(), std::string("INVALID_IDP_RESPONSE : ") + c.reason)
            << c.what;
    }

    // The nonce must be the one the client made for this sign-in, and present.
    Spec spec;
    spec.nonce = freshNonce();
    const std::string token = provider.mint(spec);
    // The token itself carries spec.nonce, so a different nonce sent beside it is refused as a
    // mismatch.
    EXPECT_EQ(signIn(token, "another-nonce-0123456789").errorMessage(),
              "INVALID_IDP_RESPONSE : nonce does not match");
    // An empty nonce is reported as missing rather than as a mismatch.
    EXPECT_EQ(signIn(token, "").errorMessage(), "MISSING_NONCE");
    EXPECT_EQ(signIn("", spec.nonce).errorMessage(), "MISSING_ID_TOKEN");
    EXPECT_EQ(signIn("not.a.token", spec.nonce).errorMessage(),
              "INVALID_IDP_RESPONSE : malformed token");
    // Tampering with a signed token breaks its signature.
    std::string tampered = token;
    // Flips the lowest bit of the fifth character after the first dot, which lies in the payload
    // segment; only the status is checked because the message may vary with what the flip does.
    tampered[tampered.find('.') + 5] ^= 1;
    EXPECT_EQ(signIn(tampered, spec.nonce).status, 400);
}

TEST_F(IdpSignInTest, ANonceIsAcceptedOnce) {
    Spec spec;
    spec.nonce = freshNonce();
    const std::string token = provider.mint(spec);
    // The first use succeeds and uses up the nonce, so the identical second request must fail.
    ASSERT_EQ(signIn(token, spec.nonce).status, 200);
    const auto replay = signIn(token, spec.nonce);
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(replay.errorMessage(), "INVALID_IDP_RESPONSE : nonce already used");
}

TEST_F(IdpSignInTest, AnUnverifiedAddressIsNotRecorded) {
    Spec spec;
    spec.subject = "unverified";
    spec.email = "maybe@example.org";
    spec.emailVerified = false;
    const auto result = signIn(spec);
    ASSERT_EQ(result.status, 200) << result.body;
    const Json session = result.json();
    // An address the provider marks unverified is not put on the account; the session reports an
    // empty address.
    EXPECT_EQ(session["email"], "");
    // The account has no address: "users" takes the empty string, no address of another.
    const std::string uid = session["localId"];
    const std::string token = session["idToken"];
    // Writing the empty string under the user's node succeeds while writing the unverified address
    // is forbidden, showing the account holds no address.
    EXPECT_EQ(http->put("/db/users/" + uid + ".json", R"("")", token).status, 200);
    EXPECT_EQ(http->put("/db/users/" + uid + ".json", R"("maybe@example.org")", token).status, 403);
    // The address stays free for whoever proves it.
    const auto signUp =
        http->post("/auth/v1/accounts:signUp",
                   Json{{"email", "maybe@example.org"}, {"password", "correct horse"}}.dump());
    // Signing up with the same address still works, so the provider's account did not claim it.
    EXPECT_EQ(signUp.status, 200) << signUp.body;
}

TEST_F(IdpSignInTest, AVerifiedAddressMustPassThePasswordRoutesAddressRules) {
    const TestUser holder = signUpUser(*http, "taken");
    // Keeps the "@domain" part so the first refused address differs from the holder's only by a
    // zero-width space.
    const std::string at = holder.email.substr(holder.email.find('@'));
    const std::vector<std::string> refused = {
        holder.email.substr(0, holder.email.find('@')) + "\u200b" + at, // looks like the holder's
        "not-an-address",
        "nobody@",
        "tab\tin@example.org",
        std::string(250, 'a') + "@example.org",
    };
    // Every refused address comes with the same subject; because all are refused, no account
    // exists for it when the good address arrives below.
    for (const auto& email : refused) {
        Spec spec;
        spec.subject = "odd-address";
        spec.email = email;
        const auto result = signIn(spec);
        EXPECT_EQ(result.status, 400) << email << ": " << result.body;
        EXPECT_EQ(result.errorMessage(), "INVALID_EMAIL") << email;
    }
    // None of them made an account: the provider's user is new when it comes with a good one.
    Spec good;
    good.subject = "odd-address";
    good.email = "odd@example.org";
    const auto result = signIn(good);
    ASSERT_EQ(result.status, 200) << result.body;
    // A new account here confirms none of the refused attempts created one.
    EXPECT_EQ(result.json()["isNewUser"], true);
}

TEST_F(IdpSignInTest, AVerifiedAddressThatAnotherAccountHoldsIsNotJoinedToIt) {
    const TestUser holder = signUpUser(*http, "holder");
    Spec spec;
    spec.subject = "same-address";
    spec.email = holder.email;
    const auto result = signIn(spec);
    // A verified address already held by a password account is refused with EMAIL_EXISTS rather
    // than being linked to that account.
    EXPECT_EQ(result.status, 400);
    EXPECT_EQ(result.errorMessage(), "EMAIL_EXISTS");
    // And the provider's account cannot be entered with a password.
    Spec own;
    own.subject = "own-address";
    own.email = "provider-only@example.org";
    ASSERT_EQ(signIn(own).status, 200);
    const auto password =
        http->post("/auth/v1/accounts:signInWithPassword",
                   Json{{"email", "provider-only@example.org"}, {"password", ""}}.dump());
    // An empty password is refused as missing before any credentials are compared.
    EXPECT_EQ(password.errorMessage(), "MISSING_PASSWORD");
    const auto guess =
        http->post("/auth/v1/accounts:signInWithPassword",
                   Json{{"email", "provider-only@example.org"}, {"password", "anything"}}.dump());
    // The provider-only account has no password, so any guess ends in the same generic credential
    // error as a wrong one.
    EXPECT_EQ(guess.errorMessage(), "INVALID_LOGIN_CREDENTIALS");
}

TEST_F(IdpSignInTest, KeysAreFetchedOnceAndAgainWhenTheProviderRotatesThem) {
    ASSERT_EQ(signIn(Spec{}).status, 200);
    ASSERT_EQ(signIn(Spec{}).status, 200);
    // The second sign-in uses the cached key set without a new fetch.
    EXPECT_EQ(provider.keySetFetches(), 1); // kept for the max-age of the answer

    provider.rotateKeys();
    // The token carries a key id unknown to the cached set, which causes exactly one refetch that
    // finds the new key.
    const auto rotated = signIn(Spec{});
    EXPECT_EQ(rotated.status, 200) << rotated.body;
    EXPECT_EQ(provider.keySetFetches(), 2);

    // A key id nobody published: one more fetch, then the refusal.
    provider.rotateKeys();
    Spec rotatedAway;
    rotatedAway.nonce = "n-rotated-away-0123456789";
    // Minted with the key published after the second rotation; the server still caches the keys
    // from before it.
    const std::string token = provider.mint(rotatedAway);
    provider.rotateKeys(); // the key of that token is gone before it is used
    const auto gone = signIn(token, "n-rotated-away-0123456789");
    // The unknown key id triggers the third fetch, but the set it brings already lacks the token's
    // key, so the refusal follows that fetch.
    EXPECT_EQ(gone.errorMessage(), "INVALID_IDP_RESPONSE : unknown signing key");
    EXPECT_EQ(provider.keySetFetches(), 3);
}

TEST_F(IdpSignInTest, EveryAlgorithmOfTheProvidersKeysIsAccepted) {
    struct Case {
        const char* algorithm;
        bool elliptic;
        const char* refusal; // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"RS256", false, nullptr},
        {"PS256", false, nullptr},
        {"EdDSA", false, nullptr},
        {"RS256", true, nullptr}, // ES256
        {"HS256", false, "unsupported signature algorithm HS256"},
        {"none", false, "unsupported signature algorithm none"},
    };
    // Each case gets its own subject and address, so no case depends on an account an earlier case
    // made.
    int user = 0;
    for (const Case& c : cases) {
        Spec spec;
        spec.algorithm = c.algorithm;
        spec.elliptic = c.elliptic;
        spec.subject = "alg-" + std::to_string(++user);
        spec.email = spec.subject + "@example.org";
        const auto result = signIn(spec);
        if (!c.refusal) {
            EXPECT_EQ(result.status, 200) << c.algorithm << ": " << result.body;
        } else {
            // The refusal names the algorithm taken from the token's header.
            EXPECT_EQ(result.errorMessage(), std::string("INVALID_IDP_RESPONSE : ") + c.refusal);
        }
    }
    // A key is good for its own algorithm only: PS256 under the RS256 key's id is refused.
    Spec mixed;
    mixed.algorithm = "PS256";
    mixed.keyId = "rsa-1";
    // Signing with an algorithm other than the one that key id stands for fails as a bad
    // signature, not as an unsupported algorithm.
    EXPECT_EQ(signIn(mixed).errorMessage(), "INVALID_IDP_RESPONSE : bad signature");
}

TEST_F(IdpSignInTest, ASingleKeyWithoutIdVerifiesTokensWithoutId) {
    // The provider publishes a single key carrying no key id.
    provider.setSingleKeyWithoutId(true);
    Spec spec;
    spec.withoutKeyId = true;
    const auto result = signIn(spec);
    EXPECT_EQ(result.status, 200) << result.body;
    // A token signed by another key is still refused.
    Spec stranger;
    stranger.withoutKeyId = true;
    stranger.signedByStranger = true;
    // With no key id the lone published key is still tried, and a token from another key fails
    // against it.
    EXPECT_EQ(signIn(stranger).errorMessage(), "INVALID_IDP_RESPONSE : bad signature");
}

TEST_F(IdpSignInTest, AnAddressMissingFromTheTokenComesFromUserInfo) {
    auto signInWithAccess = [&](const std::string& subject, const std::string& accessToken) {
        Spec spec;
        spec.subject = subject;
        // With no address in the ID token, only the userinfo answer for the access token can
        // supply one.
        spec.email = ""; // as code-flow ID tokens of standard providers come
        spec.nonce = freshNonce();
        Json body = {{"idToken", provider.mint(spec)}, {"nonce", spec.nonce}};
        // The field is left out entirely when empty, so the "no access token" case sends no
        // accessToken at all.
        if (!accessToken.empty()) {
            body["accessToken"] = accessToken;
        }
        return http->post("/auth/v1/accounts:signInWithIdp", body.dump());
    };
    const auto found =
        signInWithAccess("info-1", provider.issueAccessToken("info-1", "info1@example.org"));
    ASSERT_EQ(found.status, 200) << found.body;
    EXPECT_EQ(found.json()["email"], "info1@example.org");

    struct Case {
        const char* what;
        std::string subject;
        std::string accessToken;
        int status;
        std::string outcome; // the account's address, or the refusal
    };
    // Unverified or absent userinfo still signs in, only without an address; a userinfo answer for
    // another subject, a token the endpoint rejects, a token containing CR LF, or an address
    // breaking the address rules each refuse the sign-in.
    const std::vector<Case> cases = {
        {"unverified there", "info-2", provider.issueAccessToken("info-2", "i2@example.org", false),
         200, ""},
        {"no access token", "info-3", "", 200, ""},
        {"another user's answer", "info-4", provider.issueAccessToken("info-1", "x@example.org"),
         400, "INVALID_IDP_RESPONSE : userinfo of another subject"},
        {"refused access token", "info-5", "made-up-token", 400,
         "INVALID_IDP_RESPONSE : access token refused by the userinfo endpoint"},
        {"header injection", "info-6", "abc\r\nX-Evil: 1", 400,
         "INVALID_IDP_RESPONSE : malformed access token"},
        {"address rules", "info-7", provider.issueAccessToken("info-7", "a\u200bb@example.org"),
         400, "INVALID_EMAIL"},
    };
    for (const Case& c : cases) {
        const auto result = signInWithAccess(c.subject, c.accessToken);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.body;
        // Successful cases compare the account's address, refused ones the error message.
        EXPECT_EQ(c.status == 200 ? result.json()["email"].get<std::string>()
                                  : result.errorMessage(),
                  c.outcome)
            << c.what;
    }
}

TEST_F(IdpSignInTest, KeysAreFoundByAProviderThatBuildsItsAddressesFromHost) {
    // The provider then derives its published addresses from the Host header of each request.
    provider.setAddressesFromHost(true);
    const auto result = signIn(Spec{});
    EXPECT_EQ(result.status, 200) << result.body;
    // The server sent the provider's loopback address and port as Host, which the provider used to
    // build the addresses it published.
    EXPECT_EQ(provider.lastHost(), "127.0.0.1:" + std::to_string(provider.port()));
}

TEST_F(IdpSignInTest, ProviderSignInsCountAgainstTheClientAddress) {
    HttpClient guesser(server->port(), "127.0.0.2");
    for (int i = 0; i < 20; ++i) {
        Spec spec;
        spec.nonce = freshNonce();
        spec.keyId = "made-up-" + std::to_string(i);
        const auto refused =
            guesser.post("/auth/v1/accounts:signInWithIdp",
                         Json{{"idToken", provider.mint(spec)}, {"nonce", spec.nonce}}.dump());
        // Each made-up key id is refused as an unknown key and counts as a failed attempt from
        // this address.
        EXPECT_EQ(refused.errorMessage(), "INVALID_IDP_RESPONSE : unknown signing key");
    }
    Spec good;
    good.nonce = freshNonce();
    const auto blocked =
        guesser.post("/auth/v1/accounts:signInWithIdp",
                     Json{{"idToken", provider.mint(good)}, {"nonce", good.nonce}}.dump());
    // After 20 failures even a valid token from the same address is blocked with 429.
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(blocked.errorMessage(), "TOO_MANY_ATTEMPTS_TRY_LATER");
    // Other addresses are not slowed, and successes do not count.
    for (int i = 0; i < 25; ++i) {
        // Twenty-five successes in a row from the default address all pass, more than the 20
        // failures that blocked the other address.
        ASSERT_EQ(signIn(Spec{}).status, 200) << i;
    }
}

TEST(IdpLanesTest, AProviderThatHangsHoldsUpOnlyItsOwnUsers) {
    TempDir dir;
    TestOpenIdProvider hanging;
    TestOpenIdProvider healthy;
    const std::string config = dir.path() + "/providers.json";
    // Both providers are listed in one config written by hand, so the server knows two issuers.
    std::ofstream(config)
        << Json{{"issuers",
                 Json::array({{{"issuer", hanging.issuer()}, {"clientIds", {hanging.clientId}}},
                              {{"issuer", healthy.issuer()}, {"clientIds", {healthy.clientId}}}})}}
               .dump();
    ServerProcess server(dir.path() + "/data",
                         {"--identity-providers", config, "--allow-insecure-issuer"});
    const HttpClient http(server.port());
    // The password user is created before any provider hangs, for the check that password sign-ins
    // are not delayed.
    const TestUser passwordUser = signUpUser(http, "password-user");
    auto signIn = [&](TestOpenIdProvider& provider, const std::string& nonce) {
        Spec spec;
        spec.nonce = nonce;
        // Each provider's user gets its own address so neither sign-in meets EMAIL_EXISTS.
        spec.email = &provider == &hanging ? "hanging@example.org" : "healthy@example.org";
        return http.post("/auth/v1/accounts:signInWithIdp",
                         Json{{"idToken", provider.mint(spec)}, {"nonce", nonce}}.dump());
    };

    // From here the hanging provider holds every request it receives without answering.
    hanging.holdAnswers(true);
    std::atomic<bool> hangingAnswered{false};
    std::thread waiting([&] {
        // This sign-in blocks until the answers are released, so it runs on its own thread.
        EXPECT_EQ(signIn(hanging, freshNonce()).status, 200);
        hangingAnswered = true;
    });
    // Wait until the server is stuck on the hanging provider's discovery document.
    for (int i = 0; i < 1000 && hanging.requestsSeen() == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    // Exactly one request has reached it, the one the server now waits on.
    ASSERT_EQ(hanging.requestsSeen(), 1);
    EXPECT_EQ(signIn(healthy, freshNonce()).status, 200);
    const auto password =
        http.post("/auth/v1/accounts:signInWithPassword",
                  Json{{"email", passwordUser.email}, {"password", "correct horse"}}.dump());
    EXPECT_EQ(password.status, 200);
    EXPECT_FALSE(hangingAnswered); // both were answered while the provider still hung
    // Releasing the answers lets the held request and the waiting sign-in finish, so join returns
    // and the flag is set.
    hanging.holdAnswers(false);
    waiting.join();
    EXPECT_TRUE(hangingAnswered);
}

TEST(IdpConfigurationTest, ProvidersComeOnlyFromTheConfiguration) {
    TempDir dir;
    // Without providers the route refuses.
    {
        // Started without any identity-provider option.
        ServerProcess server(dir.path() + "/plain");
        const auto result = HttpClient(server.port())
                                .post("/auth/v1/accounts:signInWithIdp",
                                      Json{{"idToken", "a.b.c"}, {"nonce", "n"}}.dump());
        // Even a token that could never verify gets OPERATION_NOT_ALLOWED rather than a token
        // error.
        EXPECT_EQ(result.errorMessage(), "OPERATION_NOT_ALLOWED");
    }
    // An http issuer needs the explicit option, and then only on loopback.
    const std::string file = dir.path() + "/providers.json";
    // The ofstream truncates the file, so each write replaces the whole config.
    std::ofstream(file) << R"({"issuers":[{"issuer":"http://127.0.0.1:9","clientIds":["x"]}]})";
    // An http issuer without the insecure-issuer option makes starting the server throw.
    EXPECT_THROW(ServerProcess(dir.path() + "/a", {"--identity-providers", file}),
                 std::runtime_error);
    std::ofstream(file) << R"({"issuers":[{"issuer":"http://10.0.0.1","clientIds":["x"]}]})";
    // With the option, an http issuer that is not on loopback still makes starting the server
    // throw.
    EXPECT_THROW(
        ServerProcess(dir.path() + "/b", {"--identity-providers", file, "--allow-insecure-issuer"}),
        std::runtime_error);
}

} // namespace
} // namespace kestrova::test
