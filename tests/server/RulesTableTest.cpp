// The access rules as one table: (user, operation, path) → allowed or denied, over a tree where
// alice (A) is connected with bob (B) and carol (C), dan (D) has asked alice and is connected
// with carol, frank (F) and alice ended their connection while both stay connected with carol,
// and eve (E) knows nobody.
#include "rules/RulesTable.h"
#include "tree/JsonTree.h"
#include "tree/PendingTreeView.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrova::server {
namespace {

class FakeDirectory : public AccountDirectory {
public:
    bool hasEmail(const std::string& uid, std::string_view email) const override {
        const auto it = emails.find(uid);
        if (it == emails.end() || it->second.size() != email.size()) {
            return false;
        }
        for (std::size_t i = 0; i < email.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(email[i])) != it->second[i]) {
                return false;
            }
        }
        return true;
    }
    bool exists(const std::string& uid) const override { return emails.count(uid) != 0; }
    std::map<std::string, std::string> emails = {
        {"A", "a@x.org"}, {"B", "b@x.org"}, {"C", "c@x.org"}, {"D", "d@x.org"},
        {"E", "e@x.org"}, {"F", "f@x.org"}, {"G", ".g@x.org"}};
};

enum class Op { Read, Write, ReadObject, WriteObject };

struct Case {
    const char* who; // "" is nobody
    Op op;
    std::string path;
    const char* value; // JSON for writes
    bool allowed;
};

Path split(const std::string& text) {
    Path path;
    std::size_t start = 0;
    while (!text.empty()) {
        const auto slash = text.find('/', start);
        path.push_back(text.substr(start, slash - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return path;
}

class RulesTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Json data = Json::parse(R"({
          "users": {"A": "a@x.org"},
          "connections": {
            "A": {"B": {"status": "approved", "user_to": "B", "user_to_mail": "b@x.org"},
                  "C": {"status": "approved", "user_to": "C", "user_to_mail": "c@x.org"},
                  "D": {"status": "pending", "user_to": "D", "user_to_mail": "d@x.org"},
                  "F": {"status": "disapproved", "user_to": "F", "user_to_mail": "f@x.org"}},
            "B": {"A": {"status": "approved", "user_to": "A", "user_to_mail": "a@x.org"}},
            "C": {"A": {"status": "approved", "user_to": "A", "user_to_mail": "a@x.org"},
                  "D": {"status": "approved", "user_to": "D", "user_to_mail": "d@x.org"},
                  "F": {"status": "approved", "user_to": "F", "user_to_mail": "f@x.org"}},
            "D": {"A": {"status": "requested", "user_to": "A", "user_to_mail": "a@x.org"},
                  "C": {"status": "approved", "user_to": "C", "user_to_mail": "c@x.org"}},
            "F": {"A": {"status": "disapproved", "user_to": "A", "user_to_mail": "a@x.org"},
                  "C": {"status": "approved", "user_to": "C", "user_to_mail": "c@x.org"}}
          },
          "messages": {"A": {"m1": {"message": "Stores+x", "timestamp": 1, "type": "SHOPPINGLISTMODIF",
                                    "user_from": "B"}}}
        })");
        for (const auto& [key, value] : data.items()) {
            tree.set({key}, value);
        }
    }
    bool decide(const Case& c) const {
        const Principal who{c.who};
        const Path path = split(c.path);
        switch (c.op) {
        case Op::Read:
            return rules.canRead(who, path, tree).allowed;
        case Op::Write:
            return rules.canWrite(who, {{path, Json::parse(c.value)}}, tree).allowed;
        case Op::ReadObject:
            return rules.canReadObject(who, path, tree).allowed;
        case Op::WriteObject:
            return rules.canWriteObject(who, path).allowed;
        }
        return false;
    }

    FakeDirectory directory;
    RulesTable rules{directory};
    JsonTree tree;
};

std::string record(const char* status, const char* to, const char* mail) {
    return Json{{"status", status}, {"user_to", to}, {"user_to_mail", mail}}.dump();
}

