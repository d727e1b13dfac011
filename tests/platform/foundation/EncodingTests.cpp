/*
 * Checks the text encodings: percent encoding and decoding, Base64, and UUID strings. Percent
 * encoding is steered by a CharacterSet, which names the characters left as they are; the tests
 * build such sets and run tables of texts through them. An empty optional is the expected answer
 * for input that can't be converted, which keeps it apart from a valid empty result. The UUID test
 * makes its strings on several threads, then checks them for repeats and shape.
 */
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/PercentEncoding.hpp"
#include "platform/foundation/Uuid.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::CharacterSet;

// An expected value of nullopt means the text must be refused, as happens for bytes that are not
// valid UTF-8.
struct EncodeCase {
    std::string text;
    std::optional<std::string> expected;
};

void expectEncodes(const CharacterSet& set, const std::vector<EncodeCase>& cases) {
    for (const auto& c : cases) {
        // PrintToString escapes control bytes, so a failing case with a NUL or a stray byte can
        // still be read in the log.
        EXPECT_EQ(platform::percentEncode(c.text, set), c.expected) << ::testing::PrintToString(c.text);
    }
}

TEST(PercentEncodingTest, FragmentSet) {
    // A percent sign is outside the set, so text that is already encoded gets encoded again: %25
    // becomes %2525. The NUL case passes its length because a plain literal would end at the NUL.
    // The last three cases are a lead byte without its continuation, a byte that never occurs in
    // UTF-8, and a character cut off at the end.
    expectEncodes(CharacterSet::urlFragmentAllowed(),
                  {
                      {"", ""},
                      {"AZaz09-._~", "AZaz09-._~"},
                      {"!$&'()*+,;=:@/?", "!$&'()*+,;=:@/?"},
                      {"+&= \xC3\xA9", "+&=%20%C3%A9"},
                      {"%", "%25"},
                      {"%25", "%2525"},
                      {"\\sqrt{}", "%5Csqrt%7B%7D"},
                      {"#[]\"<>^`|", "%23%5B%5D%22%3C%3E%5E%60%7C"},
                      {"\xCE\xB9", "%CE%B9"},  // Greek small iota
                      {std::string("\0\x7F", 2), "%00%7F"},
                      {"\xC3\x28", std::nullopt},
                      {"\xFF", std::nullopt},
                      {"ok\xE2\x82", std::nullopt},
                  });
}

TEST(PercentEncodingTest, QueryAndFragmentSetsAreTheSame) {
    EXPECT_EQ(CharacterSet::urlQueryAllowed(), CharacterSet::urlFragmentAllowed());
    // Every ASCII character, checked one by one against the RFC 3986 query characters.
    const std::string allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/?";
    for (int code = 0; code < 128; ++code) {
        char c = static_cast<char>(code);
        // find looks at the 81 listed characters and not at the terminating NUL, so code 0 is
        // rightly expected to be outside the set.
        EXPECT_EQ(CharacterSet::urlQueryAllowed().containsAscii(c), allowed.find(c) != std::string::npos) << code;
    }
    EXPECT_FALSE(CharacterSet::urlQueryAllowed().containsNonAscii());
}

TEST(PercentEncodingTest, PathSetLeavesOutQuestionMark) {
    expectEncodes(CharacterSet::urlPathAllowed(), {{"a/b?c=d;e", "a/b%3Fc=d;e"}, {"x y", "x%20y"}});
}

TEST(PercentEncodingTest, QuerySetWithoutServiceSeparators) {
    // What the service client builds for query values: "?" and ":" stay, the five go.
    auto set = CharacterSet::urlQueryAllowed().removing("'&/=+");
    // Slash and plus are allowed in a plain query but removed here, so 1+1/2 becomes 1%2B1%2F2.
    expectEncodes(set, {
                           {"a=b&c", "a%3Db%26c"},
                           {"it's 1+1/2?:", "it%27s%201%2B1%2F2?:"},
                           {"%", "%25"},
                       });
}

TEST(PercentEncodingTest, AllExceptKeepsEncodedTextAndNonAscii) {
    // A second pass over already-encoded text: percent signs stay, the five characters go.
    auto set = CharacterSet::allExcept("'&/=+");
    // The first pass leaves = and & alone and turns % into %25. The second encodes = and & but
    // keeps the percent sign, so the end stays %25 and does not grow to %2525.
    auto first = platform::percentEncode("a=b&c%", CharacterSet::urlQueryAllowed());
    ASSERT_EQ(first, "a=b&c%25");
    EXPECT_EQ(platform::percentEncode(*first, set), "a%3Db%26c%25");
    // This set lets the space and the accented letter through unencoded, yet a broken UTF-8
    // sequence is still refused.
    expectEncodes(set, {{"\xC3\xA9 '", "\xC3\xA9 %27"}, {"\xC3\x28", std::nullopt}});
}

