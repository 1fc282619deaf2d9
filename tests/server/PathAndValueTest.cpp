// Keys, paths and the normal form of values.
#include "tree/JsonTree.h"
#include "tree/JsonValue.h"
#include "tree/Path.h"
#include "tree/PendingTreeView.h"
#include "tree/PushKeyGenerator.h"
#include "tree/TreeErrors.h"
#include "tree/TreeWrite.h"

#include <gtest/gtest.h>

namespace kestrova::server {
namespace {

TEST(PathTest, KeyValidity) {
    struct Case {
        std::string key;
        bool valid;
    };
    // Spaces and non-ASCII letters are allowed; empty keys, the characters . $ # [ ] /, control
    // bytes including NUL and DEL, and any malformed UTF-8 are not.
    const std::vector<Case> cases = {
        {"abc", true},
        {"-P8ip6nzuZxouAHgmtYM", true},
        {"Grüße", true},
        {"with space", true},
        {"", false},
        {"a.b", false},
        {"a$b", false},
        {"a#b", false},
        {"a[b", false},
        {"a]b", false},
        {"a/b", false},
        {std::string("a\0b", 3), false},
        {"a\x1f", false},
        {"a\x7f", false},
        {"\xc3\x28", false},
        {"\xed\xa0\x80", false},     // surrogate
        {"\xc0\xaf", false},         // overlong "/"
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidKey(c.key), c.valid) << "key: " << c.key;
    }
}

TEST(PathTest, EncodedPathsDecodeAndStayWithinLimits) {
    // Percent escapes are decoded within each segment after the text is split at "/".
    EXPECT_EQ(parseEncodedPath("a/b%20c/%C3%BC"), (Path{"a", "b c", "ü"}));
    EXPECT_EQ(parseEncodedPath(""), Path{});
    // Leading, trailing and repeated slashes leave no empty segments behind.
    EXPECT_EQ(parseEncodedPath("/a//b/"), (Path{"a", "b"}));
    EXPECT_THROW(parseEncodedPath("a%2Fb"), InvalidData); // an encoded "/" is part of a key
    // A cut-off escape and one with non-hex digits are both refused.
    EXPECT_THROW(parseEncodedPath("a%2"), InvalidData);
    EXPECT_THROW(parseEncodedPath("a%zz"), InvalidData);
    std::string segments;
    // Thirty-two "s/" pieces give 32 segments, the trailing slash adding none; one more "s" makes
    // 33 and is refused.
    for (int i = 0; i < 32; ++i) {
        segments += "s/";
    }
    EXPECT_EQ(parseEncodedPath(segments).size(), 32u);
    EXPECT_THROW(parseEncodedPath(segments + "s"), InvalidData);
    // A single 768-byte key is accepted; 769 bytes are refused.
    EXPECT_NO_THROW(parseEncodedPath(std::string(768, 'k')));
    EXPECT_THROW(parseEncodedPath(std::string(769, 'k')), InvalidData);
}

TEST(PathTest, RelativePaths) {
    EXPECT_EQ(relativePathText({"a"}, {"a", "b", "c"}), "/b/c");
    // Relative to itself a path is "/".
    EXPECT_EQ(relativePathText({"a"}, {"a"}), "/");
    // The empty path is a prefix of every path, while a longer path is never a prefix of a shorter
    // one.
    EXPECT_TRUE(isPrefixOf({}, {"a"}));
    EXPECT_FALSE(isPrefixOf({"a", "b"}, {"a"}));
}

TEST(ValueTest, NormalForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Nulls and empty containers vanish and a parent they empty becomes null; arrays become
    // objects keyed by index without their nulls, so [null,[1,{}],"x"] keeps index 1 as {"0":1}
    // and index 2 as "x".
    const std::vector<Case> cases = {
        {"null", "null"},
        {"{}", "null"},
        {"[]", "null"},
        {R"({"a":null,"b":{}})", "null"},
        {R"({"a":{"b":{"c":{}}},"d":1})", R"({"d":1})"},
        {R"([null,[1,{}],"x"])", R"({"1":{"0":1},"2":"x"})"},
        {"9223372036854775807", "9223372036854775807"},
        {"-1.25e-3", "-0.00125"},
        {R"("")", R"("")"},
        {"false", "false"},
    };
    for (const auto& c : cases) {
        // Values are compared as parsed Json, so -1.25e-3 and -0.00125 are the same number; the
        // path says where the value is written.
        EXPECT_EQ(normalizeValue(Json::parse(c.in), {"root"}), Json::parse(c.out)) << c.in;
    }
}

TEST(ValueTest, LimitsOfKeysDepthAndSize) {
    EXPECT_THROW(normalizeValue(Json::parse(R"({"a.b":1})"), {}), InvalidData);
    EXPECT_THROW(normalizeValue(Json::parse(R"({"ok":{"x]":1}})"), {}), InvalidData);
    // Thirty wrappings of "k" around a leaf; with the two-segment path the leaf sits at 32
    // segments, with three at 33.
    Json deep = 1;
    for (int i = 0; i < 30; ++i) {
        deep = Json{{"k", deep}};
    }
    EXPECT_NO_THROW(normalizeValue(deep, {"a", "b"})); // 32 segments at the leaf
    EXPECT_THROW(normalizeValue(deep, {"a", "b", "c"}), InvalidData);
    // A 700-byte key under a 100-byte path gives a combined path longer than the 768 bytes a
    // single key may reach.
    EXPECT_THROW(normalizeValue(Json{{std::string(700, 'k'), 1}}, {std::string(100, 'p')}),
                 InvalidData);
    // A string one byte over maxStringBytes is refused as too large, a different error from
    // invalid data.
    EXPECT_THROW(normalizeValue(Json(std::string(maxStringBytes + 1, 's')), {}), DataTooLarge);
    // A hundred nested arrays exceed the nesting the body parser accepts.
    EXPECT_THROW(parseJsonBody(std::string(100, '[') + std::string(100, ']')), InvalidData);
    // A lone 0xff byte is not valid UTF-8, and a trailing comma is not valid JSON.
    EXPECT_THROW(parseJsonBody("\"\xff\""), InvalidData);
    EXPECT_THROW(parseJsonBody("{\"a\":1,}"), InvalidData);
    // Brackets inside strings do not count as nesting.
    EXPECT_NO_THROW(parseJsonBody("\"" + std::string(100, '[') + "\""));
}

