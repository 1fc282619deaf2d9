// Entity tags and conditional writes against the real server: GET answers the node's tag when
// asked, PUT and DELETE with If-Match write only while the tag still matches.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::test {
namespace {

// Members are built in declaration order, so the temp directory exists before the server starts in
// it and the client is made from that server's port; SetUp then signs up a new user for each test.
class VersionedWriteTest : public ::testing::Test {
protected:
    void SetUp() override { user = signUpUser(http); }
    // Paths stay under the signed-up user's own backups subtree, so plain reads and writes need
    // only that user's token.
    std::string node(const std::string& rest) const {
        return "/db/backups/" + user.uid + "/" + rest + ".json";
    }
    // The server adds an etag to a GET only when X-Kestrova-ETag asks for it, as the first test
    // checks.
    HttpResult tagged(const std::string& target) const {
        return http.request(
            "GET", target, "",
            {{"Authorization", "Bearer " + user.idToken}, {"X-Kestrova-ETag", "true"}});
    }
    // Empty when the answer has no etag header.
    std::string tagOf(const std::string& target) const { return tagged(target).headers["etag"]; }
    HttpResult conditional(const std::string& method, const std::string& target,
                           const std::string& body, const std::string& ifMatch) const {
        return http.request(method, target, body,
                            {{"Authorization", "Bearer " + user.idToken}, {"If-Match", ifMatch}});
    }

