// Two kestrova-server instances sharing one PostgreSQL database and one data folder, as behind a
// load balancer without sticky sessions: what one accepts, the other serves, streams, checks
// rules against and revokes. Run by scripts/test-postgres.sh, which provides the database.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;

// Each test gets two server processes on one data folder and one store name from newTestStore,
// plus one HTTP client for each process.
class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no server is started
        // without a PostgreSQL store.
        ASSERT_TRUE(testingPostgres())
            << "KESTROVA_TEST_STORE must name a PostgreSQL server (scripts/test-postgres.sh)";
        store = newTestStore();
        // Held through unique_ptr because each server needs the store name, which is only known
        // once SetUp runs.
        one = std::make_unique<ServerProcess>(dir.path() + "/data",
                                              std::vector<std::string>{"--store", store});
        two = std::make_unique<ServerProcess>(dir.path() + "/data",
                                              std::vector<std::string>{"--store", store});
        http1 = std::make_unique<HttpClient>(one->port());
        http2 = std::make_unique<HttpClient>(two->port());
    }
    // For a uid "u1" and rest "list/milk" this gives "/db/backups/u1/list/milk.json".
    static std::string node(const TestUser& user, const std::string& rest) {
        return "/db/backups/" + user.uid + "/" + rest + ".json";
    }

    // Declared before the servers, so it is destroyed after them and the data folder outlives both
    // processes.
    TempDir dir;
    std::string store;
    std::unique_ptr<ServerProcess> one;
    std::unique_ptr<ServerProcess> two;
    std::unique_ptr<HttpClient> http1;
    std::unique_ptr<HttpClient> http2;
};

TEST_F(ClusterTest, AWatcherOnOneInstanceSeesWritesMadeOnTheOther) {
    const TestUser user = signUpUser(*http1);
    EventStreamClient stream(one->port(), node(user, "list"), user.idToken);
    ASSERT_EQ(stream.status(), 200) << stream.errorBody();
    // A new stream's first event carries the node's current value, which is null here because
    // nothing has been written yet.
    ASSERT_EQ(stream.nextData()->data["data"], nullptr);

    ASSERT_EQ(http2->put(node(user, "list/milk"), "2", user.idToken).status, 200);
    auto event = stream.nextData(5s);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->name, "put");
    // The event path is relative to the watched node: a write to list/milk arrives as "/milk".
    EXPECT_EQ(event->data["path"], "/milk");
    EXPECT_EQ(event->data["data"], 2);

    ASSERT_EQ(http2->patch(node(user, "list"), R"({"eggs":6,"milk":null})", user.idToken).status,
              200);
    event = stream.nextData(5s);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->name, "patch");
    // The patch event carries the body as sent, including the null that removes milk.
    EXPECT_EQ(event->data["data"], Json::parse(R"({"eggs":6,"milk":null})"));
}

TEST_F(ClusterTest, WritesToOneNodeKeepTheirOrderAcrossInstances) {
    const TestUser user = signUpUser(*http1);
    EventStreamClient watcher1(one->port(), node(user, "n"), user.idToken);
    EventStreamClient watcher2(two->port(), node(user, "n"), user.idToken);
    // Drains each watcher's initial event so that the loop below reads only the 40 writes.
    ASSERT_EQ(watcher1.nextData()->name, "put");
    ASSERT_EQ(watcher2.nextData()->name, "put");
    // One client writing in turn through each instance, each write after the last one's answer.
    constexpr int writes = 40;
    for (int i = 0; i < writes; ++i) {
        // Even writes go through instance one and odd writes through instance two. Each put waits
        // for its answer, so the client fixes the order.
        const HttpClient& http = (i % 2 == 0) ? *http1 : *http2;
        ASSERT_EQ(http.put(node(user, "n"), std::to_string(i), user.idToken).status, 200);
    }
    // Both watchers must deliver 0 through 39 in sequence, whichever instance took each write.
    for (auto* watcher : {&watcher1, &watcher2}) {
        for (int i = 0; i < writes; ++i) {
            const auto event = watcher->nextData(5s);
            ASSERT_TRUE(event.has_value()) << "event " << i;
            EXPECT_EQ(event->data["data"], i);
        }
    }
    // The last value written is 39, and both instances must serve it.
    EXPECT_EQ(http1->get(node(user, "n"), user.idToken).json(), writes - 1);
    EXPECT_EQ(http2->get(node(user, "n"), user.idToken).json(), writes - 1);
}

