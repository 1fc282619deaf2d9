// Accounts against the real server: sign-up, sign-in, rate limits, refresh, lookup, deletion,
// and what the data folder holds.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;

// Posts a sign-up with a JSON body and returns the raw answer, unchecked, so tests can also probe
// failures.
HttpResult signUp(const HttpClient& http, const std::string& email, const std::string& password) {
    return http.post("/auth/v1/accounts:signUp",
                     Json{{"email", email}, {"password", password}}.dump());
}

HttpResult signIn(const HttpClient& http, const std::string& email, const std::string& password) {
    return http.post("/auth/v1/accounts:signInWithPassword",
                     Json{{"email", email}, {"password", password}}.dump());
}

// Gives an empty string for a file that cannot be opened, so an absent SQLite WAL file adds
// nothing below.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Each test gets its own temporary folder and a fresh server on it. Members start in declaration
// order, so the folder exists before the server and the server's port is known before the client.
class AccountsTest : public ::testing::Test {
protected:
    TempDir dir;
    // Five failures per e-mail and twenty per client address within the window (15 minutes);
    // the end of a window is covered by RateLimiterTest with a virtual clock.
    ServerProcess server{dir.path() + "/data"};
    HttpClient http{server.port()};
};

TEST_F(AccountsTest, SignUpAnswersWithTokensAndChecksItsInput) {
    const auto ok = signUp(http, "Mixed.Case@Example.org", "secret1");
    ASSERT_EQ(ok.status, 200) << ok.body;
    const Json j = ok.json();
    EXPECT_EQ(j["email"], "Mixed.Case@Example.org");
    // Tokens are stated to last an hour.
    EXPECT_EQ(j["expiresIn"], 3600);
    EXPECT_FALSE(j["idToken"].get<std::string>().empty());
    EXPECT_FALSE(j["refreshToken"].get<std::string>().empty());
    EXPECT_FALSE(j["localId"].get<std::string>().empty());

    struct Case {
        std::string body;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"({"email":"mixed.case@example.ORG","password":"another1"})", 400, "EMAIL_EXISTS"},
        {R"({"email":"new@example.org","password":"five5"})", 400, "WEAK_PASSWORD"},
        {R"({"email":"new@example.org","password":"        "})", 400, "WEAK_PASSWORD"},
        {R"({"email":"new@example.org","password":"\u3000\u3000\u3000\u3000\u3000\u3000"})", 400,
         "WEAK_PASSWORD"},
        {R"({"email":"new@example.org","password":"ääääää"})", 200, ""}, // six characters
        {R"({"email":"no-at-sign","password":"secret1"})", 400, "INVALID_EMAIL"},
        {R"({"email":"a b@example.org","password":"secret1"})", 400, "INVALID_EMAIL"},
        {R"({"password":"secret1"})", 400, "MISSING_EMAIL"},
        {R"({"email":"x@example.org"})", 400, "MISSING_PASSWORD"},
        {R"(not json)", 400, "INVALID_JSON"},
    };
    for (const auto& c : cases) {
        const auto result = http.post("/auth/v1/accounts:signUp", c.body);
        EXPECT_EQ(result.status, c.status) << c.body << " → " << result.body;
        if (!c.message.empty()) {
            EXPECT_EQ(result.errorMessage(), c.message) << c.body;
        }
    }
}

// The address is matched regardless of case, but the password is not, and a wrong password gets
// the same answer as an unknown account.
TEST_F(AccountsTest, SignInComparesTheAddressCaseInsensitively) {
    ASSERT_EQ(signUp(http, "Bob@Example.org", "secret1").status, 200);
    const auto ok = signIn(http, "bob@example.ORG", "secret1");
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(ok.json()["email"], "Bob@Example.org");
    EXPECT_EQ(signIn(http, "bob@example.org", "Secret1").errorMessage(),
              "INVALID_LOGIN_CREDENTIALS");
    EXPECT_EQ(signIn(http, "nobody@example.org", "secret1").errorMessage(),
              "INVALID_LOGIN_CREDENTIALS");
}

