// The connection flow as the app runs it, through the real server: request by e-mail, approval,
// circle merging, messages, and the forgeries the rules must stop.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class RulesProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = signUpUser(http, "alice");
        b = signUpUser(http, "bob");
        c = signUpUser(http, "carol");
    }
    int put(const TestUser& who, const std::string& path, const Json& value) {
        return http.put("/db/" + path + ".json", value.dump(), who.idToken).status;
    }
    static Json record(const std::string& status, const TestUser& to) {
        return {{"status", status}, {"user_to", to.uid}, {"user_to_mail", to.email}};
    }
    static std::string rec(const TestUser& owner, const TestUser& other) {
        return "connections/" + owner.uid + "/" + other.uid;
    }

    TempDir dir;
    ServerProcess server{dir.path() + "/data"};
    HttpClient http{server.port()};
    TestUser a, b, c;
};

TEST_F(RulesProtocolTest, RequestApproveAndMergeCircles) {
    // Sign-in indexes each user's e-mail; b searches a's bucket.
    EXPECT_EQ(put(a, "users/" + a.uid, a.email), 200);
    EXPECT_EQ(put(a, "userbuckets/al/" + a.uid, a.email), 200);
    EXPECT_EQ(put(a, "userbuckets/al/" + a.uid, b.email), 403); // not a's address
    EXPECT_EQ(put(b, "userbuckets/al/" + a.uid, a.email), 403); // not b's entry
    EXPECT_EQ(http.get("/db/userbuckets/al.json", b.idToken).status, 200);
    EXPECT_EQ(http.get("/db/userbuckets/al.json").status, 401);

    // a and c are connected already.
    EXPECT_EQ(put(a, rec(a, c), record("requested", c)), 200);
    EXPECT_EQ(put(a, rec(c, a), record("pending", a)), 200);
    EXPECT_EQ(http.put("/db/" + rec(a, c) + "/status.json", "\"approved\"", c.idToken).status, 200);
    EXPECT_EQ(put(c, rec(c, a) + "/status", "approved"), 200);

    // b asks a.
    EXPECT_EQ(put(b, rec(b, a), record("requested", a)), 200);
    EXPECT_EQ(put(b, rec(a, b), record("pending", b)), 200);
    // b cannot approve its own request on a's side, nor show someone else's address.
    EXPECT_EQ(put(b, rec(a, b) + "/status", "approved"), 403);
    EXPECT_EQ(put(b, rec(a, b) + "/user_to_mail", c.email), 403);
    // a approves: its own record, then b's record of a (b asked, so "requested" there).
    EXPECT_EQ(put(a, rec(a, b) + "/status", "approved"), 200);
    EXPECT_EQ(put(a, rec(b, a) + "/status", "approved"), 200);

    // Circle merging, first step: a joins b with c, as a member connected to both.
    EXPECT_EQ(put(a, rec(c, b),
                  Json{{"status", "approved"}, {"user_to", b.uid}, {"user_to_mail", b.email}}),
              200);
    EXPECT_EQ(put(a, rec(b, c),
                  Json{{"status", "approved"}, {"user_to", c.uid}, {"user_to_mail", c.email}}),
              200);
    // A third user cannot claim anything but "approved", nor name the wrong address.
    EXPECT_EQ(put(a, rec(c, b) + "/status", "requested"), 403);
    EXPECT_EQ(put(a, rec(b, c) + "/user_to_mail", a.email), 403);
    // Circle merging reads the requester's node: a has a record in b's node.
    EXPECT_EQ(http.get("/db/connections/" + b.uid + ".json", a.idToken).status, 200);
    EXPECT_EQ(http.get("/db/connections/" + b.uid + ".json", c.idToken).status, 200);
    const TestUser d = signUpUser(http, "dan");
    EXPECT_EQ(http.get("/db/connections/" + b.uid + ".json", d.idToken).status, 403);
}

