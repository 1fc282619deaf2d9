/*
 * Tests the client's pieces without a server: converting JSON to and from values, the tree cache
 * that stream events update, the event stream parser and its size limit, and push key generation.
 * Each test builds its own objects, and no test shares state with another.
 */
#include "backend/EventStreamParser.h"
#include "backend/JsonValues.h"
#include "backend/PushKeys.h"
#include "backend/TreeCache.h"
#include "platform/RealtimeDatabase.h"

#include <gtest/gtest.h>

TEST(JsonValues, ValuesKeepTheirKindsAndWholeNumbersStayExact) {
    struct Case {
        QByteArray json;
        QVariant expected;
    };
    const QVariantMap nested{{"a", QVariantMap{{"b", qint64(1)}}}};
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it comes back exact only if
    // whole numbers are read as integers.
    const Case cases[] = {
        {"1702474839123", qint64(1702474839123)},
        {"-7", qint64(-7)},
        {"9007199254740993", qint64(9007199254740993)},
        {"1.5", 1.5},
        {R"("Market\nBakery")", QStringLiteral("Market\nBakery")},
        {"true", true},
        {"null", QVariant()},
        {R"({"a":{"b":1}})", nested},
        // Arrays are objects keyed by index; empty objects vanish, as in the tree.
        {R"(["x",null,"z"])", QVariantMap{{"0", "x"}, {"2", "z"}}},
        {R"({"gone":{}})", QVariant()},
    };
    for (const Case& c : cases) {
        const std::optional<QVariant> value = JsonValues::parse(c.json);
        ASSERT_TRUE(value.has_value()) << c.json.constData();
        EXPECT_EQ(*value, c.expected) << c.json.constData();
        // Checking the type as well as the value keeps a whole number that was read as a double
        // from passing.
        EXPECT_EQ(value->typeId(), c.expected.typeId()) << c.json.constData();
    }
    // Truncated input and trailing content both yield no value.
    EXPECT_FALSE(JsonValues::parse("{").has_value());
    EXPECT_FALSE(JsonValues::parse("1 2").has_value());
}

TEST(JsonValues, SerializedValuesReadBackTheSame) {
    const QVariant values[] = {QVariant(), qint64(1702474839123), QStringLiteral("a;b\n\"c\""),
                               QVariantMap{{"timestamp", qint64(3)}, {"message", "Stores+"}}};
    for (const QVariant& value : values) {
        EXPECT_EQ(JsonValues::parse(JsonValues::serialize(value)), value);
    }
    EXPECT_EQ(JsonValues::serialize(QVariant()), "null");
}

TEST(TreeCache, PutAndPatchEventsKeepTheCopyAsTheServerHasIt) {
    TreeCache cache;
    // A put at "/" replaces the whole tree, and a put at a path sets one node. A patch merges the
    // given children: a null removes a child, and a key with a slash addresses a node deeper down.
    cache.put("/", QVariantMap{{"a", "1"}, {"b", QVariantMap{{"c", "2"}}}});
    cache.put("/b/d", "3");
    cache.patch("/", {{"a", QVariant()}, {"e/f", "4"}});
    EXPECT_EQ(cache.value(), QVariant(QVariantMap{{"b", QVariantMap{{"c", "2"}, {"d", "3"}}},
                                                  {"e", QVariantMap{{"f", "4"}}}}));
    // Deleting the last children removes the parents that empty.
    cache.put("/b/c", QVariant());
    cache.patch("/b", {{"d", QVariant()}});
    cache.put("/e/f", QVariant());
    EXPECT_FALSE(cache.value().isValid());
}

TEST(JsonValues, APatchEventsRemovalsAreKept) {
    // A null directly under "data" is kept as a removal of that child, while a null nested inside
    // a child's value is dropped. A key with a slash is kept as it is.
    const QVariantMap children = JsonValues::patchChildren(
        R"({"path":"/q","data":{"m1":null,"m2":{"text":"x","gone":null},"a/b":1}})");
    EXPECT_EQ(
        children,
        (QVariantMap{{"m1", QVariant()}, {"m2", QVariantMap{{"text", "x"}}}, {"a/b", qint64(1)}}));
    EXPECT_TRUE(JsonValues::patchChildren("not json").isEmpty());
}

TEST(TreeCache, ChangesInPlaceLeaveValuesHandedOutBeforeAlone) {
    TreeCache cache;
    cache.put("/", QVariantMap{{"q", QVariantMap{{"m1", "x"}, {"m2", "y"}}}});
    // Taken before the edits below, this value must not change when the cache changes its own
    // tree.
    const QVariant handedOut = cache.value();
    cache.patch("/q", {{"m1", QVariant()}, {"m3", "z"}});
    cache.put("/q/m2/deeper", "w");
    EXPECT_EQ(handedOut, QVariant(QVariantMap{{"q", QVariantMap{{"m1", "x"}, {"m2", "y"}}}}));
    EXPECT_EQ(cache.value(),
              QVariant(QVariantMap{
                  {"q", QVariantMap{{"m2", QVariantMap{{"deeper", "w"}}}, {"m3", "z"}}}}));
}