TEST_F(AccountsTest, AddressesCompareInTheirNormalForm) {
    // "\u212A" is the Kelvin sign, "\ufb01" the ligature fi: each stands for letters one reads.
    struct Case {
        std::string first;
        std::string second;
    };
    const std::vector<Case> sameAccount = {
        {"kevin@ex.com", "\u212Aevin@ex.com"},
        {"Stra\u00dfe@ex.com", "STRASSE@EX.COM"},
        {"fix@ex.com", "\ufb01x@ex.com"},
        {"j\u00fcrgen@ex.com", "JU\u0308RGEN@ex.com"}, // one ü, or U with a combining diaeresis
    };
    // Each pair signs up with one spelling, then signs in with the other and must reach the same
    // account under the spelling given at sign-up.
    for (const auto& [first, second] : sameAccount) {
        const auto created = signUp(http, first, "secret1");
        ASSERT_EQ(created.status, 200) << first << ": " << created.body;
        EXPECT_EQ(signUp(http, second, "secret1").errorMessage(), "EMAIL_EXISTS") << second;
        const auto signedIn = signIn(http, second, "secret1");
        ASSERT_EQ(signedIn.status, 200) << second << ": " << signedIn.body;
        // The address stays as it was typed at sign-up.
        EXPECT_EQ(signedIn.json()["email"], first) << second;
        EXPECT_EQ(signedIn.json()["localId"], created.json()["localId"]);
        // The rules know the account's address in either form.
        const std::string uid = signedIn.json()["localId"];
        // Writing the other spelling under the user's own node is accepted.
        EXPECT_EQ(http.put("/db/users/" + uid + ".json", Json(second).dump(),
                           signedIn.json()["idToken"].get<std::string>())
                      .status,
                  200);
    }
    // Addresses with characters one cannot see are refused.
    const std::vector<std::string> invisible = {
        "a\u200bb@ex.com", // zero-width space
        "a\u00a0b@ex.com", // no-break space
        "ab@ex.com\u202e", // right-to-left override
        "a\u2060b@ex.com", // word joiner
        "a\tb@ex.com",
        "ab\ufe0f@ex.com", // variation selector
    };
    // Each address containing an invisible or formatting character is refused as invalid.
    for (const auto& text : invisible) {
        const auto refused = signUp(http, text, "secret1");
        EXPECT_EQ(refused.errorMessage(), "INVALID_EMAIL") << text << ": " << refused.body;
    }
}

TEST_F(AccountsTest, FailedSignInsAreRateLimitedPerAddress) {
    ASSERT_EQ(signUp(http, "carol@example.org", "secret1").status, 200);
    // Five wrong passwords for one address reach its limit.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(signIn(http, "carol@example.org", "wrong-guess").status, 400);
    }
    // Now even the right password is refused until the window ends.
    const auto blocked = signIn(http, "carol@example.org", "secret1");
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(blocked.errorMessage(), "TOO_MANY_ATTEMPTS_TRY_LATER");
    // Another e-mail from the same client is not blocked by this e-mail's count.
    ASSERT_EQ(signUp(http, "dave@example.org", "secret1").status, 200);
    // One more sign-in from this client stays well below the twenty allowed per client address.
    EXPECT_EQ(signIn(http, "dave@example.org", "secret1").status, 200);
}

TEST_F(AccountsTest, FailedSignInsAreRateLimitedPerClientAddress) {
    // Twenty failures spread over many e-mails block the client address for every e-mail.
    ASSERT_EQ(signUp(http, "erin@example.org", "secret1").status, 200);
    // Twenty failures, one on each of twenty addresses, so no address reaches its own limit of
    // five.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(signIn(http, "guess" + std::to_string(i) + "@example.org", "x12345").status, 400);
    }
    EXPECT_EQ(signIn(http, "erin@example.org", "secret1").errorMessage(),
              "TOO_MANY_ATTEMPTS_TRY_LATER");
}

