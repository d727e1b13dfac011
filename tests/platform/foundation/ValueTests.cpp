/*
 * Checks how values are written as JSON text and read back without losing their kind. Kinds that
 * JSON lacks travel as an object with one tag key, such as "$date" or "$data", and a dictionary
 * that could be mistaken for a tag is written as a list of pairs under "$dictionary". Reading bad
 * text gives nothing and a failure message, while integers too large for int64 are left out and
 * counted if a dictionary member can be dropped for them. A separate reader for plain JSON gives
 * tags no meaning.
 */
#include "platform/foundation/ValueCoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Date;
using platform::Value;

struct RoundTripCase {
    const char* label;
    Value value;
};

// Takes ints so that the lists in the table need no casts. Each should lie in 0 to 255, since the
// conversion keeps only the low eight bits.
Value::Data bytes(std::initializer_list<int> list) {
    Value::Data out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// The numbers sit where a kind could slip: 2.0 must not come back as the integer 2, and 9.3e18,
// just above the largest int64 of about 9.22e18, must stay a double. Base64 works in groups of
// three bytes, so one byte needs two pads, two bytes need one and six need none.
std::vector<RoundTripCase> roundTripCases() {
    // Dictionaries with a "$" key must come back as dictionaries, not as the date or data their
    // keys suggest. JSON text has to be valid UTF-8, so texts and keys that are not need another
    // form in the file.
    return {
        {"null", Value()},
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero integer", Value(0)},
        {"negative integer", Value(-1)},
        {"largest integer", Value(std::numeric_limits<std::int64_t>::max())},
        {"smallest integer", Value(std::numeric_limits<std::int64_t>::min())},
        {"integral double", Value(2.0)},
        {"double zero", Value(0.0)},
        {"fraction", Value(0.1)},
        {"huge double", Value(1e300)},
        {"tiny double", Value(std::numeric_limits<double>::denorm_min())},
        {"double beyond int64", Value(9.3e18)},
        {"infinity", Value(std::numeric_limits<double>::infinity())},
        {"negative infinity", Value(-std::numeric_limits<double>::infinity())},
        {"empty text", Value("")},
        {"unicode text", Value("h\xC3\xA9llo \xF0\x9F\x98\x80")},
        {"text with a NUL", Value(std::string("a\0b", 3))},
        {"text that is not UTF-8", Value(std::string("\xFF\xFE\xC3"))},
        {"text that looks like a tag", Value("{\"$date\": 1}")},
        {"epoch date", Value(Date{0})},
        {"date with fraction", Value(Date{1700000000.123456})},
        {"date before 1970", Value(Date{-1.5})},
        {"empty data", Value(Value::Data{})},
        {"data needing two pads", Value(bytes({0}))},
        {"data needing one pad", Value(bytes({0xFF, 0x10}))},
        {"data without padding", Value(bytes({1, 2, 3, 250, 251, 252}))},
        {"empty array", Value(Value::Array{})},
        {"empty dictionary", Value(Value::Dictionary{})},
        {"mixed array", Value(Value::Array{Value(1), Value(1.0), Value("1"), Value(true), Value()})},
        {"nested", Value(Value::Dictionary{
                       {"list", Value(Value::Array{Value(Value::Dictionary{{"d", Value(Date{5})}}),
                                                   Value(Value::Array{Value(bytes({9}))})})},
                       {"n", Value(3)}})},
        {"dictionary shaped like a date tag", Value(Value::Dictionary{{"$date", Value(5)}})},
        {"dictionary shaped like a dictionary tag", Value(Value::Dictionary{{"$dictionary", Value(Value::Array{})}})},
        {"dictionary with an unknown dollar key", Value(Value::Dictionary{{"$other", Value("x")}})},
        {"dictionary with two tag keys", Value(Value::Dictionary{{"$date", Value(1)}, {"$data", Value(2)}})},
        {"dictionary with a key that is not UTF-8", Value(Value::Dictionary{{"\xFF", Value(1)}, {"ok", Value(2)}})},
    };
}

TEST(ValueCoding, EveryKindRoundTripsExactlyThroughText) {
    for (const auto& testCase : roundTripCases()) {
        SCOPED_TRACE(testCase.label);
        std::string failure;
        auto text = platform::valueJsonText(testCase.value);
        auto decoded = platform::parseValueJsonText(text, &failure);
        // Shows both the reader's message and the written text when a value does not come back.
        ASSERT_TRUE(decoded.has_value()) << failure << "\n" << text;
        // Value equality compares the kind too, so 2 and 2.0 are different values.
        EXPECT_TRUE(*decoded == testCase.value) << text;
    }
}

// These values need checks of their own: -0.0 equals 0.0 and NaN does not equal itself, so plain
// equality would miss a lost sign and reject a NaN that survived.
TEST(ValueCoding, SignedZeroAndNaNSurvive) {
    auto negativeZero = platform::parseValueJsonText(platform::valueJsonText(Value(-0.0)));
    // Tests the outer result and the kind before the next line dereferences both.
    ASSERT_TRUE(negativeZero && negativeZero->asDouble());
    EXPECT_TRUE(std::signbit(*negativeZero->asDouble()));

    auto nan = platform::parseValueJsonText(platform::valueJsonText(Value(std::nan(""))));
    ASSERT_TRUE(nan && nan->asDouble());
    EXPECT_TRUE(std::isnan(*nan->asDouble()));

    auto nanDate = platform::parseValueJsonText(platform::valueJsonText(Value(Date{std::nan("")})));
    ASSERT_TRUE(nanDate && nanDate->asDate());
    EXPECT_TRUE(std::isnan(nanDate->asDate()->timeIntervalSince1970));
}

TEST(ValueCoding, IntegersAndDoublesKeepTheirKindInTheFile) {
    auto integer = platform::encodeValueJson(Value(2));
    auto real = platform::encodeValueJson(Value(2.0));
    EXPECT_TRUE(integer.is_number_integer());
    EXPECT_TRUE(real.is_number_float());
    EXPECT_EQ(integer.dump(), "2");
    // The ".0" is what tells the two kinds apart when the file is read again.
    EXPECT_EQ(real.dump(), "2.0");
}

// Several of these are valid JSON and fail only later, at a tag whose content does not fit or at a
// limit. The 600 nested arrays are properly closed, so depth alone is what refuses them. The
// integer at the top level has no dictionary member around it that could be left out.
TEST(ValueCoding, DamagedOrForeignTextIsRejectedWithoutCrashing) {
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"garbage", "\x01\x02garbage"},
        {"truncated object", "{\"a\": 1"},
        {"truncated array", "[1, 2"},
        {"truncated literal", "nul"},
        {"bad base64 data", "{\"$data\": \"***\"}"},
        {"base64 with misplaced padding", "{\"$data\": \"A=AA\"}"},
        {"date that is text", "{\"$date\": \"soon\"}"},
        {"unknown real spelling", "{\"$real\": \"huge\"}"},
        {"escaped dictionary that is not pairs", "{\"$dictionary\": [[1]]}"},
        {"integer beyond int64", "18446744073709551615"},
        {"nesting too deep", std::string(600, '[') + std::string(600, ']')},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        std::string failure;
        EXPECT_FALSE(platform::parseValueJsonText(testCase.text, &failure).has_value());
        EXPECT_FALSE(failure.empty());
    }
}

