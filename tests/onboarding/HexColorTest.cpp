#include "onboarding/HexColor.h"

#include <gtest/gtest.h>

namespace {
struct HexCase {
    const char* text;
    HexColor color;
};

class ColorFromHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(ColorFromHex, ReadsTheDigitsByTheirCount) {
    const HexCase& c = GetParam();
    const HexColor color = colorFromHex(QString::fromUtf8(c.text));
    EXPECT_EQ(color.red, c.color.red) << c.text;
    EXPECT_EQ(color.green, c.color.green) << c.text;
    EXPECT_EQ(color.blue, c.color.blue) << c.text;
    EXPECT_EQ(color.alpha, c.color.alpha) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColorFromHex,
    ::testing::Values(
        // The onboarding accent, RRGGBB.
        HexCase{"#E19F65", {225, 159, 101, 255}}, HexCase{"#e19f65", {225, 159, 101, 255}},
        // Three digits: each digit times 17.
        HexCase{"#FFF", {255, 255, 255, 255}}, HexCase{"#1a3", {17, 170, 51, 255}},
        // AARRGGBB.
        HexCase{"#800054fc", {0, 84, 252, 128}},
        // Odd lengths give the almost transparent 1, 1, 0, alpha 1.
        HexCase{"#12345", {1, 1, 0, 1}}, HexCase{"#1", {1, 1, 0, 1}},
        HexCase{"#1234567", {1, 1, 0, 1}}, HexCase{"", {1, 1, 0, 1}}, HexCase{"#", {1, 1, 0, 1}},
        // Blanks and signs around the digits are trimmed; a trailing letter is no hex digit but
        // counts for the length.
        HexCase{"  #80A7F4 ", {128, 167, 244, 255}}, HexCase{"(#0054fc)", {0, 84, 252, 255}},
        HexCase{"#12345g", {0x01, 0x23, 0x45, 255}},
        // No hex digits at all: the number is 0.
        HexCase{"#zzzzzz", {0, 0, 0, 255}}));
} // namespace