// Only the header is sent, and the server's 100 Continue is awaited; the account is then deleted
// before the body is sent, so the account is checked again after the body arrives.
TEST_F(AccountsTest, AWriteWhoseAccountIsDeletedBeforeItsBodyArrivesIsRefused) {
    const TestUser user = signUpUser(http);
    RawConnection writer(server.port());
    const std::string body = R"("late")";
    ASSERT_TRUE(sendHeaderAndAwaitContinue(writer, "/db/backups/" + user.uid + "/s.json",
                                           user.idToken, body.size()));
    ASSERT_EQ(http.post("/auth/v1/accounts:delete", Json{{"idToken", user.idToken}}.dump()).status,
              200);
    writer.send(body);
    const auto refused = writer.readResponse();
    EXPECT_EQ(refused.status, 401) << refused.body;
    EXPECT_EQ(refused.errorMessage(), "USER_NOT_FOUND");
}

TEST_F(AccountsTest, RefreshLookupAndDelete) {
    const TestUser user = signUpUser(http);
    const auto refreshed =
        http.post("/auth/v1/token", Json{{"refreshToken", user.refreshToken}}.dump());
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    const std::string newToken = refreshed.json()["idToken"];
    EXPECT_EQ(refreshed.json()["localId"], user.uid);
    // The same endpoint also accepts a form-encoded refresh-token grant.
    const auto form = http.request("POST", "/auth/v1/token",
                                   "grant_type=refresh_token&refresh_token=" + user.refreshToken,
                                   {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(form.status, 200) << form.body;
    EXPECT_EQ(http.post("/auth/v1/token", R"({"refreshToken":"made-up"})").errorMessage(),
              "INVALID_REFRESH_TOKEN");

    // The lookup identifies the user by the bearer token alone; its body is an empty object.
    const auto lookup = http.request("POST", "/auth/v1/accounts:lookup", "{}",
                                     {{"Authorization", "Bearer " + newToken}});
    ASSERT_EQ(lookup.status, 200) << lookup.body;
    EXPECT_EQ(lookup.json()["users"][0]["localId"], user.uid);
    EXPECT_EQ(lookup.json()["users"][0]["email"], user.email);

    ASSERT_EQ(http.put("/db/users/" + user.uid + ".json", Json(user.email).dump(), newToken).status,
              200);
    ASSERT_EQ(http.post("/auth/v1/accounts:delete", Json{{"idToken", user.idToken}}.dump()).status,
              200);
    // Every token of the account is revoked at once.
    const auto afterDelete = http.get("/db/users/" + user.uid + ".json", newToken);
    // Deleting with the old ID token also revokes the one minted later by the refresh.
    EXPECT_EQ(afterDelete.status, 401);
    EXPECT_EQ(http.post("/auth/v1/token", Json{{"refreshToken", user.refreshToken}}.dump())
                  .errorMessage(),
              "INVALID_REFRESH_TOKEN");
    // The helper's password no longer signs in.
    EXPECT_EQ(signIn(http, user.email, "correct horse").status, 400);
    // The address is free again, under a new user id.
    const auto again = signUp(http, user.email, "correct horse");
    ASSERT_EQ(again.status, 200);
    // The user id is not reused.
    EXPECT_NE(again.json()["localId"], user.uid);
}

TEST_F(AccountsTest, SignOutRevokesThisDevicesRefreshTokenAndEverywhereAllOfThem) {
    const TestUser user = signUpUser(http);
    auto refresh = [&](const std::string& token) {
        return http.post("/auth/v1/token", Json{{"refreshToken", token}}.dump());
    };
    auto signInAgain = [&] {
        const auto result = signIn(http, user.email, "correct horse");
        EXPECT_EQ(result.status, 200) << result.body;
        return result.json();
    };
    // Two extra sign-ins stand for two other devices, each with its own refresh token.
    const Json phone = signInAgain();
    const Json tablet = signInAgain();

    // This device: its copied refresh token mints nothing any more, also after a restart.
    const auto out =
        http.post("/auth/v1/accounts:signOut", Json{{"refreshToken", user.refreshToken}}.dump());
    ASSERT_EQ(out.status, 200) << out.body;
    EXPECT_EQ(refresh(user.refreshToken).errorMessage(), "INVALID_REFRESH_TOKEN");
    // Signing out one refresh token leaves the other sessions working.
    EXPECT_EQ(refresh(phone["refreshToken"]).status, 200);
    server.restart();
    // The restarted server may listen on another port, so the client is rebuilt.
    http = HttpClient(server.port());
    EXPECT_EQ(refresh(user.refreshToken).errorMessage(), "INVALID_REFRESH_TOKEN");
    // Signing out twice is no error; an unknown token revokes nothing.
    EXPECT_EQ(
        http.post("/auth/v1/accounts:signOut", Json{{"refreshToken", user.refreshToken}}.dump())
            .status,
        200);
    EXPECT_EQ(http.post("/auth/v1/accounts:signOut", "{}").errorMessage(), "MISSING_REFRESH_TOKEN");

    // Everywhere: needs the user's ID token, and revokes every device's refresh token.
    EXPECT_EQ(http.post("/auth/v1/accounts:signOut", R"({"everywhere":true})").errorMessage(),
              "MISSING_ID_TOKEN");
    const auto everywhere =
        http.request("POST", "/auth/v1/accounts:signOut", R"({"everywhere":true})",
                     {{"Authorization", "Bearer " + tablet["idToken"].get<std::string>()}});
    // One device's ID token ends the sessions of every device.
    ASSERT_EQ(everywhere.status, 200) << everywhere.body;
    EXPECT_EQ(refresh(phone["refreshToken"]).errorMessage(), "INVALID_REFRESH_TOKEN");
    EXPECT_EQ(refresh(tablet["refreshToken"]).errorMessage(), "INVALID_REFRESH_TOKEN");
    // Signing in again makes a new session.
    EXPECT_EQ(refresh(signInAgain()["refreshToken"]).status, 200);
}

// Accounts, ID tokens and refresh tokens all still work after a restart.
TEST_F(AccountsTest, AccountsAndTokensSurviveARestart) {
    const TestUser user = signUpUser(http);
    server.restart();
    HttpClient after(server.port());
    EXPECT_EQ(
        after.put("/db/users/" + user.uid + ".json", Json(user.email).dump(), user.idToken).status,
        200);
    EXPECT_EQ(after.post("/auth/v1/token", Json{{"refreshToken", user.refreshToken}}.dump()).status,
              200);
    EXPECT_EQ(signIn(after, user.email, "correct horse").status, 200);
}

TEST_F(AccountsTest, DataFolderHoldsNoSecretInTheClear) {
    const auto result = signUp(http, "Frank.Secret@Example.org", "PlainPassword123");
    ASSERT_EQ(result.status, 200);
    const std::string refreshToken = result.json()["refreshToken"];
    server.terminate();
    struct stat info {};
    // The key file must be readable by its owner only and hold 32 bytes.
    ASSERT_EQ(::stat((dir.path() + "/data/secret.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    std::string everything;
    // An empty store means the server used SQLite in its data folder; otherwise the store names a
    // PostgreSQL database that pg_dump reads out.
    if (server.store().empty()) {
        for (const char* file : {"kestrova.sqlite3", "kestrova.sqlite3-wal"}) {
            everything += readFile(dir.path() + "/data/" + file);
        }
    } else {
        everything = runProgram({"pg_dump", "--dbname=" + server.store()});
    }
    ASSERT_FALSE(everything.empty());
    // Neither spelling of the address, nor the password, nor the refresh token may appear in the
    // stored data.
    for (const std::string& secret : {std::string("Frank.Secret"), std::string("frank.secret"),
                                      std::string("PlainPassword123"), refreshToken}) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << "found in the data: " << secret;
    }
    const std::string log = readFile(server.stderrFile());
    // The server's error log must not contain the user's name either.
    EXPECT_EQ(log.find("Frank"), std::string::npos);
}

} // namespace
} // namespace kestrova::test
