// Hostile and broken clients against the real server: each gets its error or a closed
// connection, and the server keeps serving everyone else.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

#include <list>
#include <thread>

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh data directory, a server whose header and idle timeouts are 300 ms so the
// timeout cases finish quickly, and one signed-up user. Members are built in declaration order,
// which matters: the server needs the directory's path and the client needs the server's port.
class BadInputTest : public ::testing::Test {
protected:
    void SetUp() override { user = signUpUser(http); }
    // This is the user's own backup node, which the user may write and strangers may not.
    std::string node() const { return "/db/backups/" + user.uid + ".json"; }

    TempDir dir;
    ServerProcess server{dir.path() + "/data",
                         {"--header-timeout-ms", "300", "--idle-timeout-ms", "300"}};
    HttpClient http{server.port()};
    TestUser user;
};

TEST_F(BadInputTest, BrokenRequestsGetAnErrorAndTheConnectionCloses) {
    struct Case {
        std::string name;
        std::string bytes;
        int status;
    };
    // 16777217 is one byte over 16 × 1024 × 1024, and 70000 is over 64 × 1024 = 65536. Chunk sizes
    // are hexadecimal, so 11170 announces 0x11170 = 70000 bytes.
    const std::vector<Case> cases = {
        {"garbage", "\x01\x02 not http at all\r\n\r\n", 400},
        {"bad version", "GET / HTTP/9\r\n\r\n", 400},
        {"header too large",
         "GET /db/x.json HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"database body over 16 MB",
         "PUT " + node() + " HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n{", 413},
        {"auth body over 64 KB",
         "POST /auth/v1/accounts:signUp HTTP/1.1\r\nContent-Length: 70000\r\n\r\n{", 413},
        {"chunked body over the limit",
         "POST /auth/v1/accounts:signUp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
             std::string("11170\r\n") + std::string(70000, 'a') + "\r\n0\r\n\r\n",
         413},
    };
    for (const auto& c : cases) {
        RawConnection connection(server.port());
        connection.send(c.bytes);
        const auto result = connection.readResponse(5s);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.body;
        // Where a status was read, the JSON error code must repeat it.
        if (result.status != 0) {
            EXPECT_EQ(result.json()["error"]["code"], c.status) << c.name;
        }
        EXPECT_TRUE(connection.closedByPeer(5s)) << c.name;
    }
    // After every broken connection the server still answers the user.
    EXPECT_EQ(http.get(node(), user.idToken).status, 200);
}