TEST_F(RulesProtocolTest, MessagesNeedAConnectionAndTheTrueSender) {
    const Json message = {{"message", "ShoppingItems+Milk"},
                          {"timestamp", 1702474839123},
                          {"type", "SHOPPINGLISTMODIF"},
                          {"user_from", b.uid}};
    const std::string inbox = "/db/messages/" + a.uid + ".json";
    // No record of b under a: refused.
    EXPECT_EQ(http.post(inbox, message.dump(), b.idToken).status, 403);
    ASSERT_EQ(put(a, rec(a, b), record("approved", b)), 200);
    const auto sent = http.post(inbox, message.dump(), b.idToken);
    ASSERT_EQ(sent.status, 200) << sent.body;
    const std::string key = sent.json()["name"];
    // A forged sender is refused, and so is rewriting a message already there.
    Json forged = message;
    forged["user_from"] = c.uid;
    EXPECT_EQ(http.post(inbox, forged.dump(), b.idToken).status, 403);
    EXPECT_EQ(put(b, "messages/" + a.uid + "/" + key, message), 403);
    // Only a reads and removes its messages.
    EXPECT_EQ(http.get(inbox, b.idToken).status, 403);
    EXPECT_EQ(http.get(inbox, a.idToken).json()[key]["user_from"], b.uid);
    EXPECT_EQ(http.del("/db/messages/" + a.uid + "/" + key + ".json", b.idToken).status, 403);
    EXPECT_EQ(http.del("/db/messages/" + a.uid + "/" + key + ".json", a.idToken).status, 200);
    EXPECT_EQ(http.get(inbox, a.idToken).body, "null");
}

TEST_F(RulesProtocolTest, BarcodeNamesArePublicToReadAndShortStrings) {
    EXPECT_EQ(put(a, "barcodelookup/4006381333931", "Pencil"), 200);
    EXPECT_EQ(http.get("/db/barcodelookup/4006381333931.json").body, "\"Pencil\"");
    EXPECT_EQ(http.put("/db/barcodeguess/123.json", "\"x\"").status, 401);
    EXPECT_EQ(put(a, "barcodeguess/123", std::string(300, 'x')), 403);
    EXPECT_EQ(put(a, "barcodeguess/123", Json{{"nested", "x"}}), 403);
    EXPECT_EQ(http.get("/db/barcodeguess/123.json").body, "null");
}

TEST_F(RulesProtocolTest, AGuessIsRemovedOnceAnswered) {
    // a types a name for an unknown code; b is offered the guess and rejects or confirms it.
    ASSERT_EQ(put(a, "barcodeguess/4006381333931", "Pencil"), 200);
    EXPECT_EQ(http.get("/db/barcodeguess/4006381333931.json").body, "\"Pencil\"");
    EXPECT_EQ(http.del("/db/barcodeguess/4006381333931.json").status, 401);
    EXPECT_EQ(http.del("/db/barcodeguess/4006381333931.json", b.idToken).status, 200);
    EXPECT_EQ(put(b, "barcodelookup/4006381333931", "Pencil"), 200);
    // Cache entries stay: the app never deletes them.
    EXPECT_EQ(http.del("/db/barcodelookup/4006381333931.json", b.idToken).status, 403);
    server.restart();
    http = HttpClient(server.port());
    EXPECT_EQ(http.get("/db/barcodeguess/4006381333931.json").body, "null");
    EXPECT_EQ(http.get("/db/barcodelookup/4006381333931.json").body, "\"Pencil\"");
}

TEST_F(RulesProtocolTest, WritesBelowATextChangeNothingOnDiskEither) {
    ASSERT_EQ(put(a, "barcodelookup/4006381333931", "Pencil"), 200);
    ASSERT_EQ(put(a, rec(a, b), record("approved", b)), 200);
    ASSERT_EQ(put(b, rec(b, a), record("approved", a)), 200);
    struct Case {
        const TestUser* who;
        const char* method;
        std::string path;
        std::string body;
    };
    const std::vector<Case> cases = {
        {&b, "DELETE", "barcodelookup/4006381333931/x", ""},
        {&b, "PUT", "barcodelookup/4006381333931/x/y", "null"},
        {&b, "PATCH", rec(a, b), R"({"status/x":null,"user_to_mail/y":null})"},
        {&b, "PATCH", "connections/" + a.uid, "{\"" + b.uid + "/user_to/z\":null}"},
    };
    const std::vector<std::string> watched = {"barcodelookup/4006381333931", rec(a, b)};
    std::vector<std::string> before;
    for (const auto& node : watched) {
        before.push_back(http.get("/db/" + node + ".json", a.idToken).body);
    }
    for (const auto& write : cases) {
        const auto result = http.request(write.method, "/db/" + write.path + ".json", write.body,
                                         {{"Authorization", "Bearer " + write.who->idToken}});
        // Either refused as invalid or accepted as a change of nothing.
        EXPECT_TRUE(result.status == 200 || result.status == 400)
            << write.method << " " << write.path << " → " << result.status << " " << result.body;
    }
    server.kill();
    server.restart();
    http = HttpClient(server.port());
    for (std::size_t i = 0; i < watched.size(); ++i) {
        EXPECT_EQ(http.get("/db/" + watched[i] + ".json", a.idToken).body, before[i]) << watched[i];
    }
}

} // namespace
} // namespace kestrova::test