// b's approval of a's request is allowed only while a's record says "requested". a changes the
// record through one instance and b patches through the other at once, again and again: each
// answer follows the state just written elsewhere.
TEST_F(ClusterTest, APatchsRulesSeeTheStateWrittenThroughTheOtherInstance) {
    const TestUser a = signUpUser(*http1, "alice");
    const TestUser b = signUpUser(*http1, "bob");
    // The record lives under a's uid, keyed by b's uid.
    const std::string record = "/db/connections/" + a.uid + "/" + b.uid + ".json";
    const std::string approve = R"({"status":"approved"})";
    for (int round = 0; round < 10; ++round) {
        const Json requested = {{"status", "requested"}, {"user_to", b.uid}};
        ASSERT_EQ(http1->put(record, requested.dump(), a.idToken).status, 200);
        // Right after a writes "requested" through instance one, b's approval through instance two
        // must pass.
        EXPECT_EQ(http2->patch(record, approve, b.idToken).status, 200) << "round " << round;
        ASSERT_EQ(
            http1->put(record, Json{{"status", "pending"}, {"user_to", b.uid}}.dump(), a.idToken)
                .status,
            200);
        // Right after a writes "pending", the same approval must be refused with 403.
        EXPECT_EQ(http2->patch(record, approve, b.idToken).status, 403) << "round " << round;
    }
}

// Writers on both instances read the same version and write over it at once: the check and the
// write are one step under the writers' shared lock, so exactly one of them gets through.
TEST_F(ClusterTest, OfConditionalWritesThroughBothInstancesExactlyOneWins) {
    const TestUser user = signUpUser(*http1);
    ASSERT_EQ(http1->put(node(user, "backup"), "0", user.idToken).status, 200);
    for (int round = 1; round <= 5; ++round) {
        // Asking with X-Kestrova-ETag returns the node's current tag in the etag header. It is
        // read through instance two while the writes below go through both instances.
        const std::string seen = http2
                                     ->request("GET", node(user, "backup"), "",
                                               {{"Authorization", "Bearer " + user.idToken},
                                                {"X-Kestrova-ETag", "true"}})
                                     .headers["etag"];
        ASSERT_FALSE(seen.empty());
        std::atomic<int> stored = 0;
        std::atomic<int> conflicts = 0;
        std::vector<std::thread> writers;
        // Four writers, two on each instance, all send the same If-Match tag. Each writes round *
        // 10 + writer, so in round 3 writer 2 writes 32.
        for (int writer = 0; writer < 4; ++writer) {
            writers.emplace_back([&, writer] {
                const HttpClient& http = writer % 2 == 0 ? *http1 : *http2;
                const int status =
                    http.request("PUT", node(user, "backup"), std::to_string(round * 10 + writer),
                                 {{"Authorization", "Bearer " + user.idToken}, {"If-Match", seen}})
                        .status;
                if (status == 200) {
                    ++stored;
                } else if (status == 412) {
                    ++conflicts;
                }
            });
        }
        for (auto& thread : writers) {
            thread.join();
        }
        // Any status other than 200 or 412 counts in neither total, so one of these two checks
        // fails for it as well.
        EXPECT_EQ(stored, 1) << "round " << round;
        EXPECT_EQ(conflicts, 3) << "round " << round;
        // Both instances must return the same body, that of the single write that won.
        EXPECT_EQ(http1->get(node(user, "backup"), user.idToken).body,
                  http2->get(node(user, "backup"), user.idToken).body);
    }
}

