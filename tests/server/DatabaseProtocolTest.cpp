// The database protocol against the real server: one table of requests and the answers they
// must get, run in order against one user's own node.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// Every test in this suite shares one server, one client and two users, created once in
// SetUpTestSuite, so each test sees whatever earlier tests left in the user's sandbox.
class DatabaseProtocolTest : public ::testing::Test {
protected:
    // The order matters: the server's data directory lies inside dir, the client needs the
    // server's port, and both users are signed up through that client; other exists only to be
    // refused with 403.
    static void SetUpTestSuite() {
        dir = new TempDir();
        server = new ServerProcess(dir->path() + "/data");
        http = new HttpClient(server->port());
        user = new TestUser(signUpUser(*http));
        other = new TestUser(signUpUser(*http));
    }
    // Deletes in the reverse order of creation, so the server is deleted before the directory that
    // holds its data.
    static void TearDownTestSuite() {
        delete other;
        delete user;
        delete http;
        delete server;
        delete dir;
    }
    // The user's sandbox: backups/<uid> is read and written by its owner only.
    static std::string node(const std::string& rest) {
        // For uid U1, rest "a/y" gives "/db/backups/U1/a/y.json", and rest "" gives
        // "/db/backups/U1.json" with no trailing slash.
        return "/db/backups/" + user->uid + (rest.empty() ? "" : "/" + rest) + ".json";
    }

    // The sandbox as served now, and as served after a kill -9 and a restart, which is only
    // what was written to disk.
    static Json sandbox() { return http->get(node(""), user->idToken).json(); }
    // The client is rebuilt from server->port() after the restart, and it is assigned through the
    // pointer, so every later call on http in the suite uses the new client.
    static Json sandboxAfterRestart() {
        server->kill();
        server->restart();
        *http = HttpClient(server->port());
        return sandbox();
    }

    // Raw pointers owned by the suite: null until SetUpTestSuite runs, and deleted in
    // TearDownTestSuite.
    static TempDir* dir;
    static ServerProcess* server;
    static HttpClient* http;
    static TestUser* user;
    static TestUser* other;
};

TempDir* DatabaseProtocolTest::dir = nullptr;
ServerProcess* DatabaseProtocolTest::server = nullptr;
HttpClient* DatabaseProtocolTest::http = nullptr;
TestUser* DatabaseProtocolTest::user = nullptr;
TestUser* DatabaseProtocolTest::other = nullptr;

// One request of the ordered table, together with the status and body its answer must have.
struct Step {
    const char* method;
    std::string path; // below the sandbox; "" is the sandbox itself
    std::string body;
    int status;
    const char* expected; // JSON the answer must equal, or nullptr to skip
};

// Wraps the value 1 in the given number of objects, each under the key "k"; for example, levels 2
// gives {"k":{"k":1}}.
std::string nestedObject(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += "{\"k\":";
    }
    text += "1";
    for (int i = 0; i < levels; ++i) {
        text += "}";
    }
    return text;
}