TEST(ValueTest, OneBodyHoldsAtMostAHundredThousandValues) {
    // Builds a JSON array of n ones, "[1,1,...]".
    auto arrayOf = [](std::size_t n) {
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i) {
            text += i ? ",1" : "1";
        }
        return text + "]";
    };
    // The array itself counts as one value.
    EXPECT_NO_THROW(parseJsonBody(arrayOf(maxValueNodes - 1)));
    EXPECT_THROW(parseJsonBody(arrayOf(maxValueNodes)), InvalidData);
    // A long string is one value however long it is.
    EXPECT_NO_THROW(parseJsonBody("\"" + std::string(4 * maxValueNodes, 'x') + "\""));
}

// The pending view must answer exactly what the tree holds once the same writes are applied in
// the same order, whatever their places: at, above, below or beside the place asked for.
TEST(PendingTreeViewTest, AnswersAsTheTreeWithTheWritesApplied) {
    JsonTree base;
    base.set({}, Json::parse(R"({"a":{"b":{"c":1,"d":2},"e":"text"},"f":3})"));
    // The writes hit the asked places from every side: replacing a leaf, replacing a parent,
    // adding beside, deleting below a string, deleting a top key, and writing both under and over
    // "g".
    const std::vector<PathSet> writes = {
        {{"a", "b", "c"}, 10},     {{"a", "b"}, Json::parse(R"({"x":1})")},
        {{"a", "b", "y"}, 2},      {{"a", "e", "below-text"}, Json()},
        {{"f"}, Json()},           {{"g", "h"}, Json::parse(R"({"i":true})")},
        {{"a", "b", "x"}, Json()}, {{"g"}, Json::parse(R"({"j":1})")},
        {{"g", "j", "k"}, 5},
    };
    const std::vector<Path> asked = {{},    {"a"}, {"a", "b"}, {"a", "b", "x"}, {"a", "e"},
                                     {"f"}, {"g"}, {"g", "h"}, {"g", "j"},      {"nothing"}};
    // Every prefix of the writes is tried, from none to all, each with a fresh view and a
    // reference value built by setValueAt in the same order.
    for (std::size_t applied = 0; applied <= writes.size(); ++applied) {
        PendingTreeView pending(base);
        Json expected = base.valueAt({});
        for (std::size_t i = 0; i < applied; ++i) {
            pending.add(writes[i].path, writes[i].value);
            setValueAt(expected, writes[i].path, 0, writes[i].value);
        }
        for (const Path& path : asked) {
            EXPECT_EQ(pending.valueAt(path), subValue(expected, path))
                << "after " << applied << " writes, at /" << joinPath(path);
        }
    }
}

TEST(ValueTest, SetValueAtPrunesEmptiedParents) {
    Json root = Json::parse(R"({"a":{"b":{"c":1}},"d":2})");
    // Deleting the only leaf also removes "b" and then "a", which were left empty.
    setValueAt(root, {"a", "b", "c"}, 0, Json());
    EXPECT_EQ(root, Json::parse(R"({"d":2})"));
    setValueAt(root, {"d"}, 0, Json());
    // Deleting the last key leaves null, not an empty object.
    EXPECT_TRUE(root.is_null());
    setValueAt(root, {"x", "y"}, 0, 3);
    EXPECT_EQ(root, Json::parse(R"({"x":{"y":3}})"));
    setValueAt(root, {"x", "y", "z"}, 0, 4); // a scalar gives way to an object
    EXPECT_EQ(root, Json::parse(R"({"x":{"y":{"z":4}}})"));
    setValueAt(root, {"nothing", "here"}, 0, Json()); // deleting what is not there
    EXPECT_EQ(root, Json::parse(R"({"x":{"y":{"z":4}}})"));
}

TEST(PushKeyTest, KeysSortInCreationOrderEvenWithinOneMillisecond) {
    PushKeyGenerator keys;
    std::vector<std::string> made;
    for (int i = 0; i < 1000; ++i) {
        // Ten milliseconds with 100 keys each, so most keys share their millisecond with others.
        made.push_back(keys.next(1702474839000 + i / 100)); // 100 keys per millisecond
    }
    // Even with a timestamp a second earlier, the next key still sorts after all previous ones.
    made.push_back(keys.next(1702474838000)); // a clock that stepped back
    for (std::size_t i = 1; i < made.size(); ++i) {
        EXPECT_LT(made[i - 1], made[i]) << i;
    }
    for (const auto& key : made) {
        // Every key is 20 characters long and a valid key.
        EXPECT_EQ(key.size(), 20u);
        EXPECT_TRUE(isValidKey(key));
    }
}

} // namespace
} // namespace kestrova::server