    TempDir dir;
    ServerProcess server{dir.path() + "/data"};
    HttpClient http{server.port()};
    TestUser user;
};

TEST_F(VersionedWriteTest, ReadsAnswerATagThatFollowsTheValue) {
    const HttpResult missing = tagged(node("lists"));
    EXPECT_EQ(missing.body, "null");
    const std::string nullTag = missing.headers.at("etag");
    // A strong tag, the same for every missing node.
    EXPECT_EQ(nullTag.front(), '"');
    EXPECT_EQ(nullTag.back(), '"');
    EXPECT_EQ(tagOf(node("other")), nullTag);
    // Only on request.
    EXPECT_EQ(http.get(node("lists"), user.idToken).headers.count("etag"), 0u);

    // The write and its reordered repeat differ only in key order, so equal tags show the tag
    // depends on the value, not the text sent.
    ASSERT_EQ(http.put(node("lists"), R"({"a":{"x":1},"b":2})", user.idToken).status, 200);
    const std::string first = tagOf(node("lists"));
    EXPECT_NE(first, nullTag);
    // The same value written again, keys in another order: the same tag.
    ASSERT_EQ(http.put(node("lists"), R"({"b":2,"a":{"x":1}})", user.idToken).status, 200);
    EXPECT_EQ(tagOf(node("lists")), first);
    // A change below the node changes its tag; the tag survives a restart.
    ASSERT_EQ(http.put(node("lists/a/x"), "3", user.idToken).status, 200);
    const std::string changed = tagOf(node("lists"));
    EXPECT_NE(changed, first);
    server.kill();
    server.restart();
    // The client is rebuilt from server.port() after the restart so it reaches the restarted
    // process.
    http = HttpClient(server.port());
    EXPECT_EQ(tagOf(node("lists")), changed);
}

TEST_F(VersionedWriteTest, IfMatchWritesOnlyOverTheExpectedValue) {
    ASSERT_EQ(http.put(node("lists"), R"({"v":1})", user.idToken).status, 200);
    const std::string v1 = tagOf(node("lists"));
    const std::string nullTag = tagOf(node("missing"));
    // Cases run in order on the same nodes, each starting from the value the one before left: the
    // two-tag list succeeds because v1 is one of its entries, which makes v1 stale for the next
    // case.
    const struct {
        const char* method;
        std::string path;
        std::string body;
        std::string ifMatch;
        int status;
        const char* storedAfter; // the node's value after the request
    } cases[] = {
        {"PUT", "lists", R"({"v":2})", "\"0000\"", 412, R"({"v":1})"},
        {"PUT", "lists", R"({"v":2})", "W/" + v1, 412, R"({"v":1})"}, // weak tags never match
        {"DELETE", "lists", "", nullTag, 412, R"({"v":1})"},
        {"PUT", "lists", R"({"v":2})", "\"0000\", " + v1, 200, R"({"v":2})"},
        {"PUT", "lists", R"({"v":3})", v1, 412, R"({"v":2})"}, // v1 is gone
        {"PUT", "missing", "1", "*", 412, "null"},             // "*": only an existing node
        {"PUT", "missing", "1", nullTag, 200, "1"},            // created where nothing was
        {"PUT", "lists", R"({"v":4})", "*", 200, R"({"v":4})"},
    };
    for (const auto& c : cases) {
        const std::string target = node(c.path);
        // Taken before the write so a rejected request can be shown to leave the tag as it was.
        const std::string before = tagOf(target);
        HttpResult result = conditional(c.method, target, c.body, c.ifMatch);
        EXPECT_EQ(result.status, c.status) << c.method << " " << c.path << " " << c.ifMatch;
        HttpResult after = tagged(target);
        EXPECT_EQ(after.json(), Json::parse(c.storedAfter)) << c.path << " " << c.ifMatch;
        // Either way the answer names the node's tag as it is now.
        EXPECT_EQ(result.headers["etag"], after.headers["etag"]);
        if (c.status == 412) {
            EXPECT_EQ(result.errorMessage(), "Precondition Failed");
            EXPECT_EQ(after.headers["etag"], before);
        }
    }
    // Ends with an unconditional-looking match on the current tag to show a DELETE goes through
    // when the tag is fresh.
    const std::string v4 = tagOf(node("lists"));
    EXPECT_EQ(conditional("DELETE", node("lists"), "", v4).status, 200);
    EXPECT_EQ(http.get(node("lists"), user.idToken).body, "null");
}

TEST_F(VersionedWriteTest, ConcurrentConditionalWritesLetExactlyOneThrough) {
    ASSERT_EQ(http.put(node("backup"), R"({"round":0})", user.idToken).status, 200);
    for (int round = 1; round <= 3; ++round) {
        // Every writer in a round sends the same tag read before any of them starts, so at most
        // one can still match when its write is applied.
        const std::string seen = tagOf(node("backup"));
        std::atomic<int> stored = 0;
        std::atomic<int> conflicts = 0;
        std::vector<std::thread> writers;
        for (int writer = 0; writer < 6; ++writer) {
            // Threads capture round, seen and the counters by reference; that holds because all
            // are joined before the round ends.
            writers.emplace_back([&, writer] {
                const Json value = {{"round", round}, {"writer", writer}};
                const int status = conditional("PUT", node("backup"), value.dump(), seen).status;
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
        EXPECT_EQ(stored, 1);
        EXPECT_EQ(conflicts, 5);
        // The stored round number shows the single 200 really wrote that round's value.
        EXPECT_EQ(http.get(node("backup/round"), user.idToken).body, std::to_string(round));
    }
}

TEST_F(VersionedWriteTest, APreconditionNeedsReadAccessToItsNode) {
    // Another user may add to this user's queue once connected, but never learn its tag.
    const TestUser sender = signUpUser(http);
    // The approved record under this user's connections is what lets the sender write to the queue
    // at all.
    ASSERT_EQ(http.put("/db/connections/" + user.uid + "/" + sender.uid + ".json",
                       Json{{"status", "approved"}, {"user_to", sender.uid}}.dump(), user.idToken)
                  .status,
              200);
    const Json message = {{"message", "m"},
                          {"timestamp", 1},
                          {"type", "SHOPPINGLISTMODIF"},
                          {"user_from", sender.uid}};
    const std::string queue = "/db/messages/" + user.uid + ".json";
    const auto guessed =
        http.request("PATCH", queue, Json{{"k1", message}}.dump(),
                     {{"Authorization", "Bearer " + sender.idToken}, {"If-Match", "*"}});
    // A precondition, even "*", also requires read access, so the request is refused whole: no
    // etag leaks and the queue stays empty.
    EXPECT_EQ(guessed.status, 403);
    EXPECT_EQ(guessed.headers.count("etag"), 0u);
    EXPECT_EQ(http.get(queue, user.idToken).body, "null");
}

} // namespace
} // namespace kestrova::test