TEST_F(BadInputTest, WritesTheSenderMayNotMakeAreRefusedBeforeTheBody) {
    const TestUser stranger = signUpUser(http);
    const std::string photo =
        "/storage/v0/o?name=" + encodeComponent("shared/" + user.uid + "/a.jpg");
    struct Case {
        std::string name;
        std::string head;
        std::string token;
        int status;
    };
    // Missing or bad tokens get 401. A valid token for someone else's folder or node, or a path no
    // rule opens, gets 403.
    const std::vector<Case> cases = {
        {"upload without token", "POST " + photo, "", 401},
        {"upload with a bad token", "POST " + photo, "not-a-token", 401},
        {"upload into another user's folder", "POST " + photo, stranger.idToken, 403},
        {"database write without token", "PUT " + node(), "", 401},
        {"database write to another user's node", "PUT " + node(), stranger.idToken, 403},
        {"patch of another user's node", "PATCH " + node(), stranger.idToken, 403},
        {"post below another user's node", "POST " + node(), stranger.idToken, 403},
        {"write where no rule allows one", "PUT /db/elsewhere.json", user.idToken, 403},
    };
    // The bodies announced are large and never sent: the answer must come without them.
    for (const bool expectContinue : {false, true}) {
        for (const auto& c : cases) {
            RawConnection connection(server.port());
            // Content-Length announces 15000000 bytes that are never sent, so any reply can come
            // only from the headers.
            std::string head = c.head + " HTTP/1.1\r\nContent-Length: 15000000\r\n";
            if (!c.token.empty()) {
                head += "Authorization: Bearer " + c.token + "\r\n";
            }
            // With Expect: 100-continue present, the server must send the refusal instead of 100
            // Continue.
            if (expectContinue) {
                head += "Expect: 100-continue\r\n";
            }
            connection.send(head + "\r\n");
            const auto result = connection.readResponse(5s);
            EXPECT_EQ(result.status, c.status)
                << c.name << (expectContinue ? " (100-continue)" : "");
            EXPECT_TRUE(connection.closedByPeer(5s)) << c.name;
        }
    }
    // A sender that may write there is sent on to its body.
    RawConnection allowed(server.port());
    allowed.send("PUT " + node() + " HTTP/1.1\r\nAuthorization: Bearer " + user.idToken +
                 "\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
    // Only an allowed writer gets 100 Continue; after it the two-byte body is sent and accepted.
    EXPECT_NE(allowed.receive(5s).find("100 Continue"), std::string::npos);
    allowed.send("42");
    EXPECT_EQ(allowed.readResponse(5s).status, 200);
}

TEST_F(BadInputTest, SlowAndSilentClientsAreClosedAfterTheTimeout) {
    RawConnection silent(server.port());
    RawConnection trickle(server.port());
    // The request line is sent, but the headers never finish.
    trickle.send("GET " + node() + " HTTP/1.1\r\n");
    // The header deadline is 300 ms; sending a byte now and then does not extend it.
    for (int i = 0; i < 4; ++i) {
        // Four bytes sent 100 ms apart take about 400 ms, which is past the 300 ms header
        // deadline.
        trickle.send("X");
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(trickle.closedByPeer(3s));
    EXPECT_TRUE(silent.closedByPeer(3s));
    // A request whose body never comes is closed too.
    RawConnection halfBody(server.port());
    halfBody.send("PUT " + node() + " HTTP/1.1\r\nContent-Length: 10\r\n\r\n12");
    EXPECT_TRUE(halfBody.closedByPeer(3s));
    // Only two of the ten announced bytes arrived, and the node still reads null, so the partial
    // write stored nothing.
    EXPECT_EQ(http.get(node(), user.idToken).body, "null");
}

TEST_F(BadInputTest, KeepAliveConnectionsServeSeveralRequests) {
    RawConnection connection(server.port());
    // One connection carries three writes, and each reply echoes the single digit written.
    for (int i = 0; i < 3; ++i) {
        connection.send("PUT " + node() + " HTTP/1.1\r\nAuthorization: Bearer " + user.idToken +
                        "\r\nContent-Length: 1\r\n\r\n" + std::to_string(i));
        const auto result = connection.readResponse(5s);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, std::to_string(i));
    }
}

TEST(BadInputFloodTest, ConnectionsOverTheLimitAreClosedAndTheServerGoesOn) {
    TempDir dir;
    // Only this test limits connections, so it builds its own server instead of using the
    // fixture's.
    ServerProcess server(dir.path() + "/data", {"--max-connections", "40"});
    HttpClient http(server.port());
    const TestUser user = signUpUser(http);
    // std::list never moves its elements, so every RawConnection stays where it was built.
    std::list<RawConnection> flood;
    for (int i = 0; i < 120; ++i) {
        flood.emplace_back(server.port());
    }
    // The first 40 stay open (their header deadline is far off); the rest are closed at once.
    std::size_t closed = 0;
    for (auto& connection : flood) {
        // A 50 ms wait catches an immediate close without waiting for any deadline.
        closed += connection.closedByPeer(50ms) ? 1 : 0;
    }
    // 120 − 40 = 80 connections are over the limit, and the range allows five either way.
    EXPECT_GE(closed, 75u);
    EXPECT_LE(closed, 85u);
    // Destroying the flood connections frees their slots.
    flood.clear();
    EXPECT_TRUE(server.running());
    // Once they are gone, the server answers again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Polling up to 50 times, 20 ms apart, gives the server about a second to notice the
        // closed sockets.
        if (http.get("/db/users/" + user.uid + ".json", user.idToken).status == 200) {
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    FAIL() << "the server did not answer after the flood";
}

TEST_F(BadInputTest, ExpectContinueIsAnswered) {
    RawConnection connection(server.port());
    connection.send("PUT " + node() + " HTTP/1.1\r\nAuthorization: Bearer " + user.idToken +
                    "\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_NE(connection.receive(5s).find("100 Continue"), std::string::npos);
    connection.send("42");
    // The body sent after 100 Continue is stored and comes back as the reply.
    EXPECT_EQ(connection.readResponse(5s).body, "42");
}

} // namespace
} // namespace kestrova::test