TEST_F(RulesTableTest, EveryNodeOfTheTree) {
    const std::string ok = "\"x\"";
    const std::string longText = "\"" + std::string(300, 'x') + "\"";
    // The strings must outlive the table.
    const std::string eAsks = record("pending", "E", "e@x.org");
    const std::string eAsksWithBobsMail = record("pending", "E", "b@x.org");
    const std::string eApproves = record("approved", "E", "e@x.org");
    const std::string eDeclines = record("disapproved", "E", "e@x.org");
    const std::string eRequests = record("requested", "E", "e@x.org");
    const std::string aAsksE = record("requested", "E", "e@x.org");
    const std::string forgedUserTo = record("requested", "B", "e@x.org");
    const std::string badStatus = record("maybe", "E", "e@x.org");
    const std::string mergeBobForCarol = record("approved", "B", "b@x.org");
    const std::string mergeCarolForBob = record("approved", "C", "c@x.org");
    const std::string mergeCarolPending = record("pending", "C", "c@x.org");
    const std::string mergeCarolWrongMail = record("approved", "C", "e@x.org");
    const std::string mergeDan = record("approved", "D", "d@x.org");
    const std::string mergeDanToBob = record("approved", "D", "d@x.org");
    const std::string message =
        R"({"message":"Stores+x","timestamp":2,"type":"SHOPPINGLISTMODIF","user_from":"B"})";
    const std::string forgedMessage =
        R"({"message":"x","timestamp":2,"type":"SHOPPINGLISTMODIF","user_from":"C"})";
    const std::string fromDan =
        R"({"message":"x","timestamp":2,"type":"SHOPPINGLISTMODIF","user_from":"D"})";
    const std::string fromEve =
        R"({"message":"x","timestamp":2,"type":"SHOPPINGLISTMODIF","user_from":"E"})";
    const std::string eAsksWithMore = Json{
        {"status", "pending"},
        {"user_to", "E"},
        {"user_to_mail", "e@x.org"},
        {"x", "y"}}.dump();
    const std::string aAsksEWithMore =
        Json{{"status", "requested"}, {"user_to", "E"}, {"notes", std::string(1000, 'n')}}.dump();
    const std::string aAsksEWithLongMail =
        Json{{"status", "requested"}, {"user_to", "E"}, {"user_to_mail", std::string(300, 'm')}}
            .dump();
    const std::string eWithMoreInNode =
        Json{{"E", {{"status", "requested"}, {"user_to", "E"}, {"x", 1}}}}.dump();
    auto messageOf = [](const std::string& text) {
        return Json{
            {"message", text}, {"timestamp", 2}, {"type", "SHOPPINGLISTMODIF"}, {"user_from", "B"}};
    };
    const std::string messageWithMore = [&] {
        Json m = messageOf("Stores+x");
        m["extra"] = std::string(1000, 'x');
        return m.dump();
    }();
    const std::string messageWithoutType = [&] {
        Json m = messageOf("Stores+x");
        m.erase("type");
        return m.dump();
    }();
    const std::string messageWithTextTime = [&] {
        Json m = messageOf("Stores+x");
        m["timestamp"] = "2";
        return m.dump();
    }();
    const std::string largestMessage = messageOf(std::string(2 * 1024 * 1024, 'x')).dump();
    const std::string tooLargeMessage = messageOf(std::string(2 * 1024 * 1024 + 1, 'x')).dump();
    const std::string fromAlice =
        R"({"message":"x","timestamp":2,"type":"SHOPPINGLISTMODIF","user_from":"A"})";

    const std::vector<Case> cases = {
        // users/<uid>: the user only.
        {"A", Op::Read, "users/A", nullptr, true},
        {"B", Op::Read, "users/A", nullptr, false},
        {"", Op::Read, "users/A", nullptr, false},
        {"A", Op::Write, "users/A", "\"a@x.org\"", true},
        {"A", Op::Write, "users/A", "\"A@X.org\"", true},
        {"A", Op::Write, "users/A", "\"b@x.org\"", false}, // only the account's own e-mail
        {"A", Op::Write, "users/A", "\"\"", true},
        {"A", Op::Write, "users/A", "null", true},
        {"A", Op::Write, "users/A", R"({"x":1})", false},
        {"B", Op::Write, "users/A", "\"b@x.org\"", false},
        {"A", Op::Read, "users", nullptr, false},
        // backups/<uid>: the user only, at any depth.
        {"A", Op::Read, "backups/A", nullptr, true},
        {"A", Op::Write, "backups/A/timestamp", "1702474839", true},
        {"A", Op::Write, "backups/A", R"({"stores":"x"})", true},
        {"B", Op::Read, "backups/A/stores", nullptr, false},
        {"B", Op::Write, "backups/A/timestamp", "1", false},
        {"", Op::Write, "backups/A/timestamp", "1", false},
        // userbuckets: any signed-in user reads a bucket; entries hold the owner's own e-mail.
        {"E", Op::Read, "userbuckets/ax", nullptr, true},
        {"", Op::Read, "userbuckets/ax", nullptr, false},
        {"E", Op::Read, "userbuckets", nullptr, false},
        {"A", Op::Write, "userbuckets/a@/A", "\"a@x.org\"", true},
        {"A", Op::Write, "userbuckets/a@/A", "\"A@X.org\"", true},
        {"A", Op::Write, "userbuckets/a@/A", "\"b@x.org\"", false},
        {"A", Op::Write, "userbuckets/a@/A", "null", true},
        {"B", Op::Write, "userbuckets/a@/A", "\"b@x.org\"", false},
        {"A", Op::Write, "userbuckets/a@", R"({"A":"a@x.org"})", false},
        // ... and only under the bucket key of that e-mail.
        {"A", Op::Write, "userbuckets/ax/A", "\"a@x.org\"", false},
        {"A", Op::Write, "userbuckets/other/A", "\"a@x.org\"", false},
        {"G", Op::Write, "userbuckets/other/G", "\".g@x.org\"", true},
        {"G", Op::Write, "userbuckets/.g/G", "\".g@x.org\"", false},
        // connections/<owner>: read by the owner and by users with a record in it.
        {"A", Op::Read, "connections/A", nullptr, true},
        {"B", Op::Read, "connections/A", nullptr, true},
        {"B", Op::Read, "connections/A/C", nullptr, true},
        // Only with the owner's consent: a request the reader wrote itself grants nothing, nor
        // does an ended connection.
        {"D", Op::Read, "connections/A", nullptr, false},
        {"A", Op::Read, "connections/D", nullptr, true}, // D asked A: D consents
        {"F", Op::Read, "connections/A", nullptr, false},
        {"E", Op::Read, "connections/A", nullptr, false},
        {"", Op::Read, "connections/A", nullptr, false},
        {"A", Op::Read, "connections", nullptr, false},
        {"A", Op::Write, "connections/A", "null", true},
        {"B", Op::Write, "connections/A", "null", false},
        {"A", Op::Write, "connections/A", R"({"E":{"status":"requested","user_to":"E"}})", true},
        {"A", Op::Write, "connections/A", R"({"E":{"status":"requested","user_to":"B"}})", false},
        // A record written by its owner: any status, but user_to names the other user.
        {"A", Op::Write, "connections/A/E", aAsksE.c_str(), true},
        {"A", Op::Write, "connections/A/B/status", "\"disapproved\"", true},
        {"A", Op::Write, "connections/A/E", forgedUserTo.c_str(), false},
        {"A", Op::Write, "connections/A/E", badStatus.c_str(), false},
        {"A", Op::Write, "connections/A/E", R"({"status":"requested"})", false},
        // Written by the other user: asks, declines, approves only a request or through a member.
        {"E", Op::Write, "connections/A/E", eAsks.c_str(), true},
        {"E", Op::Write, "connections/A/E", eAsksWithBobsMail.c_str(), false},
        {"E", Op::Write, "connections/A/E", eDeclines.c_str(), true},
        {"E", Op::Write, "connections/A/E", eApproves.c_str(), false},
        {"E", Op::Write, "connections/A/E", eRequests.c_str(), false},
        {"A", Op::Write, "connections/D/A/status", "\"approved\"", true},    // D asked A
        {"D", Op::Write, "connections/A/D/status", "\"approved\"", false},   // D approves itself
        {"B", Op::Write, "connections/C/B", mergeBobForCarol.c_str(), true}, // member A links C, B
        {"D", Op::Write, "connections/B/D", mergeDan.c_str(), false},        // A-D not approved
        {"B", Op::Write, "connections/A/B/user_to_mail", "\"c@x.org\"", false},
        // Written by a third user: only "approved", only when connected to both.
        {"A", Op::Write, "connections/B/C", mergeCarolForBob.c_str(), true},
        {"A", Op::Write, "connections/C/B", mergeBobForCarol.c_str(), true},
        {"A", Op::Write, "connections/B/C", mergeCarolPending.c_str(), false},
        {"A", Op::Write, "connections/B/C", mergeCarolWrongMail.c_str(), false},
        {"A", Op::Write, "connections/B/D", mergeDanToBob.c_str(), false},
        {"E", Op::Write, "connections/B/C", mergeCarolForBob.c_str(), false},
        {"", Op::Write, "connections/B/C", mergeCarolForBob.c_str(), false},
        // Removal of a record: by its two users only.
        {"B", Op::Write, "connections/A/B", "null", true},
        {"A", Op::Write, "connections/A/B", "null", true},
        {"E", Op::Write, "connections/A/B", "null", false},
        // A record holds its three short strings and nothing else, whoever writes it.
        {"E", Op::Write, "connections/A/E", eAsksWithMore.c_str(), false},
        {"A", Op::Write, "connections/A/E", aAsksEWithMore.c_str(), false},
        {"A", Op::Write, "connections/A/E", aAsksEWithLongMail.c_str(), false},
        {"A", Op::Write, "connections/A/E/user_to_mail", "7", false},
        {"A", Op::Write, "connections/A", eWithMoreInNode.c_str(), false},
        // An ended connection stays ended until its owner or a new request changes it, even
        // while both stay in one circle.
        {"F", Op::Write, "connections/A/F/status", "\"approved\"", false},
        {"C", Op::Write, "connections/A/F/status", "\"approved\"", false},
        {"F", Op::Write, "connections/A/F", "null", false},
        {"F", Op::Write, "connections/A/F/status", "\"disapproved\"", true},
        {"F", Op::Write, "connections/A/F/user_to_mail", "\"f@x.org\"", true},
        {"F", Op::Write, "connections/A/F/status", "\"pending\"", true},
        {"A", Op::Write, "connections/A/F/status", "\"approved\"", true},
        // A request the owner has not answered is answered by the owner, not by the circle.
        {"D", Op::Write, "connections/A/D/status", "\"approved\"", false},
        {"C", Op::Write, "connections/A/D/status", "\"approved\"", false},
        // messages/<uid>: read and removed by the user; added by a connected, true sender.
        {"A", Op::Read, "messages/A", nullptr, true},
        {"B", Op::Read, "messages/A", nullptr, false},
        {"B", Op::Write, "messages/A/new", message.c_str(), true},
        {"D", Op::Write, "messages/A/new", fromDan.c_str(), true},
        {"B", Op::Write, "messages/A/new", forgedMessage.c_str(), false},
        {"E", Op::Write, "messages/A/new", fromEve.c_str(), false},
        {"B", Op::Write, "messages/A/m1", message.c_str(), false},
        {"B", Op::Write, "messages/A/m1/message", "\"y\"", false},
        {"A", Op::Write, "messages/A/new", fromAlice.c_str(), false},
        {"", Op::Write, "messages/A/new", message.c_str(), false},
        {"A", Op::Write, "messages/A/m1", "null", true},
        {"B", Op::Write, "messages/A/m1", "null", false},
        {"A", Op::Write, "messages/A", "null", true},
        {"B", Op::Write, "messages/A", "null", false},
        {"B", Op::Write, "messages/A", R"({"k":{"user_from":"B"}})", false},
        // A message holds its four fields, a text of at most 2 MB.
        {"B", Op::Write, "messages/A/new", messageWithMore.c_str(), false},
        {"B", Op::Write, "messages/A/new", messageWithoutType.c_str(), false},
        {"B", Op::Write, "messages/A/new", messageWithTextTime.c_str(), false},
        {"B", Op::Write, "messages/A/new", largestMessage.c_str(), true},
        {"B", Op::Write, "messages/A/new", tooLargeMessage.c_str(), false},
        // barcodelookup, barcodeguess: read by anyone, short strings written by signed-in users.
        {"", Op::Read, "barcodelookup/4006381333931", nullptr, true},
        {"", Op::Read, "barcodeguess", nullptr, true},
        {"A", Op::Write, "barcodelookup/4006381333931", ok.c_str(), true},
        {"E", Op::Write, "barcodeguess/4006381333931", ok.c_str(), true},
        {"", Op::Write, "barcodeguess/4006381333931", ok.c_str(), false},
        {"A", Op::Write, "barcodeguess/4006381333931", longText.c_str(), false},
        // A guess is removed once answered; a cache entry stays.
        {"A", Op::Write, "barcodeguess/4006381333931", "null", true},
        {"", Op::Write, "barcodeguess/4006381333931", "null", false},
        {"A", Op::Write, "barcodelookup/4006381333931", "null", false},
        {"A", Op::Write, "barcodeguess/4006381333931", "12", false},
        {"A", Op::Write, "barcodeguess", R"({"1":"x"})", false},
        // Everything else is denied.
        {"A", Op::Read, "", nullptr, false},
        {"A", Op::Write, "", "{}", false},
        {"A", Op::Read, "other/A", nullptr, false},
        {"A", Op::Write, "other/A", "1", false},
        // Photos under shared/<uid>/.
        {"A", Op::WriteObject, "shared/A/A_1.jpg", nullptr, true},
        {"A", Op::WriteObject, "shared/A", nullptr, true},
        {"B", Op::WriteObject, "shared/A/A_1.jpg", nullptr, false},
        {"A", Op::WriteObject, "shared", nullptr, false},
        {"A", Op::WriteObject, "photos/A/x.jpg", nullptr, false},
        {"", Op::WriteObject, "shared/A/x.jpg", nullptr, false},
        {"A", Op::ReadObject, "shared/A/A_1.jpg", nullptr, true},
        {"B", Op::ReadObject, "shared/A/A_1.jpg", nullptr, true},
        {"D", Op::ReadObject, "shared/A/A_1.jpg", nullptr, false}, // D's own request
        {"A", Op::ReadObject, "shared/D/D_1.jpg", nullptr, true},  // D asked A
        {"F", Op::ReadObject, "shared/A/A_1.jpg", nullptr, false}, // ended
        {"E", Op::ReadObject, "shared/A/A_1.jpg", nullptr, false},
        {"A", Op::ReadObject, "shared/E/E_1.jpg", nullptr, false},
        {"", Op::ReadObject, "shared/A/A_1.jpg", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decide(c), c.allowed)
            << "user '" << c.who << "' op " << static_cast<int>(c.op) << " " << c.path
            << (c.value ? std::string(" = ") + std::string(c.value).substr(0, 100) : "");
        // The check before the body never refuses what the whole check allows: neither the
        // write at its place nor a PATCH one level up that names it.
        if (c.op == Op::Write && c.allowed) {
            const Path path = split(c.path);
            EXPECT_TRUE(rules.mayWriteAt({c.who}, path, false).allowed) << c.who << " " << c.path;
            if (!path.empty()) {
                const Path parent(path.begin(), path.end() - 1);
                EXPECT_TRUE(rules.mayWriteAt({c.who}, parent, true).allowed)
                    << c.who << " PATCH above " << c.path;
            }
        }
    }
}

