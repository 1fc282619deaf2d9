// Counting and comparing texts as the user sees them: characters are grapheme clusters, texts
// that differ only in composition are one text, lowercasing is the full lowercase mapping.

#include "store/TextHelpers.h"

#include <gtest/gtest.h>

namespace {
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QString cafeComposed = u("Caf\u00e9");    // é as one code point
const QString cafeDecomposed = u("Cafe\u0301"); // e + combining acute
const QString family = u("\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString flag = u("\U0001F1E9\U0001F1EA");

TEST(TextCharacters, CountAndCut) {
    const QList<QPair<QString, qsizetype>> counts{
        {QString(), 0},       {u("milk"), 4},     {cafeComposed, 4}, {cafeDecomposed, 4},
        {u("a\r\nb"), 3},     {u("a\n\rb"), 4},   {family, 1},       {flag, 1},
        {u("\U0001F600"), 1}, {u("a\u0600 "), 2}, // a prepended mark takes the blank along
    };
    for (const auto& [text, count] : counts) {
        EXPECT_EQ(characterCount(text), count) << text.toStdString();
        EXPECT_EQ(characters(text).size(), count) << text.toStdString();
        EXPECT_EQ(characters(text).join(QString()), text);
    }

    const QList<std::tuple<QString, qsizetype, QString>> cuts{
        {u("milk"), 2, u("mi")},
        {u("milk"), 10, u("milk")},
        {cafeDecomposed, 4, cafeDecomposed},
        {cafeDecomposed + u("s"), 4, cafeDecomposed}, // never "Cafe" without its accent
        {u("ab") + family + family, 3, u("ab") + family},
        {u("a\r\nb"), 2, u("a\r\n")},
        {u("x"), 0, QString()},
    };
    for (const auto& [text, max, cut] : cuts) {
        EXPECT_EQ(leftCharacters(text, max), cut) << text.toStdString() << " " << max;
    }
}

TEST(TrimTrailingBlanks, CountsCharacters) {
    const QList<QPair<QString, QString>> cases{
        {cafeDecomposed + u("  "), cafeDecomposed},
        {family + u(" "), family},
        // The blank after a prepended mark belongs to that mark's character.
        {u("a\u0600 "), u("a\u0600 ")},
        {u("a\u0600  "), u("a\u0600 ")},
        // A blank with a combining mark is no blank.
        {u("a \u0301"), u("a \u0301")},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(trimTrailingBlanks(in), out) << in.toStdString();
    }
}

TEST(TypedText, IsComposed) {
    EXPECT_EQ(typedText(cafeDecomposed), cafeComposed);
    EXPECT_EQ(typedText(cafeComposed), cafeComposed);
    // The Kelvin sign is canonically the letter K.
    EXPECT_EQ(typedText(u("\u212A")), u("K"));
}

TEST(LowercaseKey, FullMappingAndComposition) {
    const QList<QPair<QString, QString>> keys{
        {u("MILK"), u("milk")},
        {cafeComposed, u("caf\u00e9")},
        {cafeDecomposed, u("caf\u00e9")},
        {u("\u212Aelvin"), u("kelvin")},
        // Full mapping: one upper-case letter can become two code points.
        {u("\u0130stanbul"), u("i\u0307stanbul")},
        // Lowercasing is no case folding: ß stays ß, so "Straße" and "STRASSE" differ.
        {u("Stra\u00dfe"), u("stra\u00dfe")},
        {u("STRASSE"), u("strasse")},
    };
    for (const auto& [text, key] : keys) {
        EXPECT_EQ(lowercaseKey(text), key) << text.toStdString();
    }
    EXPECT_TRUE(sameLowercased(cafeComposed, u("CAFE\u0301")));
    EXPECT_FALSE(sameLowercased(u("Stra\u00dfe"), u("STRASSE")));
}

TEST(StartsWithLowercased, CharacterByCharacter) {
    struct Case {
        QString text;
        QString typed;
        bool match;
    };
    const Case cases[] = {
        {u("Tomatoes"), u("to"), true},
        {u("Potatoes"), u("to"), false},
        {u("tofu"), u("tofu"), true},
        {u("anything"), QString(), true},
        {cafeDecomposed, u("caf"), true},
        {cafeComposed, u("caf"), true},
        {cafeDecomposed, cafeComposed, true},
        {cafeComposed, cafeDecomposed, true},
        // "cafe" is not the beginning of "café", however the accent is written.
        {cafeDecomposed, u("cafe"), false},
        {cafeComposed, u("cafe"), false},
        {cafeDecomposed + u(" au lait"), u("caf\u00e9 "), true},
        {u("\u212Aiwi"), u("ki"), true},
        {u("Kiwi"), u("\u212Ai"), true},
        {u("Stra\u00dfe"), u("strasse"), false},
        {u("STRASSE"), u("stra\u00df"), false},
        {u("\u0130stanbul"), u("i\u0307s"), true},
        {u("a\r\nb"), u("a\r"), false},
        {u("a\r\nb"), u("a\r\n"), true},
        {family + u("s"), u("\U0001F468"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startsWithLowercased(c.text, lowercaseKey(c.typed)), c.match)
            << c.text.toStdString() << " / " << c.typed.toStdString();
    }
}
} // namespace
