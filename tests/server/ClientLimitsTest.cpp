// What one client may take of the server, against the real binary: connections per address,
// streams per user, sign-ups per address, the hashing queue, the sign-in limits and the client
// address behind a trusted proxy. Clients connect from several loopback addresses (127.0.0.x) to
// play several machines.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;

HttpResult signUp(const HttpClient& http, const std::string& email) {
    return http.post("/auth/v1/accounts:signUp",
                     Json{{"email", email}, {"password", "correct horse"}}.dump());
}

HttpResult signIn(const HttpClient& http, const std::string& email, const std::string& password,
                  const std::string& forwardedFor = "") {
    Headers headers;
    if (!forwardedFor.empty()) {
        headers.emplace_back("X-Forwarded-For", forwardedFor);
    }
    return http.request("POST", "/auth/v1/accounts:signInWithPassword",
                        Json{{"email", email}, {"password", password}}.dump(), headers);
}

// Runs `count` calls of `fn(i)` at the same time and returns their statuses.
std::vector<int> inParallel(int count, const std::function<int(int)>& fn) {
    std::vector<int> statuses(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] { statuses[static_cast<std::size_t>(i)] = fn(i); });
    }
    for (auto& t : threads) {
        t.join();
    }
    return statuses;
}

TEST(ClientLimitsTest, OneAddressCannotTakeEveryConnection) {
    TempDir dir;
    ServerProcess server(dir.path() + "/data",
                         {"--max-connections-per-address", "10", "--trusted-proxy", "127.0.0.3"});
    std::list<RawConnection> flood;
    for (int i = 0; i < 30; ++i) {
        flood.emplace_back(server.port(), "127.0.0.2");
    }
    std::size_t closed = 0;
    for (auto& connection : flood) {
        closed += connection.closedByPeer(100ms) ? 1 : 0;
    }
    EXPECT_EQ(closed, 20u);
    // Everyone else is still served.
    HttpClient other(server.port(), "127.0.0.1");
    EXPECT_EQ(other.get("/db/barcodelookup/1.json").status, 200);
    // A trusted proxy carries many clients: it is not held to one address's share.
    std::list<RawConnection> proxied;
    for (int i = 0; i < 30; ++i) {
        proxied.emplace_back(server.port(), "127.0.0.3");
    }
    std::size_t proxiedClosed = 0;
    for (auto& connection : proxied) {
        proxiedClosed += connection.closedByPeer(100ms) ? 1 : 0;
    }
    EXPECT_EQ(proxiedClosed, 0u);
}

TEST(ClientLimitsTest, EventStreamsPerUser) {
    TempDir dir;
    ServerProcess server(dir.path() + "/data", {"--max-streams-per-user", "3"});
    HttpClient http(server.port());
    const TestUser user = signUpUser(http);
    const TestUser other = signUpUser(http);
    const std::string node = "/db/backups/" + user.uid + ".json";
    std::list<EventStreamClient> streams;
    for (int i = 0; i < 3; ++i) {
        streams.emplace_back(server.port(), node, user.idToken);
        ASSERT_EQ(streams.back().status(), 200);
    }
    EventStreamClient fourth(server.port(), node, user.idToken);
    EXPECT_EQ(fourth.status(), 429);
    EXPECT_NE(fourth.errorBody().find("Too many event streams"), std::string::npos);
    EventStreamClient others(server.port(), "/db/backups/" + other.uid + ".json", other.idToken);
    EXPECT_EQ(others.status(), 200);
    // Without a token, streams count per client address.
    std::list<EventStreamClient> anonymous;
    for (int i = 0; i < 3; ++i) {
        anonymous.emplace_back(server.port(), "/db/barcodeguess.json", "", "127.0.0.2");
        ASSERT_EQ(anonymous.back().status(), 200);
    }
    EXPECT_EQ(EventStreamClient(server.port(), "/db/barcodeguess.json", "", "127.0.0.2").status(),
              429);
    EXPECT_EQ(EventStreamClient(server.port(), "/db/barcodeguess.json", "", "127.0.0.4").status(),
              200);
    // A stream that ends gives its place back.
    streams.pop_front();
    int status = 0;
    for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
        std::this_thread::sleep_for(20ms);
        status = EventStreamClient(server.port(), node, user.idToken).status();
    }
    EXPECT_EQ(status, 200);
}