TEST_F(RulesTableTest, WhatTheHeaderAloneDecides) {
    struct HeadCase {
        const char* who;
        std::string path;
        bool orBelow;
        bool allowed;
    };
    const std::vector<HeadCase> cases = {
        {"", "backups/A", false, false},
        {"B", "backups/A/stores", false, false},
        {"B", "backups/A", true, false},
        {"A", "backups/A/stores", false, true},
        {"B", "users/A", false, false},
        {"B", "connections/A", false, false}, // the whole node is the owner's
        {"B", "connections/A", true, true},   // but a record in it may be B's to write
        {"B", "connections/A/B", false, true},
        {"B", "messages/A", false, false},
        {"B", "messages/A/k", false, true},
        {"B", "barcodeguess/123", false, true},
        {"B", "elsewhere", false, false},
        {"B", "elsewhere", true, false},
        {"B", "", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rules.mayWriteAt({c.who}, split(c.path), c.orBelow).allowed, c.allowed)
            << "'" << c.who << "' " << c.path << (c.orBelow ? " and below" : "");
    }
}

TEST_F(RulesTableTest, AMessageQueueCountsEveryMessageOfTheRequest) {
    auto message = [](std::size_t bytes) {
        return Json{{"message", std::string(bytes, 'm')},
                    {"timestamp", 2},
                    {"type", "SHOPPINGLISTMODIF"},
                    {"user_from", "B"}};
    };
    const std::size_t megabyte = 1024 * 1024;
    for (int i = 0; i < 7; ++i) {
        tree.set({"messages", "A", "full" + std::to_string(i)}, message(2 * megabyte - 100));
    }
    const PathSet one{{"messages", "A", "n1"}, message(megabyte * 3 / 2)};
    const PathSet two{{"messages", "A", "n2"}, message(megabyte * 3 / 2)};
    EXPECT_TRUE(rules.canWrite({"B"}, {one}, tree).allowed);
    const RuleDecision both = rules.canWrite({"B"}, {one, two}, tree);
    EXPECT_FALSE(both.allowed);
    EXPECT_EQ(both.status, 413);
    EXPECT_EQ(both.message, "The recipient's message queue is full");
}