TEST_F(ClusterTest, ATokenIssuedByOneInstanceWorksOnTheOther) {
    const TestUser user = signUpUser(*http1);
    // At once, before any notification could have been awaited.
    EXPECT_EQ(http2->put(node(user, "x"), "1", user.idToken).status, 200);
    // The refresh token issued by instance one is exchanged on instance two, and the new id token
    // is then used on instance one.
    const auto refreshed =
        http2->post("/auth/v1/token", Json{{"refreshToken", user.refreshToken}}.dump());
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    EXPECT_EQ(http1->get(node(user, "x"), refreshed.json()["idToken"]).json(), 1);
    const auto signedIn =
        http2->post("/auth/v1/accounts:signInWithPassword",
                    Json{{"email", user.email}, {"password", "correct horse"}}.dump());
    EXPECT_EQ(signedIn.status, 200) << signedIn.body;
    // The same address cannot be taken through the other instance either.
    const auto again = http2->post("/auth/v1/accounts:signUp",
                                   Json{{"email", user.email}, {"password", "other horse"}}.dump());
    // The email already taken through instance one must be refused as EMAIL_EXISTS on instance
    // two.
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.errorMessage(), "EMAIL_EXISTS");
}

TEST_F(ClusterTest, DeletingAnAccountOnOneInstanceRevokesItOnTheOther) {
    const TestUser user = signUpUser(*http1);
    // The stream is opened on instance two, and the account is deleted through instance one.
    EventStreamClient stream(two->port(), node(user, "s"), user.idToken);
    ASSERT_EQ(stream.status(), 200);
    ASSERT_EQ(stream.nextData()->name, "put");
    ASSERT_EQ(
        http1->post("/auth/v1/accounts:delete", Json{{"idToken", user.idToken}}.dump()).status,
        200);
    // The stream first gets an auth_revoked event and is then closed by the server, waiting at
    // most 5 seconds for each.
    const auto event = stream.nextData(5s);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->name, "auth_revoked");
    EXPECT_TRUE(stream.closedByServer(5s));
    // Afterwards instance two rejects the old id token with 401 and the old refresh token with
    // 400.
    EXPECT_EQ(http2->get(node(user, "s"), user.idToken).status, 401);
    EXPECT_EQ(
        http2->post("/auth/v1/token", Json{{"refreshToken", user.refreshToken}}.dump()).status,
        400);
}

TEST_F(ClusterTest, OnceADeletionIsAnsweredTheOtherInstanceAcceptsNoWriteOfThatAccount) {
    const TestUser user = signUpUser(*http1);
    // A write on instance 2 that passed its token check before the deletion, body still coming.
    RawConnection writer(two->port());
    const std::string body = R"("late")";
    // The helper must report success before the deletion is sent, so instance two has already
    // taken the header when the account goes away.
    ASSERT_TRUE(sendHeaderAndAwaitContinue(writer, node(user, "s"), user.idToken, body.size()));
    ASSERT_EQ(
        http1->post("/auth/v1/accounts:delete", Json{{"idToken", user.idToken}}.dump()).status,
        200);
    writer.send(body);
    const auto refused = writer.readResponse();
    // The body arrives only after the deletion was answered, and the write must still be refused
    // with 401.
    EXPECT_EQ(refused.status, 401) << refused.body;
    // And one that starts afterwards is refused at its header.
    EXPECT_EQ(http2->put(node(user, "t"), body, user.idToken).status, 401);
}

