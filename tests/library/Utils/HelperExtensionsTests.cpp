/*
 * Checks small free helpers that turn text or an index into a value: colours from hex, elements by
 * index, JSON, query parameters, web URLs and the device description. Most of the checks run a
 * table of inputs, with a trace that names the failing row. Many rows hold malformed or missing
 * input, which must come back as black, an empty optional or false. The tests are independent of
 * each other, and the one that replaces the process-wide device information restores it before it
 * ends.
 */
#include "Classes/Utils/CollectionExtensions.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/DeviceExtensions.hpp"
#include "Classes/Utils/StringExtensions.hpp"
#include "Classes/Utils/URLExtensions.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/Device.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Channels as whole numbers from 0 to 255, the way hex notation gives them. The test divides them
// by 255 to compare with the colour's fractions.
struct Rgb {
    int red, green, blue;
};

TEST(ColorFromHexTest, ReadsTheNumberAfterTheFirstCharacterAsAScannerDoes) {
    struct Case {
        const char* text;
        Rgb expected;
    };
    // Red is bits 16 to 23 of the number, green 8 to 15 and blue 0 to 7. "#e02342" reads as
    // 0xE02342, which gives 0xE0 = 224, 0x23 = 35 and 0x42 = 66.
    const Case cases[] = {
        {"#e02342", {224, 35, 66}},
        {"#DC3F59", {0xDC, 0x3F, 0x59}},
        {"#dc3f59", {0xDC, 0x3F, 0x59}},
        {"e02342", {0x00, 0x23, 0x42}},       // the first digit is skipped as the "#" would be
        {"#fff", {0x00, 0x0F, 0xFF}},         // no short form: the value 0xFFF
        {"#", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"#zz1234", {0, 0, 0}},               // no digits at the start: black
        {"#12zz", {0, 0, 0x12}},              // digits up to the first non-digit
        {"#  0x1A2B3C", {0x1A, 0x2B, 0x3C}},  // white space and a 0x prefix are skipped
        {"#FF102030", {0x10, 0x20, 0x30}},    // bits above 23 are ignored
        {"#123456789ABC", {0xFF, 0xFF, 0xFF}},  // past 32 bits reads as the largest value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        platform::Color color = norvalix::colorFrom(c.text);
        EXPECT_DOUBLE_EQ(color.red, c.expected.red / 255.0);
        EXPECT_DOUBLE_EQ(color.green, c.expected.green / 255.0);
        EXPECT_DOUBLE_EQ(color.blue, c.expected.blue / 255.0);
        // Alpha stays 1 even for "#FF102030", since its two leading digits are dropped and not
        // read as opacity.
        EXPECT_DOUBLE_EQ(color.alpha, 1.0);
    }
}

const std::vector<std::string> twoNames{"a", "b"};

TEST(SafeElementTest, GivesNothingOutsideTheIndices) {
    EXPECT_EQ(norvalix::safeElement(twoNames, 0), std::optional<std::string>("a"));
    EXPECT_EQ(norvalix::safeElement(twoNames, 1), std::optional<std::string>("b"));
    EXPECT_EQ(norvalix::safeElement(twoNames, 2), std::nullopt);
    EXPECT_EQ(norvalix::safeElement(twoNames, -1), std::nullopt);
    EXPECT_EQ(norvalix::safeElement(std::vector<int>{}, 0), std::nullopt);
    EXPECT_EQ(norvalix::safeElement(std::array<int, 3>{7, 8, 9}, 2), std::optional<int>(9));
}

TEST(ParseJSONStringTest, GivesTheValueOrNothingWithTheReadersErrorPrinted) {
    auto array = norvalix::parseJSONString("[1,2]");
    ASSERT_TRUE(array.has_value());
    ASSERT_TRUE(array->is_array());
    array->push_back(3);  // the caller may change what it got
    EXPECT_EQ(array->size(), 3u);

    EXPECT_EQ(norvalix::parseJSONString(R"({"a":"é"})"), nlohmann::json({{"a", "é"}}));
    // A bare number is a complete JSON text; the top level need not be an array or object.
    EXPECT_EQ(norvalix::parseJSONString("12"), nlohmann::json(12));

    // Capturing starts only now, so the two lines counted below are one for each failed parse.
    platform::ConsoleCapture capture;
    EXPECT_EQ(norvalix::parseJSONString("{"), std::nullopt);
    EXPECT_EQ(norvalix::parseJSONString("\"\xff\""), std::nullopt);  // not UTF-8
    EXPECT_EQ(capture.lines().size(), 2u);
    EXPECT_TRUE(capture.contains("parse error"));
}

TEST(QueryStringParamTest, GivesTheFirstItemOfThatExactNameDecoded) {
    struct Case {
        const char* url;
        const char* key;
        std::optional<std::string> expected;
    };
    // An empty value and no value differ: "query=" gives "", but "query" without '=' gives
    // nothing, and the search does not go on to a later item. Items are split before they are
    // decoded, so "a%3Db%26c" yields "a=b&c", and '+' stays a plus sign.
    const Case cases[] = {
        {"https://host/p?query=a%20b&query=c", "query", "a b"},
        {"https://host/p?query=a%20b&query=c", "Query", std::nullopt},
        {"https://host/p?x=1&query=c", "query", "c"},
        {"https://host/p?query&query=c", "query", std::nullopt},  // the first item has no value
        {"https://host/p?query=", "query", ""},
        {"https://host/p?query=a+b", "query", "a+b"},
        {"https://host/p?query=a%3Db%26c", "query", "a=b&c"},
        {"https://host/p?query=x#query=y", "query", "x"},
        {"https://host/p#frag?query=y", "query", std::nullopt},
        {"https://host/p", "query", std::nullopt},
        {"norvalix-solver-mobile://auth?code=abc&state=s", "code", "abc"},
        {"https://host/p?%71uery=z", "query", "z"},  // twoNames are decoded too
        {"https://host/p?query=%ZZ", "query", std::nullopt},
        {"", "query", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " / " + c.key);
        EXPECT_EQ(norvalix::queryStringParamFor(c.url, c.key), c.expected);
    }
}

TEST(QueryStringParamTest, WebURLsAreHttpAndHttpsInAnyCase) {
    // The last entry reads https:\\h\x once the C++ escapes are resolved; backslashes count as
    // slashes here.
    for (const char* url : {"https://h/x", "http://h", "HTTPS://H/x", "Http://h/x?y", "https:\\\\h\\x"}) {
        EXPECT_TRUE(norvalix::isWebURL(url)) << url;
    }
    for (const char* url : {"", "h/x", "https://", "norvalix-solver-mobile://auth/?code=x", "ftp://h/x", "file:///x",
                            "httpsx://h", "javascript:alert(1)"}) {
        EXPECT_FALSE(norvalix::isWebURL(url)) << url;
    }
}

TEST(DeviceExtensionsTest, DescribeTheDeviceThatRunsTheProcess) {
    platform::setDeviceInfoForTesting({"Test Phone 3", "17.2", platform::DeviceIdiom::phone, false});
    EXPECT_EQ(norvalix::deviceModelName(), "Test Phone 3");
    EXPECT_EQ(norvalix::deviceOSVersion(), "17.2");
    // The checks above are EXPECT and not ASSERT, so this reset is reached even after a mismatch.
    platform::resetDeviceInfoForTesting();
}

}  // namespace
