// Which streams get which event for a write at, above or below their node.
#include "tree/EventHub.h"

#include <gtest/gtest.h>

namespace kestrova::server {
namespace {

// Keeps each event chunk it is sent, and records in ended how its stream finished: "auth_revoked",
// "cancel" or "closed".
class RecordingSink : public EventSink {
public:
    void sendEvent(EventChunk chunk) override { chunks.push_back(*chunk); }
    void endStream(bool authRevoked) override { ended = authRevoked ? "auth_revoked" : "cancel"; }
    void close() override { ended = "closed"; }
    std::vector<std::string> chunks;
    std::string ended;
};

std::string event(const char* name, const char* path, const char* data) {
    return eventChunk(name, path, data);
}

class EventHubTest : public ::testing::Test {
protected:
    // Registers a new sink under uid "uid" and keeps it in sinks, so it stays alive for the whole
    // test.
    std::shared_ptr<RecordingSink> watch(const Path& path) {
        auto sink = std::make_shared<RecordingSink>();
        hub.add(path, "uid", sink);
        sinks.push_back(sink);
        return sink;
    }
    EventHub hub;
    std::vector<std::shared_ptr<RecordingSink>> sinks;
};

// A put at a/b reaches every watcher on the same line of segments, each with the path relative to
// its own node. Matching is by whole segments, so "b-2" gets nothing even though it starts with
// "b".
TEST_F(EventHubTest, PutReachesTheNodeItsAncestorsAndItsDescendants) {
    auto root = watch({});
    auto parent = watch({"a"});
    auto exact = watch({"a", "b"});
    auto child = watch({"a", "b", "c"});
    auto missingChild = watch({"a", "b", "zz"});
    auto sibling = watch({"a", "x"});
    auto prefixLookalike = watch({"a", "b-2"});
    // A Put at a/b with one changed path, a/b, and no patch data.
    hub.publish({WriteKind::Put, {"a", "b"}, {{{"a", "b"}, Json::parse(R"({"c":{"d":1}})")}}, {}});

    EXPECT_EQ(root->chunks, std::vector<std::string>{event("put", "/a/b", R"({"c":{"d":1}})")});
    EXPECT_EQ(parent->chunks, std::vector<std::string>{event("put", "/b", R"({"c":{"d":1}})")});
    EXPECT_EQ(exact->chunks, std::vector<std::string>{event("put", "/", R"({"c":{"d":1}})")});
    // A watcher below the write receives only its own subtree. For example, at a/b/c it gets
    // {"d":1}; at a/b/zz, which the value lacks, it gets null.
    EXPECT_EQ(child->chunks, std::vector<std::string>{event("put", "/", R"({"d":1})")});
    EXPECT_EQ(missingChild->chunks, std::vector<std::string>{event("put", "/", "null")});
    EXPECT_TRUE(sibling->chunks.empty());
    EXPECT_TRUE(prefixLookalike->chunks.empty());
}

// A PATCH sends one patch event, carrying the whole patch body, to watchers at or above its node.
// Watchers under a patched key get a put of the value at their own node.
TEST_F(EventHubTest, PatchIsOnePatchAboveAndPutsBelow) {
    auto parent = watch({"p"});
    auto exact = watch({"p", "q"});
    auto between = watch({"p", "q", "m"});    // between the node and a key of two segments
    auto atKey = watch({"p", "q", "m", "n"}); // exactly at a patched key
    auto below = watch({"p", "q", "k", "z"}); // below a patched key
    auto untouched = watch({"p", "q", "other"});
    TreeWrite write{WriteKind::Patch,
                    {"p", "q"},
                    {{{"p", "q", "m", "n"}, 1}, {{"p", "q", "k"}, Json::parse(R"({"z":true})")}},
                    Json::parse(R"({"m/n":1,"k":{"z":true}})")};
    hub.publish(write);

    const std::string patchData = write.patchData.dump();
    EXPECT_EQ(parent->chunks, std::vector<std::string>{eventChunk("patch", "/q", patchData)});
    EXPECT_EQ(exact->chunks, std::vector<std::string>{eventChunk("patch", "/", patchData)});
    // At p/q/m, the key m/n lies one segment below, so the watcher gets a put at "/n".
    EXPECT_EQ(between->chunks, std::vector<std::string>{event("put", "/n", "1")});
    EXPECT_EQ(atKey->chunks, std::vector<std::string>{event("put", "/", "1")});
    EXPECT_EQ(below->chunks, std::vector<std::string>{event("put", "/", "true")});
    EXPECT_TRUE(untouched->chunks.empty());
}

// removed is taken out by its id. gone goes out of scope at the end of the block, so the hub holds
// the only reference to it.
TEST_F(EventHubTest, RemovedAndExpiredWatchersGetNothing) {
    auto kept = watch({"n"});
    auto removed = std::make_shared<RecordingSink>();
    const auto id = hub.add({"n"}, "uid", removed);
    hub.remove(id, {"n"});
    {
        auto gone = std::make_shared<RecordingSink>();
        hub.add({"n"}, "uid", gone);
    }
    // A Delete is published as the node's path with a null value.
    hub.publish({WriteKind::Delete, {"n"}, {{{"n"}, Json()}}, {}});
    EXPECT_EQ(kept->chunks.size(), 1u);
    EXPECT_TRUE(removed->chunks.empty());
    EXPECT_EQ(hub.watchersOf("uid").size(), 2u); // the expired one stays until its stream closes
}

TEST(EventChunkTest, WireFormat) {
    // The chunk is an event line, then a data line holding a JSON object with the path (its quotes
    // escaped) and the raw data, then a blank line.
    EXPECT_EQ(eventChunk("put", "/a \"b\"", "{\"x\":1}"),
              "event: put\ndata: {\"path\":\"/a \\\"b\\\"\",\"data\":{\"x\":1}}\n\n");
}

} // namespace
} // namespace kestrova::server
