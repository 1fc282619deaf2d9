// Event streams against the real server: the first put, changes at, below and above the watched
// node, keep-alive on a shortened interval, cancel and auth_revoked.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;

class EventStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>(dir.path() + "/data",
                                                 std::vector<std::string>{"--keepalive-ms", "40"});
        http = std::make_unique<HttpClient>(server->port());
        user = signUpUser(*http);
    }
    std::string node(const std::string& rest) const {
        return "/db/backups/" + user.uid + (rest.empty() ? "" : "/" + rest) + ".json";
    }
    void write(const char* method, const std::string& rest, const std::string& body) {
        const auto result =
            http->request(method, node(rest), body, {{"Authorization", "Bearer " + user.idToken}});
        ASSERT_EQ(result.status, 200) << result.body;
    }

    TempDir dir;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<HttpClient> http;
    TestUser user;
};

void expectEvent(EventStreamClient& stream, const std::string& name, const std::string& path,
                 const Json& data) {
    const auto event = stream.nextData();
    ASSERT_TRUE(event.has_value()) << "no event; expected " << name << " " << path;
    EXPECT_EQ(event->name, name);
    EXPECT_EQ(event->data["path"], path) << event->data.dump();
    EXPECT_EQ(event->data["data"], data) << event->data.dump();
}

TEST_F(EventStreamTest, ChangesAtBelowAndAboveTheWatchedNode) {
    write("PUT", "w", R"({"a":1,"b":{"c":2}})");
    EventStreamClient stream(server->port(), node("w"), user.idToken);
    ASSERT_EQ(stream.status(), 200) << stream.errorBody();
    expectEvent(stream, "put", "/", Json::parse(R"({"a":1,"b":{"c":2}})"));

    write("PUT", "w/b/c", "3"); // below
    expectEvent(stream, "put", "/b/c", 3);
    write("PATCH", "w", R"({"a":null,"d/e":"x"})"); // at
    expectEvent(stream, "patch", "/", Json::parse(R"({"a":null,"d/e":"x"})"));
    write("PUT", "", R"({"w":{"z":true},"other":1})"); // above, reaching the node
    expectEvent(stream, "put", "/", Json::parse(R"({"z":true})"));
    write("PATCH", "", R"({"w/y":5})"); // a patch above with a key that reaches into the node
    expectEvent(stream, "put", "/y", 5);
    write("PUT", "other", "2"); // a sibling: nothing for this stream
    write("DELETE", "w/z", ""); // below
    expectEvent(stream, "put", "/z", nullptr);
    write("DELETE", "", ""); // above: the node is gone
    expectEvent(stream, "put", "/", nullptr);
}

TEST_F(EventStreamTest, FirstPutOfAMissingNodeIsNull) {
    EventStreamClient stream(server->port(), node("nothing"), user.idToken);
    ASSERT_EQ(stream.status(), 200);
    expectEvent(stream, "put", "/", nullptr);
}

TEST_F(EventStreamTest, ANodeOfAnySizeCanBeWatched) {
    // Over the 8 MB a client may fall behind: the first put must still arrive, whole.
    const std::string large(9 * 1024 * 1024, 'x');
    write("PUT", "big/text", Json(large).dump());
    EventStreamClient stream(server->port(), node("big"), user.idToken);
    ASSERT_EQ(stream.status(), 200) << stream.errorBody();
    const auto first = stream.nextData(30s);
    ASSERT_TRUE(first.has_value()) << "the stream ended before its first event";
    EXPECT_EQ(first->name, "put");
    EXPECT_EQ(first->data["path"], "/");
    EXPECT_TRUE(first->data["data"]["text"] == large);
    // And the stream goes on.
    write("PUT", "big/more", "1");
    expectEvent(stream, "put", "/more", 1);
}

TEST_F(EventStreamTest, AClientThatFallsBehindIsClosed) {
    EventStreamClient stream(server->port(), node("slow"), user.idToken);
    ASSERT_EQ(stream.status(), 200);
    // The client reads nothing while 20 MB of events pile up: more than the 8 MB it may lag.
    for (int i = 0; i < 5; ++i) {
        write("PUT", "slow/v",
              Json(std::string(4 * 1024 * 1024, static_cast<char>('a' + i))).dump());
    }
    int events = 0;
    while (stream.nextData(10s)) {
        ++events;
    }
    EXPECT_TRUE(stream.closedByServer(1s));
    EXPECT_LT(events, 6); // the first put and five changes would be six
}

