// The connection flow as the app runs it, through the real server: request by e-mail, approval,
// circle merging, messages, and the forgeries the rules must stop.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

#include <set>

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
    EXPECT_EQ(put(a, "users/" + a.uid, b.email), 403); // not a's address
    EXPECT_EQ(put(a, "userbuckets/al/" + a.uid, a.email), 200);
    EXPECT_EQ(put(a, "userbuckets/bo/" + a.uid, a.email), 403); // not the bucket of a's address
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

TEST_F(RulesProtocolTest, ADeletedAccountsMessagesLeaveEveryQueue) {
    auto message = [](const TestUser& from) {
        return Json{{"message", "ShoppingItems+Milk"},
                    {"timestamp", 1702474839123},
                    {"type", "SHOPPINGLISTMODIF"},
                    {"user_from", from.uid}}
            .dump();
    };
    ASSERT_EQ(put(a, rec(a, b), record("approved", b)), 200);
    ASSERT_EQ(put(a, rec(a, c), record("approved", c)), 200);
    ASSERT_EQ(put(c, rec(c, b), record("approved", b)), 200);
    const std::string inboxA = "/db/messages/" + a.uid + ".json";
    const std::string inboxC = "/db/messages/" + c.uid + ".json";
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(http.post(inboxA, message(b), b.idToken).status, 200);
        ASSERT_EQ(http.post(inboxC, message(b), b.idToken).status, 200);
    }
    const std::string kept = http.post(inboxA, message(c), c.idToken).json()["name"];
    EventStreamClient watcher(server.port(), inboxA, a.idToken);
    ASSERT_EQ(watcher.nextData()->data["data"].size(), 3u);

    ASSERT_EQ(http.post("/auth/v1/accounts:delete", Json{{"idToken", b.idToken}}.dump()).status,
              200);
    // The recipients' queues hold only what others sent, and a's phone hears of each removal.
    const Json queueA = http.get(inboxA, a.idToken).json();
    ASSERT_EQ(queueA.size(), 1u) << queueA.dump();
    EXPECT_EQ(queueA[kept]["user_from"], c.uid);
    EXPECT_EQ(http.get(inboxC, c.idToken).body, "null");
    for (int i = 0; i < 2; ++i) {
        const auto removed = watcher.nextData();
        ASSERT_TRUE(removed.has_value());
        EXPECT_EQ(removed->name, "put");
        EXPECT_TRUE(removed->data["data"].is_null());
    }
    // Also on disk.
    server.restart();
    const HttpClient again(server.port());
    EXPECT_EQ(again.get(inboxA, a.idToken).json().size(), 1u);
}

TEST_F(RulesProtocolTest, ASelfWrittenRequestGrantsNoRead) {
    const std::string photo = "shared/" + a.uid + "/" + a.uid + "_1.jpg";
    ASSERT_EQ(http.request("POST", "/storage/v0/o?name=" + encodeComponent(photo), "jpeg",
                           {{"Authorization", "Bearer " + a.idToken}})
                  .status,
              200);
    ASSERT_EQ(put(a, rec(a, c), record("approved", c)), 200);
    auto readsNode = [&](const TestUser& reader) {
        return http.get("/db/connections/" + a.uid + ".json", reader.idToken).status;
    };
    auto readsPhoto = [&](const TestUser& reader) {
        return http.get("/storage/v0/o/" + encodeComponent(photo) + "?alt=media", reader.idToken)
            .status;
    };
    // b asks a: the request is allowed, but a has not consented to anything yet.
    ASSERT_EQ(put(b, rec(a, b), record("pending", b)), 200);
    EXPECT_EQ(readsNode(b), 403);
    EXPECT_EQ(readsPhoto(b), 403);
    // The lists that go with the request are accepted; a applies them once it approves.
    const Json lists = {{"message", "ShoppingItems+Milk"},
                        {"timestamp", 1702474839123},
                        {"type", "SHOPPINGLISTMODIF"},
                        {"user_from", b.uid}};
    EXPECT_EQ(http.post("/db/messages/" + a.uid + ".json", lists.dump(), b.idToken).status, 200);
    // a declines: nothing changes for b.
    ASSERT_EQ(put(a, rec(a, b) + "/status", "disapproved"), 200);
    EXPECT_EQ(readsNode(b), 403);
    EXPECT_EQ(readsPhoto(b), 403);
    EXPECT_EQ(http.post("/db/messages/" + a.uid + ".json", lists.dump(), b.idToken).status, 403);
    // a asks b: now b may see a's circle and photos.
    ASSERT_EQ(put(a, rec(a, b), record("requested", b)), 200);
    EXPECT_EQ(readsNode(b), 200);
    EXPECT_EQ(readsPhoto(b), 200);
    EXPECT_EQ(readsNode(c), 200);
}