TEST(ClientLimitsTest, SignUpsArePerAddressAndNeverStarveSignIns) {
    TempDir dir;
    ServerProcess server(dir.path() + "/data", {"--max-signups-per-address", "3"});
    HttpClient home(server.port(), "127.0.0.1");
    HttpClient flooder(server.port(), "127.0.0.2");
    ASSERT_EQ(signUp(home, "erin@example.org").status, 200);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(signUp(flooder, "new" + std::to_string(i) + "@example.org").status, 200);
    }
    const auto fourth = signUp(flooder, "new3@example.org");
    EXPECT_EQ(fourth.status, 429);
    EXPECT_EQ(fourth.errorMessage(), "TOO_MANY_ATTEMPTS_TRY_LATER");
    EXPECT_EQ(signUp(home, "frank@example.org").status, 200);

    // Eighty sign-ups from many addresses at once, and a sign-in in their midst: the sign-in
    // is answered, not refused behind them.
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::thread flood([&] {
        inParallel(80, [&](int i) {
            const HttpClient client(server.port(), "127.0.1." + std::to_string(1 + i % 40));
            const int status = signUp(client, "flood" + std::to_string(i) + "@example.org").status;
            ++answered;
            refused += status == 429 ? 1 : 0;
            return status;
        });
    });
    // Wait until the flood is queued: its first answers are out.
    while (answered < 5) {
        std::this_thread::sleep_for(1ms);
    }
    const auto signedIn = signIn(home, "erin@example.org", "correct horse");
    flood.join();
    EXPECT_EQ(signedIn.status, 200) << signedIn.body;
    EXPECT_GT(refused, 0); // the sign-up queue is bounded
}

TEST(ClientLimitsTest, SignInAttemptsCountFromTheirStart) {
    TempDir dir;
    ServerProcess server(dir.path() + "/data");
    HttpClient http(server.port());
    ASSERT_EQ(signUp(http, "carol@example.org").status, 200);
    // Forty guesses at once: only five may be tried within the window.
    const auto statuses = inParallel(40, [&](int i) {
        return signIn(http, "carol@example.org", "guess" + std::to_string(i)).status;
    });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), 5);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 35);
    EXPECT_EQ(signIn(http, "carol@example.org", "correct horse").status, 429);
}

TEST(ClientLimitsTest, AGuesserLocksOutOnlyItsOwnAddress) {
    TempDir dir;
    ServerProcess server(dir.path() + "/data", {"--max-failures-per-account", "12"});
    HttpClient attacker(server.port(), "127.0.0.2");
    HttpClient owner(server.port(), "127.0.0.1");
    ASSERT_EQ(signUp(owner, "carol@example.org").status, 200);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(signIn(attacker, "carol@example.org", "guess" + std::to_string(i)).status, 400);
    }
    // The guesser's address is refused even the right password; the owner's is not.
    EXPECT_EQ(signIn(attacker, "carol@example.org", "correct horse").status, 429);
    EXPECT_EQ(signIn(owner, "carol@example.org", "correct horse").status, 200);
    EXPECT_EQ(signIn(owner, "carol@example.org", "correct horse").status, 200);
    // Guesses from many addresses together meet the account's slower bound (12 here): five
    // more from a third address and two from a fourth reach it.
    HttpClient third(server.port(), "127.0.0.3");
    HttpClient fourth(server.port(), "127.0.0.4");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(signIn(third, "carol@example.org", "guess").status, 400);
    }
    EXPECT_EQ(signIn(fourth, "carol@example.org", "guess").status, 400);
    EXPECT_EQ(signIn(fourth, "carol@example.org", "guess").status, 400);
    EXPECT_EQ(signIn(fourth, "carol@example.org", "guess").status, 429);
    EXPECT_EQ(signIn(owner, "carol@example.org", "correct horse").status, 429);
}

TEST(ClientLimitsTest, BehindATrustedProxyTheClientsAddressCounts) {
    TempDir dir;
    ServerProcess server(dir.path() + "/data", {"--trusted-proxy", "127.0.0.1"});
    HttpClient proxy(server.port(), "127.0.0.1");
    HttpClient direct(server.port(), "127.0.0.2");
    ASSERT_EQ(signUp(proxy, "erin@example.org").status, 200);
    // Twenty failures of one client behind the proxy block that client only.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(
            signIn(proxy, "guess" + std::to_string(i) + "@example.org", "x12345", "203.0.113.5")
                .status,
            400);
    }
    EXPECT_EQ(signIn(proxy, "erin@example.org", "correct horse", "203.0.113.5").status, 429);
    // Addresses a client writes before its own are not believed.
    EXPECT_EQ(
        signIn(proxy, "erin@example.org", "correct horse", "198.51.100.9, 203.0.113.5").status,
        429);
    EXPECT_EQ(signIn(proxy, "erin@example.org", "correct horse", "198.51.100.7").status, 200);
    EXPECT_EQ(signIn(proxy, "erin@example.org", "correct horse").status, 200);
    // A client that is not a trusted proxy cannot pick its address.
    for (int i = 0; i < 20; ++i) {
        signIn(direct, "guess" + std::to_string(i) + "@example.org", "x12345",
               "192.0.2." + std::to_string(i));
    }
    EXPECT_EQ(signIn(direct, "erin@example.org", "correct horse", "192.0.2.99").status, 429);
}

} // namespace
} // namespace kestrova::test