// The dictionary member nearest to the number goes: in {"a": [1, 18446744073709551615], "b": 1}
// all of "a" is dropped, leaving {"b": 1} and a count of 1. With no dictionary around the number
// the whole text fails.
TEST(ValueCoding, OutOfRangeIntegersLeaveOutTheirDictionaryMember) {
    const struct {
        const char* label;
        std::string text;
        std::optional<Value> expected;  // nothing: the whole text fails
        std::size_t leftOut;
    } cases[] = {
        {"member", R"({"a": 9223372036854775808, "b": 1})", Value(Value::Dictionary{{"b", Value(1)}}), 1},
        {"the largest int64 still fits", R"({"a": 9223372036854775807})",
         Value(Value::Dictionary{{"a", Value(std::numeric_limits<std::int64_t>::max())}}), 0},
        {"array member", R"({"a": [1, 18446744073709551615], "b": 1})", Value(Value::Dictionary{{"b", Value(1)}}), 1},
        {"member of a nested dictionary", R"({"a": {"x": 9223372036854775808, "y": 2}})",
         Value(Value::Dictionary{{"a", Value(Value::Dictionary{{"y", Value(2)}})}}), 1},
        {"pair of an escaped dictionary", R"({"$dictionary": [["$a", 9223372036854775808], ["b", 1]]})",
         Value(Value::Dictionary{{"b", Value(1)}}), 1},
        {"top level", "9223372036854775808", std::nullopt, 0},
        {"top-level array", "[1, 9223372036854775808]", std::nullopt, 0},
        {"other damage still fails", R"({"a": 9223372036854775808, "b": {"$date": "soon"}})", std::nullopt, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        std::string failure;
        // Starts at a value that no case expects, so the check below proves that the parser sets
        // the count itself, to 0 when it fails as well.
        std::size_t leftOut = 99;
        auto decoded = platform::parseValueJsonText(testCase.text, &failure, &leftOut);
        // Both sides must agree on whether there is a value, which makes the two dereferences
        // below valid.
        ASSERT_EQ(decoded.has_value(), testCase.expected.has_value()) << failure;
        if (decoded) {
            EXPECT_TRUE(*decoded == *testCase.expected);
        } else {
            EXPECT_FALSE(failure.empty());
        }
        EXPECT_EQ(leftOut, testCase.leftOut);
    }
}

TEST(ValueCoding, FailureTextNeverQuotesTheContent) {
    std::string failure;
    // The text is cut off inside the token. The JSON library's own parse errors quote what was
    // read last, so passing them on unchanged would show it.
    EXPECT_FALSE(platform::parseValueJsonText("{\"token\": \"SECRET-TOKEN-123", &failure));
    EXPECT_EQ(failure.find("SECRET"), std::string::npos) << failure;
}

TEST(ValueCoding, PlainJsonInterpretsNoTags) {
    // Under "e" stands what the tagged reader would take for a date; here it has to stay a
    // dictionary holding the integer 1.
    auto json = nlohmann::json::parse(R"({"a": 1, "b": 2.5, "c": "x", "d": [true, null], "e": {"$date": 1}})");
    auto value = platform::valueFromPlainJson(json);
    Value expected(Value::Dictionary{
        {"a", Value(1)},
        {"b", Value(2.5)},
        {"c", Value("x")},
        {"d", Value(Value::Array{Value(true), Value()})},
        {"e", Value(Value::Dictionary{{"$date", Value(1)}})},
    });
    EXPECT_TRUE(value == expected);
}

}  // namespace