TEST_F(ClusterTest, ARefreshTokenRevokedThroughOneInstanceMintsNothingOnTheOther) {
    const TestUser user = signUpUser(*http1);
    const std::string body = Json{{"refreshToken", user.refreshToken}}.dump();
    // A first refresh on instance two shows the token is valid before instance one signs it out.
    ASSERT_EQ(http2->post("/auth/v1/token", body).status, 200);
    ASSERT_EQ(http1->post("/auth/v1/accounts:signOut", body).status, 200);
    EXPECT_EQ(http2->post("/auth/v1/token", body).errorMessage(), "INVALID_REFRESH_TOKEN");
}

TEST_F(ClusterTest, APhotoUploadedThroughOneInstanceIsServedByTheOther) {
    const TestUser user = signUpUser(*http1);
    // The object name holds slashes and goes into both a query string and a path, so it is encoded
    // once and reused.
    const std::string name = encodeComponent("shared/" + user.uid + "/" + user.uid + "_1.jpg");
    const Headers auth = {{"Authorization", "Bearer " + user.idToken}};
    // The upload goes through instance one, the raw-bytes download (alt=media) and the delete
    // through instance two, and the final lookup through instance one must find nothing.
    ASSERT_EQ(http1->request("POST", "/storage/v0/o?name=" + name, "jpeg bytes", auth).status, 200);
    const auto media = http2->request("GET", "/storage/v0/o/" + name + "?alt=media", "", auth);
    EXPECT_EQ(media.status, 200);
    EXPECT_EQ(media.body, "jpeg bytes");
    ASSERT_EQ(http2->request("DELETE", "/storage/v0/o/" + name, "", auth).status, 200);
    EXPECT_EQ(http1->request("GET", "/storage/v0/o/" + name, "", auth).status, 404);
}