TEST_F(EventStreamTest, EventsKeepTheOrderOfTheWrites) {
    EventStreamClient stream(server->port(), node("seq"), user.idToken);
    ASSERT_EQ(stream.status(), 200);
    expectEvent(stream, "put", "/", nullptr);
    std::thread writer([&] {
        for (int i = 0; i < 100; ++i) {
            write("PUT", "seq/v", std::to_string(i));
        }
    });
    for (int i = 0; i < 100; ++i) {
        expectEvent(stream, "put", "/v", i);
    }
    writer.join();
}

TEST_F(EventStreamTest, KeepAliveArrivesOnTheShortenedInterval) {
    EventStreamClient stream(server->port(), node("k"), user.idToken);
    ASSERT_EQ(stream.status(), 200);
    expectEvent(stream, "put", "/", nullptr);
    const auto event = stream.next(5s);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->name, "keep-alive");
    EXPECT_TRUE(event->data.is_null());
}

TEST_F(EventStreamTest, ReadsTheRulesDenyGetNoStream) {
    const TestUser stranger = signUpUser(*http);
    EventStreamClient denied(server->port(), node(""), stranger.idToken);
    EXPECT_EQ(denied.status(), 403);
    EventStreamClient anonymous(server->port(), node(""));
    EXPECT_EQ(anonymous.status(), 401);
    EventStreamClient badToken(server->port(), node(""), "not-a-token");
    EXPECT_EQ(badToken.status(), 401);
}

TEST_F(EventStreamTest, CancelWhenTheRulesNoLongerAllowTheRead) {
    // b may read a's connections node while a holds a record of b.
    const TestUser b = signUpUser(*http);
    const std::string record = "/db/connections/" + user.uid + "/" + b.uid + ".json";
    ASSERT_EQ(
        http->put(
                record,
                Json{{"status", "requested"}, {"user_to", b.uid}, {"user_to_mail", b.email}}.dump(),
                user.idToken)
            .status,
        200);
    EventStreamClient stream(server->port(), "/db/connections/" + user.uid + ".json", b.idToken);
    ASSERT_EQ(stream.status(), 200) << stream.errorBody();
    ASSERT_EQ(stream.nextData()->name, "put");
    ASSERT_EQ(http->del(record, user.idToken).status, 200);
    const auto put = stream.nextData();
    ASSERT_TRUE(put.has_value());
    EXPECT_EQ(put->name, "put");
    const auto cancel = stream.nextData();
    ASSERT_TRUE(cancel.has_value());
    EXPECT_EQ(cancel->name, "cancel");
    EXPECT_TRUE(stream.closedByServer(5s));
}

TEST_F(EventStreamTest, DeletingTheAccountRevokesItsStreams) {
    EventStreamClient stream(server->port(), node(""), user.idToken);
    ASSERT_EQ(stream.status(), 200);
    ASSERT_EQ(stream.nextData()->name, "put");
    ASSERT_EQ(http->post("/auth/v1/accounts:delete", Json{{"idToken", user.idToken}}.dump()).status,
              200);
    const auto event = stream.nextData();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->name, "auth_revoked");
    EXPECT_TRUE(stream.closedByServer(5s));
}

TEST(EventStreamExpiryTest, AuthRevokedWhenTheTokenExpires) {
    TempDir dir;
    ServerProcess server(dir.path() + "/data", {"--token-lifetime-ms", "400"});
    HttpClient http(server.port());
    const TestUser user = signUpUser(http);
    // A fresh token from the refresh endpoint (no password hashing), then the stream at once;
    // on a slow machine the token may expire first, so take a new one and try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto refreshed =
            http.post("/auth/v1/token", Json{{"refreshToken", user.refreshToken}}.dump());
        ASSERT_EQ(refreshed.status, 200) << refreshed.body;
        EventStreamClient stream(server.port(), "/db/users/" + user.uid + ".json",
                                 refreshed.json()["idToken"]);
        if (stream.status() == 401) {
            continue;
        }
        ASSERT_EQ(stream.status(), 200);
        ASSERT_EQ(stream.nextData()->name, "put");
        const auto event = stream.nextData(5s);
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->name, "auth_revoked");
        EXPECT_TRUE(stream.closedByServer(5s));
        return;
    }
    FAIL() << "could not open a stream before the token expired";
}

} // namespace
} // namespace kestrova::test