TEST(PercentEncodingTest, BuildingSets) {
    // Each step works on the result of the one before: a and b, then a, b and c, then b and c.
    // That is why abcd encodes to %61bc%64 further down.
    auto set = CharacterSet::of("ab").adding("c").removing("a");
    EXPECT_FALSE(set.containsAscii('a'));
    EXPECT_TRUE(set.containsAscii('b'));
    EXPECT_TRUE(set.containsAscii('c'));
    EXPECT_FALSE(set.containsAscii('\xC3'));
    // Non-ASCII bytes given to a builder are ignored rather than misread.
    EXPECT_EQ(CharacterSet::of("\xC3\xA9"), CharacterSet::of(""));
    EXPECT_EQ(platform::percentEncode("abcd", set), "%61bc%64");
}

TEST(PercentDecodingTest, Table) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // Hex digits may be in either case, and decoding runs once, so %2525 gives %25 and not a bare
    // percent sign. A percent sign without two hex digits after it makes the whole text fail.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a%20b", "a b"},
        {"%2b+%2B", "+++"},  // "+" is not a space in a query value
        {"%C3%A9", "\xC3\xA9"},
        {"%c3%a9", "\xC3\xA9"},
        {"%2525", "%25"},
        {"100%", std::nullopt},
        {"%4", std::nullopt},
        {"%G0", std::nullopt},
        {"%0G", std::nullopt},
        {"%C3%28", std::nullopt},  // decodes to invalid UTF-8
        {"%FF", std::nullopt},
        {"\xFF", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::percentDecode(c.text), c.expected) << c.text;
}

TEST(PercentDecodingTest, UndoesEncoding) {
    for (std::string text : {"+&= \xC3\xA9", "%", "\\frac{1}{2}", "a/b?c#d"}) {
        // The unreserved set is the narrowest of the URL sets, so separators, spaces and percent
        // signs all go through an escape and back.
        auto encoded = platform::percentEncode(text, CharacterSet::urlUnreserved());
        ASSERT_TRUE(encoded);
        EXPECT_EQ(platform::percentDecode(*encoded), text);
    }
}

TEST(Base64Test, Rfc4648Vectors) {
    struct Case {
        std::string bytes, encoded;
    };
    // The lengths cover no padding, one = and two. The last row splits into the 6-bit values 62,
    // 63, 62, 63, which use both + and /, and its final zero byte shows that a NUL doesn't end the
    // input.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF\x00", 4), "+/+/AA=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::base64Encode(c.bytes), c.encoded);
        auto decoded = platform::base64Decode(c.encoded);
        ASSERT_TRUE(decoded) << c.encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
    }
}

TEST(Base64Test, LongInputHasNoLineBreaks) {
    std::vector<std::uint8_t> bytes(3000);
    // The cast wraps at 256, and as 7 is odd the values run through all 256 bytes before
    // repeating.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    std::string encoded = platform::base64Encode(bytes);
    // 3000 bytes are 1000 groups of three, each giving four characters, with no padding.
    EXPECT_EQ(encoded.size(), 4000u);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(platform::base64Decode(encoded), bytes);
}

TEST(Base64Test, RejectsMalformedText) {
    // Covers missing or excess padding, padding with no data, text after the padding, a line
    // break, the URL-safe dash, a space, and a = before the last character. Decoding is strict and
    // skips nothing.
    for (std::string text : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm9v\n", "Zm-v", "Zm9v YmFy", "Zm=v"}) {
        EXPECT_EQ(platform::base64Decode(text), std::nullopt) << text;
    }
}

void expectUuidShape(const std::string& uuid) {
    // A wrong length leaves this helper at once, because the fixed positions 14 and 19 are read
    // below. The caller's loop still goes on to the next string.
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(uuid[i], '-') << uuid;
        } else {
            EXPECT_TRUE((uuid[i] >= '0' && uuid[i] <= '9') || (uuid[i] >= 'A' && uuid[i] <= 'F')) << uuid;
        }
    }
    // Position 14 holds the version digit. Position 19 holds the variant, whose top two bits are
    // 10, which leaves 8, 9, A or B.
    EXPECT_EQ(uuid[14], '4') << uuid;
    EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;
}

TEST(UuidTest, UpperCaseVersion4TextsThatDoNotRepeatAcrossThreads) {
    std::mutex mutex;
    std::set<std::string> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<std::string> made;
            for (int i = 0; i < 250; ++i) made.push_back(platform::makeUuidString());
            // The lock is taken only to merge a finished batch, so the threads make their strings
            // at the same time instead of taking turns.
            std::lock_guard lock(mutex);
            seen.insert(made.begin(), made.end());
        });
    }
    for (auto& thread : threads) thread.join();
    // The set drops duplicates, so any repeat among the 4 * 250 strings would bring the size below
    // 1000.
    EXPECT_EQ(seen.size(), 1000u);
    for (const auto& uuid : seen) expectUuidShape(uuid);
}

}  // namespace