// Many writers at once, each alternating between the instances, so that the writes of both are
// grouped into batches that take turns under the shared lock. Between their writes each sends
// one that must be refused inside a batch (a stale If-Match). Every acknowledged write is kept,
// no refused one shows anywhere, each node's writes arrive in the order they were made, and the
// watchers of both instances see one and the same order of all writes.
TEST_F(ClusterTest, ConcurrentWritesThroughBothInstancesKeepOneOrder) {
    const TestUser user = signUpUser(*http1);
    EventStreamClient watcher1(one->port(), node(user, "c"), user.idToken);
    EventStreamClient watcher2(two->port(), node(user, "c"), user.idToken);
    ASSERT_EQ(watcher1.nextData()->name, "put");
    ASSERT_EQ(watcher2.nextData()->name, "put");
    // Eight writers with 30 writes each make 240 acknowledged writes, 240 refused ones, and 240
    // events per watcher.
    constexpr int writers = 8;
    constexpr int writesEach = 30;
    std::atomic<int> acknowledged{0};
    std::atomic<int> refused{0};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            const std::string place = node(user, "c/w" + std::to_string(w));
            // The quoted tag "stale" is expected to be refused with 412 every time.
            const Headers stale = {{"Authorization", "Bearer " + user.idToken},
                                   {"If-Match", "\"stale\""}};
            for (int i = 0; i < writesEach; ++i) {
                // A writer's put and its stale write go through opposite instances, and these swap
                // on every step. For w=3, i=0 the put goes to two and the stale write to one.
                const HttpClient& http = (w + i) % 2 == 0 ? *http1 : *http2;
                (http.put(place, std::to_string(i), user.idToken).status == 200 ? acknowledged
                                                                                : unexpected)++;
                const HttpClient& other = (w + i) % 2 == 0 ? *http2 : *http1;
                (other.request("PUT", place, "-1", stale).status == 412 ? refused : unexpected)++;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(acknowledged, writers * writesEach);
    ASSERT_EQ(refused, writers * writesEach);
    ASSERT_EQ(unexpected, 0);
    for (const HttpClient* http : {http1.get(), http2.get()}) {
        const Json all = http->get(node(user, "c"), user.idToken).json();
        for (int w = 0; w < writers; ++w) {
            // On both instances every child from w0 to w7 must end at 29.
            EXPECT_EQ(all.value("w" + std::to_string(w), Json()), writesEach - 1) << "w" << w;
        }
    }
    // What each watcher saw, in order: "w3=7", …
    std::vector<std::string> seen[2];
    EventStreamClient* watchers[2] = {&watcher1, &watcher2};
    for (int k = 0; k < 2; ++k) {
        // Maps each child to the value its next event must carry. Values start at 0 through the
        // map's default.
        std::map<std::string, int> next;
        for (int e = 0; e < writers * writesEach; ++e) {
            const auto event = watchers[k]->nextData(10s);
            ASSERT_TRUE(event.has_value()) << "watcher " << k << ", event " << e;
            ASSERT_EQ(event->name, "put");
            // Drops the leading slash, so "/w3" becomes "w3".
            const std::string child = event->data["path"].get<std::string>().substr(1);
            const int value = event->data["data"].get<int>();
            EXPECT_EQ(value, next[child]++) << "watcher " << k << ", " << child;
            seen[k].push_back(child + "=" + std::to_string(value));
        }
    }
    // The whole interleaving of "child=value" entries must be identical on both watchers, not only
    // each child's own order.
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(ClusterTest, KillNineOfOneInstanceLosesNoAcknowledgedWrite) {
    const TestUser user = signUpUser(*http1);
    constexpr int writers = 8;
    // Setting stop ends the loops. A writer also returns at its first exception or non-200 answer,
    // which is how the writers on the killed instance stop.
    std::atomic<bool> stop{false};
    std::atomic<int> acknowledged{0};
    std::mutex mutex;
    // Appended under the mutex, and only after a 200 answer.
    std::vector<std::pair<std::string, int>> confirmed;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            // Half the writers go through the instance that is killed.
            const HttpClient& http = (w % 2 == 0) ? *http1 : *http2;
            for (int i = 0; !stop; ++i) {
                // Each write gets its own key and stores its index: writer 2's fifth write is
                // w2/k4 = 4.
                const std::string path = "w" + std::to_string(w) + "/k" + std::to_string(i);
                HttpResult result;
                try {
                    result = http.put(node(user, path), std::to_string(i), user.idToken);
                } catch (const std::exception&) {
                    return;
                }
                if (result.status != 200) {
                    return;
                }
                std::lock_guard lock(mutex);
                confirmed.emplace_back(path, i);
                ++acknowledged;
            }
        });
    }
    // The kill comes only after 300 acknowledged writes.
    while (acknowledged < 300) {
        std::this_thread::yield();
    }
    one->kill();
    // The other instance goes on taking writes meanwhile.
    const int before = acknowledged;
    // Reaching 100 more needs the writers on instance two to keep going, because those on instance
    // one stop at their first failed request.
    while (acknowledged < before + 100) {
        std::this_thread::yield();
    }
    stop = true;
    for (auto& t : threads) {
        t.join();
    }
    // Restarts the killed instance, and a new client is built from the restarted process's port.
    one->restart();
    const HttpClient after(one->port());
    // Every confirmed write is checked through the surviving instance and through the restarted
    // one.
    for (const HttpClient* http : std::vector<const HttpClient*>{http2.get(), &after}) {
        const Json all = http->get("/db/backups/" + user.uid + ".json", user.idToken).json();
        ASSERT_TRUE(all.is_object());
        std::size_t missing = 0;
        for (const auto& [path, value] : confirmed) {
            const auto slash = path.find('/');
            // "w2/k4" splits into folder "w2" and key "k4". A missing folder or key yields a null
            // Json, which differs from the written value and so counts as missing.
            const Json& folder = all.value(path.substr(0, slash), Json());
            const Json stored =
                folder.is_object() ? folder.value(path.substr(slash + 1), Json()) : Json();
            missing += stored != value ? 1 : 0;
        }
        EXPECT_EQ(missing, 0u) << "of " << confirmed.size() << " acknowledged writes";
    }
}

} // namespace
} // namespace kestrova::test