TEST_F(RulesTableTest, ARequestIsJudgedWhole) {
    // One denied place denies the whole PATCH.
    EXPECT_FALSE(
        rules.canWrite({"A"}, {{{"users", "A"}, "a@x.org"}, {{"users", "B"}, "b@x.org"}}, tree)
            .allowed);
    // A record is judged after all keys of the request: user_to fixed in the same request.
    EXPECT_TRUE(rules
                    .canWrite({"E"},
                              {{{"connections", "A", "E", "status"}, "pending"},
                               {{"connections", "A", "E", "user_to"}, "E"}},
                              tree)
                    .allowed);
    EXPECT_FALSE(
        rules.canWrite({"E"}, {{{"connections", "A", "E", "status"}, "pending"}}, tree).allowed);
}

TEST_F(RulesTableTest, EarlierWritesOfTheSameBatchCount) {
    // E asks A, then A approves: the approval is judged on the tree with E's request in it.
    PendingTreeView pending(tree);
    const PathSet request{{"connections", "E", "A"},
                          Json::parse(record("requested", "A", "a@x.org"))};
    ASSERT_TRUE(rules.canWrite({"E"}, {request}, pending).allowed);
    EXPECT_FALSE(rules.canWrite({"A"}, {{{"connections", "E", "A", "status"}, "approved"}}, pending)
                     .allowed);
    pending.add(request.path, request.value);
    EXPECT_TRUE(rules.canWrite({"A"}, {{{"connections", "E", "A", "status"}, "approved"}}, pending)
                    .allowed);
}

} // namespace
} // namespace kestrova::server