TEST_F(RulesProtocolTest, AnEndedConnectionStaysEnded) {
    // a, b and c form one circle.
    for (const auto* owner : {&a, &b, &c}) {
        for (const auto* other : {&a, &b, &c}) {
            if (owner != other) {
                ASSERT_EQ(put(*owner, rec(*owner, *other), record("approved", *other)), 200);
            }
        }
    }
    // a ends the connection with b, in both records.
    ASSERT_EQ(put(a, rec(a, b) + "/status", "disapproved"), 200);
    ASSERT_EQ(put(a, rec(b, a) + "/status", "disapproved"), 200);
    // Neither b nor c revives it, although all three still share the circle.
    EXPECT_EQ(put(b, rec(a, b) + "/status", "approved"), 403);
    EXPECT_EQ(put(c, rec(a, b) + "/status", "approved"), 403);
    EXPECT_EQ(http.del("/db/" + rec(a, b) + ".json", b.idToken).status, 403);
    // b may ask again; that makes it a request for a to answer, and still not an approval.
    EXPECT_EQ(put(b, rec(a, b), record("pending", b)), 200);
    EXPECT_EQ(put(b, rec(a, b) + "/status", "approved"), 403);
    EXPECT_EQ(put(c, rec(a, b) + "/status", "approved"), 403);
    EXPECT_EQ(http.get("/db/" + rec(a, b) + "/status.json", a.idToken).body, "\"pending\"");
    // a answers.
    EXPECT_EQ(put(a, rec(a, b) + "/status", "approved"), 200);
}

TEST_F(RulesProtocolTest, WhatOthersWriteIntoANodeIsCapped) {
    ASSERT_EQ(put(a, rec(a, b), record("approved", b)), 200);
    // A connection record is its three short strings.
    Json padded = record("pending", c);
    padded["notes"] = std::string(1024 * 1024, 'x');
    EXPECT_EQ(put(c, rec(a, c), padded), 403);
    EXPECT_EQ(http.get("/db/" + rec(a, c) + ".json", a.idToken).body, "null");

    const std::string inbox = "/db/messages/" + a.uid + ".json";
    auto message = [](const TestUser& from, std::size_t bytes) {
        return Json{{"message", std::string(bytes, 'm')},
                    {"timestamp", 1702474839123},
                    {"type", "SHOPPINGLISTMODIF"},
                    {"user_from", from.uid}}
            .dump();
    };
    const std::size_t twoMegabytes = 2 * 1024 * 1024;
    const auto tooLarge = http.post(inbox, message(b, twoMegabytes + 1), b.idToken);
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(tooLarge.errorMessage(), "Message is larger than 2 MB");

    // c has only asked a: its request and lists get in, more does not.
    ASSERT_EQ(put(c, rec(a, c), record("pending", c)), 200);
    EXPECT_EQ(http.post(inbox, message(c, twoMegabytes / 2), c.idToken).status, 200);
    const auto unanswered = http.post(inbox, message(c, twoMegabytes / 2), c.idToken);
    EXPECT_EQ(unanswered.status, 413);
    EXPECT_FALSE(unanswered.errorMessage().empty());

    // b fills the queue; then new messages are refused, not dropped.
    int accepted = 0;
    HttpResult last;
    for (int i = 0; i < 12; ++i) {
        last = http.post(inbox, message(b, twoMegabytes - 200), b.idToken);
        if (last.status != 200) {
            break;
        }
        ++accepted;
    }
    EXPECT_EQ(last.status, 413);
    EXPECT_EQ(last.errorMessage(), "The recipient's message queue is full");
    EXPECT_GE(accepted, 6);
    EXPECT_LE(accepted, 8);
    // Once a has taken its messages, b sends again.
    ASSERT_EQ(http.del(inbox, a.idToken).status, 200);
    EXPECT_EQ(http.post(inbox, message(b, 100), b.idToken).status, 200);
}