TEST(EventStreamParser, EventsComeOutWholeHoweverTheBytesAreCut) {
    // The stream mixes CRLF and LF line ends and includes a comment and a keep-alive. One event's
    // data spans two lines, which are joined with a newline, and the last event never ends, so it
    // must not be emitted.
    const QByteArray stream = "event: put\r\ndata: {\"path\":\"/\",\"data\":null}\r\n\r\n"
                              ": a comment\n\n"
                              "event: keep-alive\ndata: null\n\n"
                              "event: patch\ndata: {\"path\":\"/a\",\n"
                              "data: \"data\":{\"b\":1}}\n\n"
                              "event: put\ndata: {\"unfinished\"";
    // A piece size of 1000 exceeds the stream's length, so the whole stream arrives in one feed.
    for (const int pieceSize : {1, 2, 7, 1000}) {
        EventStreamParser parser;
        QList<EventStreamParser::Event> events;
        for (qsizetype i = 0; i < stream.size(); i += pieceSize) {
            events += parser.feed(stream.mid(i, pieceSize));
        }
        ASSERT_EQ(events.size(), 3) << pieceSize;
        EXPECT_EQ(events[0].name, "put");
        EXPECT_EQ(events[0].data, R"({"path":"/","data":null})");
        EXPECT_EQ(events[1].name, "keep-alive");
        EXPECT_EQ(events[2].name, "patch");
        EXPECT_EQ(events[2].data, "{\"path\":\"/a\",\n\"data\":{\"b\":1}}");
    }
}

// However the server misuses the stream, the parser holds at most one event's worth: what goes
// past the limit is dropped and the stream reported as overflowed.
TEST(EventStreamParser, AnEventOrLineOverTheLimitOverflowsAndIsDropped) {
    constexpr qsizetype limit = 1000;
    struct Case {
        const char* name;
        QByteArray prefix; // sent first, whole events the parser must still hand over
        QByteArray piece;  // then sent again and again
    };
    const QList<Case> cases{
        {"endless line", "event: put\ndata: {}\n\n", QByteArray(100, 'x')},
        {"endless data lines", {}, "data: " + QByteArray(40, 'y') + "\n"},
        {"one gigantic event", "event: put\n", "data: " + QByteArray(300, 'z') + "\n"},
        {"endless event name", {}, "event: " + QByteArray(50, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventStreamParser parser(limit);
        const QList<EventStreamParser::Event> first = parser.feed(c.prefix);
        // The prefix's events end at blank lines. "event: put\ndata: {}\n\n" yields one event, and
        // "event: put\n" yields none.
        EXPECT_EQ(first.size(), c.prefix.isEmpty() ? 0 : c.prefix.count("\n\n"));
        int pieces = 0;
        // Feeds the piece until the parser overflows. The cap of 1000 pieces stops a parser that
        // never overflows.
        while (!parser.overflowed() && pieces < 1000) {
            EXPECT_TRUE(parser.feed(c.piece).isEmpty());
            ++pieces;
        }
        EXPECT_TRUE(parser.overflowed());
        // Overflow comes as soon as the limit is passed, not later.
        EXPECT_LE(qsizetype(pieces - 1) * c.piece.size(), 2 * limit);
        // Nothing more is taken until the stream starts over.
        EXPECT_TRUE(parser.feed("event: put\ndata: {}\n\n").isEmpty());
        // Only `reset` clears the overflow and lets events through again.
        parser.reset();
        EXPECT_FALSE(parser.overflowed());
        EXPECT_EQ(parser.feed("event: put\ndata: {}\n\n").size(), 1);
    }
}

// An event just under the limit comes through whole.
TEST(EventStreamParser, AnEventWithinTheLimitComesThrough) {
    EventStreamParser parser(1000);
    const QByteArray data(900, 'a');
    // The whole event is about 920 bytes, under the 1000-byte limit.
    const auto events = parser.feed("event: put\ndata: " + data + "\n\n");
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().data, data);
    EXPECT_FALSE(parser.overflowed());
}

TEST(PushKeys, KeysAreValidAndStrictlyIncreasingEvenWhenTheClockStepsBack) {
    PushKeys keys;
    QString previous;
    // The same millisecond comes three times and the clock later steps back one second. Keys must
    // still keep rising across every one of the 1200 calls.
    const std::int64_t times[] = {1700000000000, 1700000000000, 1700000000000,
                                  1700000000001, 1699999999000, 1700000005000};
    for (const std::int64_t time : times) {
        for (int i = 0; i < 200; ++i) {
            const QString key = keys.next(time);
            EXPECT_EQ(key.size(), 20);
            EXPECT_TRUE(RealtimeDatabase::isValidKey(key)) << key.toStdString();
            // Byte order, as the server sorts keys.
            EXPECT_LT(previous.toUtf8(), key.toUtf8());
            previous = key;
        }
    }
}
