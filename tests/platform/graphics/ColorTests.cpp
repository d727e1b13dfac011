/*
 * Checks how colours are read from hex text and written back, through a table of accepted and
 * refused texts and a round trip between `fromHex` and `hexString`.
 */
#include "platform/graphics/Color.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::Color;

struct HexCase {
    const char* text;
    std::optional<Color> expected;
};

class ColorFromHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(ColorFromHex, ReadsTheTextOrRefusesIt) {
    const HexCase& c = GetParam();
    std::optional<Color> color = Color::fromHex(c.text);
    // Stops the case when one side has a colour and the other has none, so that reading
    // `c.expected` below is valid.
    ASSERT_EQ(color.has_value(), c.expected.has_value()) << c.text;
    if (color) {
        EXPECT_TRUE(color->isClose(*c.expected)) << c.text << " gave " << color->hexString();
    }
}

// Three, six or eight digits pass, in either case and with or without the leading sign. Short
// digits are doubled, so f becomes ff, and the last pair of eight is alpha: 80 is 128 / 255.
// Refused texts have a wrong length or a character that is no hex digit, like the second # or the
// x.
INSTANTIATE_TEST_SUITE_P(
    Texts, ColorFromHex,
    ::testing::Values(HexCase{"#DE2745", Color{222 / 255.0, 39 / 255.0, 69 / 255.0, 1}},
                      HexCase{"de2745", Color{222 / 255.0, 39 / 255.0, 69 / 255.0, 1}},
                      HexCase{"#4f4f4f", Color{79 / 255.0, 79 / 255.0, 79 / 255.0, 1}},
                      HexCase{"#fff", Color{1, 1, 1, 1}},
                      HexCase{"#1E88E580", Color{30 / 255.0, 136 / 255.0, 229 / 255.0, 128 / 255.0}},
                      HexCase{"#00000000", Color{0, 0, 0, 0}},
                      HexCase{"", std::nullopt},
                      HexCase{"#", std::nullopt},
                      HexCase{"#12345", std::nullopt},
                      HexCase{"#1234567", std::nullopt},
                      HexCase{"#GG0000", std::nullopt},
                      HexCase{"##DE274", std::nullopt},
                      HexCase{"#DE 745", std::nullopt},
                      HexCase{"0xDE2745", std::nullopt}));

TEST(ColorHexString, RoundTripsThroughFromHex) {
    // Written in upper case because the result is compared as text.
    for (const char* text : {"#DE2745", "#000000", "#FFFFFF", "#4F4F4F", "#1E88E580", "#00000000"}) {
        std::optional<Color> color = Color::fromHex(text);
        ASSERT_TRUE(color) << text;
        EXPECT_EQ(color->hexString(), text);
    }
}

TEST(ColorHexString, WritesUpperCaseAndLeavesOutAnOpaqueAlpha) {
    EXPECT_EQ(Color::fromHex("#dc3f59")->hexString(), "#DC3F59");
    // Channels round to the nearest step: 0.3 * 255 is 76.5 and becomes 77, or 4D.
    EXPECT_EQ(Color::white(0, 0.3).hexString(), "#0000004D");
    // Components outside 0..1 are clamped, not wrapped.
    EXPECT_EQ(Color::rgba(2, -1, 0.5).hexString(), "#FF0080");
}

}  // namespace