TEST_F(RulesProtocolTest, AMessageMayCarryBoundedMetadata) {
    ASSERT_EQ(put(a, rec(a, b), record("approved", b)), 200);
    const std::string inbox = "/db/messages/" + a.uid + ".json";
    const std::size_t metaLimit = 256 * 1024;
    const Json base = {{"message", "ShoppingItems+Milk"},
                       {"timestamp", 1702474839123},
                       {"type", "SHOPPINGLISTMODIF"},
                       {"user_from", b.uid}};
    const struct {
        const char* name;
        Json extra; // fields added to the four
        int status;
    } cases[] = {
        {"empty meta", {{"meta", ""}}, 200},
        {"meta at its limit", {{"meta", std::string(metaLimit, 'm')}}, 200},
        {"meta over its limit", {{"meta", std::string(metaLimit + 1, 'm')}}, 413},
        {"meta not a string", {{"meta", {{"clock", 1}}}}, 403},
        {"another fifth field", {{"notes", "x"}}, 403},
        {"a sixth field", {{"meta", "x"}, {"notes", "x"}}, 403},
    };
    for (const auto& row : cases) {
        Json message = base;
        message.update(row.extra);
        const HttpResult result = http.post(inbox, message.dump(), b.idToken);
        EXPECT_EQ(result.status, row.status) << row.name << ": " << result.body.substr(0, 200);
        if (row.status == 413) {
            EXPECT_EQ(result.errorMessage(), "Message metadata is larger than 256 KB");
        }
    }
    // The accepted ones are there as sent.
    const Json queue = http.get(inbox, a.idToken).json();
    ASSERT_EQ(queue.size(), 2u);
    std::set<std::size_t> metaSizes;
    for (const auto& [key, message] : queue.items()) {
        metaSizes.insert(message.at("meta").get<std::string>().size());
    }
    EXPECT_EQ(metaSizes, (std::set<std::size_t>{0, metaLimit}));
}

TEST_F(RulesProtocolTest, TheRecipientRemovesTenThousandMessagesInOnePatch) {
    ASSERT_EQ(put(a, rec(a, b), record("approved", b)), 200);
    ASSERT_EQ(put(c, rec(c, b), record("approved", b)), 200);
    const std::string inbox = "/db/messages/" + a.uid + ".json";
    // b sends them in one PATCH too: the queue's size is summed once, not once per message.
    Json messages = Json::object();
    Json removals = Json::object();
    for (int i = 0; i < 10000; ++i) {
        const std::string key = "m" + std::to_string(100000 + i);
        messages[key] = {{"message", "ShoppingItems+Milk"},
                         {"timestamp", 1702474839123 + i},
                         {"type", "SHOPPINGLISTMODIF"},
                         {"user_from", b.uid},
                         {"meta", "{}"}};
        removals[key] = nullptr;
    }
    const HttpResult sent = http.patch(inbox, messages.dump(), b.idToken);
    ASSERT_EQ(sent.status, 200) << sent.body.substr(0, 200);
    ASSERT_EQ(http.get(inbox, a.idToken).json().size(), 10000u);

    // The rules judge every place: the sender removes nothing, nor does a PATCH that reaches
    // into another user's queue.
    EXPECT_EQ(http.patch(inbox, removals.dump(), b.idToken).status, 403);
    const Json reachingFurther = {{a.uid + "/m100000", nullptr}, {c.uid + "/anything", nullptr}};
    EXPECT_EQ(http.patch("/db/messages.json", reachingFurther.dump(), a.idToken).status, 403);
    EXPECT_EQ(http.get(inbox, a.idToken).json().size(), 10000u);

    // The recipient takes them all in one request.
    const HttpResult removed = http.patch(inbox, removals.dump(), a.idToken);
    EXPECT_EQ(removed.status, 200) << removed.body.substr(0, 200);
    EXPECT_EQ(http.get(inbox, a.idToken).body, "null");
    server.kill();
    server.restart();
    http = HttpClient(server.port());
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