// Each step runs against the state the earlier steps left behind, so the table cannot be
// reordered. After every step, accepted or refused, the sandbox is compared before and after a
// kill -9 and a restart.
TEST_F(DatabaseProtocolTest, RequestsGetTheirAnswersInOrder) {
    // Thirty segments "d" joined by "/". The step that adds "/x" to this path must be refused with
    // 400, while the path itself is accepted.
    const std::string deepPath = [] {
        std::string p;
        for (int i = 0; i < 30; ++i) { // with backups/<uid>: 32 segments
            p += (i ? "/" : "") + std::string("d");
        }
        return p;
    }();
    // The depth rows write under "a", which is backups/<uid>/a. There, 28 nested levels are
    // accepted, and 30 or 40 levels are refused.
    const std::vector<Step> steps = {
        {"GET", "", "", 200, "null"},
        {"PUT", "a", R"({"x":1,"y":{"z":true}})", 200, R"({"x":1,"y":{"z":true}})"},
        {"GET", "a", "", 200, R"({"x":1,"y":{"z":true}})"},
        {"GET", "a/y/z", "", 200, "true"},
        {"GET", "a/missing", "", 200, "null"},
        // PATCH merges children; keys may be paths of several segments.
        {"PATCH", "a", R"({"y/z":false,"w":"s"})", 200, R"({"y/z":false,"w":"s"})"},
        {"GET", "a", "", 200, R"({"w":"s","x":1,"y":{"z":false}})"},
        // null deletes; empty objects vanish, up to the parent they leave empty.
        {"PATCH", "a", R"({"w":null})", 200, R"({"w":null})"},
        {"PUT", "a/y/z", "null", 200, "null"},
        {"GET", "a", "", 200, R"({"x":1})"},
        {"PUT", "e", "{}", 200, "null"},
        {"PUT", "e2", R"({"inner":{},"gone":null})", 200, "null"},
        {"GET", "e2", "", 200, "null"},
        // Arrays become objects keyed by index; null elements vanish.
        {"PUT", "arr", R"([1,"two",null,{"k":3}])", 200, R"({"0":1,"1":"two","3":{"k":3}})"},
        {"GET", "arr/3/k", "", 200, "3"},
        // 64-bit integers are kept exact, both signs and unsigned.
        {"PUT", "n/max", "9223372036854775807", 200, "9223372036854775807"},
        {"PUT", "n/min", "-9223372036854775808", 200, "-9223372036854775808"},
        {"PUT", "n/umax", "18446744073709551615", 200, "18446744073709551615"},
        {"PUT", "n/f", "1.5", 200, "1.5"},
        {"GET", "n", "", 200,
         R"({"f":1.5,"max":9223372036854775807,"min":-9223372036854775808,"umax":18446744073709551615})"},
        // A scalar is replaced by an object written below it, and the other way round.
        {"PUT", "s", R"("text")", 200, nullptr},
        {"PUT", "s/inner", "2", 200, "2"},
        {"GET", "s", "", 200, R"({"inner":2})"},
        {"PUT", "s", "false", 200, "false"},
        {"GET", "s", "", 200, "false"},
        {"PUT", "u", R"("Grüße ✓")", 200, R"("Grüße ✓")"},
        // A deletion below a text or a number changes nothing, in memory and on disk.
        {"PUT", "stores", R"("Market\nBakery")", 200, nullptr},
        {"DELETE", "stores/nothing", "", 200, "null"},
        {"PUT", "stores/x/y", "null", 200, "null"},
        {"PATCH", "", R"({"stores/x":null,"n/max/y":null})", 200, nullptr},
        {"GET", "stores", "", 200, R"("Market\nBakery")"},
        {"GET", "n/max", "", 200, "9223372036854775807"},
        {"PUT", deepPath, "1", 200, "1"},
        // Bad requests: each gets its status and changes nothing.
        {"PUT", "a", "{", 400, nullptr},
        {"PUT", "a", R"({"bad.key":1})", 400, nullptr},
        {"PUT", "a", R"({"bad/key":1})", 400, nullptr},
        {"PUT", "a", R"({"":1})", 400, nullptr},
        {"PUT", "a", "\"\xff\xfe\"", 400, nullptr},
        {"PUT", "a%24b", "1", 400, nullptr},
        {"PUT", "a%5Bb", "1", 400, nullptr},
        {"PUT", "a%01", "1", 400, nullptr},
        {"PUT", "a", nestedObject(40), 400, nullptr},
        {"PUT", "a", nestedObject(30), 400, nullptr},
        {"PUT", "a", nestedObject(28), 200, nullptr},
        {"PUT", deepPath + "/x", "1", 400, nullptr},
        {"PUT", std::string(770, 'k'), "1", 400, nullptr},
        {"PATCH", "a", "[1]", 400, nullptr},
        {"PATCH", "a", R"({"x":1,"x/y":2})", 400, nullptr},
        {"PATCH", "a", R"({"x//y":2})", 400, nullptr},
        {"POST", "a", "null", 400, nullptr},
        {"PUT", "a", R"({"x":1})", 200, nullptr},
        {"PUT", "a", "{", 400, nullptr},
        {"GET", "a", "", 200, R"({"x":1})"},
        {"DELETE", "a", "", 200, "null"},
        {"GET", "a", "", 200, "null"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Failures are labelled with the step index. The path is cut to 40 characters because the
        // 770-character key and the deep path would flood the output.
        SCOPED_TRACE("step " + std::to_string(i) + ": " + step.method + " " +
                     step.path.substr(0, 40));
        const auto result = http->request(step.method, node(step.path), step.body,
                                          {{"Authorization", "Bearer " + user->idToken}});
        EXPECT_EQ(result.status, step.status) << result.body;
        // Every refusal must carry a JSON error whose code repeats the HTTP status and whose
        // message is a string.
        if (step.status >= 400) {
            const Json error = result.json();
            EXPECT_EQ(error["error"]["code"], step.status) << result.body;
            EXPECT_TRUE(error["error"]["message"].is_string()) << result.body;
        }
        // A null expected skips the body check; the table uses it for refusals and for writes
        // whose answer it does not pin.
        if (step.expected) {
            EXPECT_EQ(result.json(), Json::parse(step.expected)) << result.body;
        }
        // What is on disk always equals what is served.
        const Json served = sandbox();
        // served is read before the kill, so a step that changed memory but not disk fails here.
        // So does a refused step that wrote part of its body.
        EXPECT_EQ(sandboxAfterRestart(), served);
    }
}

// The node barcodelookup lies outside the sandbox, and the two reads at the end carry no token.
// The refused batch starts at offset 50000, so none of its keys overlap the accepted batch.
TEST_F(DatabaseProtocolTest, APatchNamesAtMostTenThousandPlaces) {
    // Each code is a node of its own rule: the check of such a PATCH grows with its keys only.
    auto codes = [](int count, int first) {
        Json body = Json::object();
        for (int i = 0; i < count; ++i) {
            // A key such as 4006381000000 + 0 + 7 becomes "4006381000007"; every value is the same
            // text.
            body[std::to_string(4006381000000 + first + i)] = "Pencil";
        }
        return body.dump();
    };
    const auto most = http->patch("/db/barcodelookup.json", codes(10000, 0), user->idToken);
    EXPECT_EQ(most.status, 200) << most.body.substr(0, 200);
    // The refused batch has 10001 keys, running from 4006381050000 to 4006381060000.
    const auto more = http->patch("/db/barcodelookup.json", codes(10001, 50000), user->idToken);
    EXPECT_EQ(more.status, 400);
    EXPECT_EQ(more.errorMessage(), "PATCH has more than 10000 keys");
    // The first key of the refused batch is absent, so nothing of that PATCH was applied.
    EXPECT_EQ(http->get("/db/barcodelookup/4006381050000.json").body, "null");
    // 4006381009999 is the last key of the accepted batch (offset 0, index 9999).
    EXPECT_EQ(http->get("/db/barcodelookup/4006381009999.json").body, "\"Pencil\"");
}

TEST_F(DatabaseProtocolTest, OneWriteHoldsAtMostAHundredThousandValues) {
    std::string body = "{";
    for (int i = 0; i < 100000; ++i) {
        // Only the first key lacks a leading comma: i = 0 adds "k0":1 and i = 1 adds ,"k1":1.
        body += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    }
    body += "}";
    const auto refused = http->put(node("many"), body, user->idToken);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.errorMessage(), "Value has more than 100000 nodes");
    // The refused write left nothing behind at "many".
    EXPECT_EQ(http->get(node("many"), user->idToken).body, "null");
}

TEST_F(DatabaseProtocolTest, PostAddsTimeOrderedKeys) {
    std::vector<std::string> keys;
    for (int i = 0; i < 5; ++i) {
        const auto result = http->post(node("list"), Json{{"i", i}}.dump(), user->idToken);
        ASSERT_EQ(result.status, 200) << result.body;
        const std::string key = result.json()["name"];
        // Each generated key is 20 characters long, and it is returned under "name".
        EXPECT_EQ(key.size(), 20u);
        keys.push_back(key);
    }
    // The keys sort in the order the POSTs were made, and the set check shows no two are the same.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
    const Json list = http->get(node("list"), user->idToken).json();
    ASSERT_EQ(list.size(), 5u);
    // The returned name is the child key, so keys[3] holds the body {"i":3}.
    EXPECT_EQ(list[keys[3]]["i"], 3);
}

TEST_F(DatabaseProtocolTest, TokensAreCheckedInHeaderAndQuery) {
    ASSERT_EQ(http->put(node("t"), "1", user->idToken).status, 200);
    // The token is also accepted in the auth query parameter, with no header.
    EXPECT_EQ(http->get(node("t") + "?auth=" + user->idToken).body, "1");
    // No token gives 401; another user's valid token gives 403 for both reading and writing.
    EXPECT_EQ(http->get(node("t")).status, 401);
    EXPECT_EQ(http->get(node("t"), other->idToken).status, 403);
    EXPECT_EQ(http->put(node("t"), "2", other->idToken).status, 403);
    std::string forged = user->idToken;
    // Flips the third-to-last character between 'A' and 'B', so the token differs from the real
    // one in exactly one character.
    forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
    const auto result = http->get(node("t"), forged);
    EXPECT_EQ(result.status, 401);
    EXPECT_EQ(result.errorMessage(), "INVALID_ID_TOKEN");
    // The value is still 1, so the other user's PUT, refused with 403, wrote nothing.
    EXPECT_EQ(http->get(node("t"), user->idToken).body, "1");
}

TEST_F(DatabaseProtocolTest, UnknownRoutesAndMethods) {
    struct Case {
        const char* method;
        std::string target;
        int status;
    };
    const std::vector<Case> cases = {
        {"GET", "/nothing", 404},
        {"GET", "/db/backups/" + user->uid, 400}, // no ".json"
        {"OPTIONS", node("a"), 405},
        {"BREW", node("a"), 405},
        {"GET", "/auth/v1/accounts:signUp", 405},
        {"POST", "/auth/v1/accounts:unknown", 404},
    };
    for (const auto& c : cases) {
        const auto result =
            http->request(c.method, c.target, "", {{"Authorization", "Bearer " + user->idToken}});
        EXPECT_EQ(result.status, c.status) << c.method << " " << c.target << " " << result.body;
        // Unknown routes and methods still answer with the JSON error shape, whose code equals the
        // status.
        EXPECT_EQ(result.json()["error"]["code"], c.status);
    }
}

TEST_F(DatabaseProtocolTest, StringLimitIsTenMegabytes) {
    // 10 * 1024 * 1024 = 10485760 characters of 'x' inside quotes. overLimit has one character
    // more and is refused with 413, and nothing is stored.
    const std::string atLimit = "\"" + std::string(10 * 1024 * 1024, 'x') + "\"";
    const std::string overLimit = "\"" + std::string(10 * 1024 * 1024 + 1, 'x') + "\"";
    EXPECT_EQ(http->put(node("big"), overLimit, user->idToken).status, 413);
    EXPECT_EQ(http->get(node("big"), user->idToken).body, "null");
    EXPECT_EQ(http->put(node("big"), atLimit, user->idToken).status, 200);
    // The stored text comes back at exactly the size of the JSON that was sent.
    EXPECT_EQ(http->get(node("big"), user->idToken).body.size(), atLimit.size());
    // Removes the 10 MiB value from the sandbox that the rest of the suite shares.
    EXPECT_EQ(http->del(node("big"), user->idToken).status, 200);
}

TEST_F(DatabaseProtocolTest, DataSurvivesARestart) {
    // This restart is not preceded by a kill. The array [1,2] comes back as an object keyed by
    // index.
    ASSERT_EQ(http->put(node("keep"), R"({"a":{"b":[1,2]},"n":-7})", user->idToken).status, 200);
    server->restart();
    HttpClient again(server->port());
    EXPECT_EQ(again.get(node("keep"), user->idToken).json(),
              Json::parse(R"({"a":{"b":{"0":1,"1":2}},"n":-7})"));
    *http = again;
}

} // namespace
} // namespace kestrova::test
