#include "platform/foundation/Text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;

// "é" written as "e" + U+0301 COMBINING ACUTE ACCENT.
const std::string decomposedE = "e\xCC\x81";
const std::string precomposedE = "\xC3\xA9";
// U+1F44D THUMBS UP + U+1F3FD MEDIUM SKIN TONE.
const std::string thumbsUpMedium = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
// Man, ZWJ, woman, ZWJ, girl: one family emoji.
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
// Regional indicators F and R: one flag.
const std::string flagFR = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";

TEST(TextTest, Utf8Validation) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {precomposedE + decomposedE + thumbsUpMedium, true},
        {"\xF4\x8F\xBF\xBF", true},            // U+10FFFF
        {"\xC3\x28", false},                   // lead byte then ASCII
        {"\xFF", false},                       // never valid
        {"a\x80", false},                      // lone continuation
        {"\xC0\xAF", false},                   // overlong "/"
        {"\xE0\x80\xAF", false},               // overlong "/"
        {"\xED\xA0\x80", false},               // UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},           // above U+10FFFF
        {"\xE2\x82", false},                   // truncated at the end
        {std::string("a\0b", 3), true},        // NUL is a character
    };
    for (const auto& c : cases) EXPECT_EQ(platform::isValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}

TEST(TextTest, InvalidUtf8IsReplacedRunByRunAsABrowserDecodesIt) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {precomposedE + thumbsUpMedium + std::string("a\0b", 3), precomposedE + thumbsUpMedium + std::string("a\0b", 3)},
        {"\xC3\x28", r + "("},                     // lead byte then ASCII
        {"\xFF", r},                                // never valid
        {"a\x80\x80", "a" + r + r},                 // lone continuations, one each
        {"\xC0\xAF", r + r},                        // overlong "/": no lead byte at all
        {"\xE0\x80\xAF", r + r + r},                // overlong "/": E0 takes no 80
        {"\xED\xA0\x80", r + r + r},                // UTF-16 surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},        // above U+10FFFF
        {"\xE2\x82", r},                            // truncated at the end: one run
        {"\xF0\x9F\x91x\xE2\x82\xAC", r + "x\xE2\x82\xAC"},  // truncated emoji, then a euro sign
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(platform::replacingInvalidUtf8(text), expected) << ::testing::PrintToString(text);
        EXPECT_TRUE(platform::isValidUtf8(platform::replacingInvalidUtf8(text)));
    }
}

TEST(TextTest, CharacterCountUsesGraphemeClusters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {precomposedE, 1},
        {decomposedE, 1},
        {"caf" + decomposedE, 4},
        {thumbsUpMedium, 1},
        {family, 1},
        {flagFR + flagFR, 2},
        {"\r\n", 1},
        {"\r\r\n", 2},
        {"a\r\nb\n\r", 5},
        {"\r\n" + precomposedE + "\r\n", 3},
        {"a\xFF" "b", 3},  // an invalid byte counts as one character
    };
    for (const auto& c : cases) EXPECT_EQ(platform::characterCount(c.text), c.count) << ::testing::PrintToString(c.text);
}

TEST(TextTest, PrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string prefix;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"abc", 10, "abc"},
        {"abc", 0, ""},
        {"", 4, ""},
        {decomposedE + "x", 1, decomposedE},
        {"ab" + decomposedE + "cd", 3, "ab" + decomposedE},
        {thumbsUpMedium + "!", 1, thumbsUpMedium},
        {"x" + family + "y", 2, "x" + family},
        {flagFR + flagFR, 1, flagFR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::prefixCharacters(c.text, c.count), c.prefix)
            << ::testing::PrintToString(c.text) << " count " << c.count;
    }
}

TEST(TextTest, PrefixOfInvalidUtf8StaysOnByteBoundariesItCanCheck) {
    // The valid sequence after the bad byte is kept whole or dropped whole.
    std::string text = "\xFF" + precomposedE + "z";
    EXPECT_EQ(platform::prefixCharacters(text, 1), "\xFF");
    EXPECT_EQ(platform::prefixCharacters(text, 2), "\xFF" + precomposedE);
}

TEST(TextTest, GraphemeFunctionsWorkOnSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<std::size_t> counts(4);
    for (std::size_t t = 0; t < counts.size(); ++t) {
        threads.emplace_back([&counts, t] {
            std::size_t total = 0;
            for (int i = 0; i < 200; ++i) total += platform::characterCount(decomposedE + thumbsUpMedium);
            counts[t] = total;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_THAT(counts, ElementsAre(400, 400, 400, 400));
}

TEST(TextTest, AsciiLowercasingLeavesOtherBytes) {
    EXPECT_EQ(platform::asciiLowercased("Hello WORLD 42_@[`"), "hello world 42_@[`");
    EXPECT_EQ(platform::asciiLowercased("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // "ÉTÉ": only T changes
}

TEST(TextTest, SplitKeepsEmptyPiecesAndJoinUndoesIt) {
    struct Case {
        std::string text;
        std::string separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a,", ",", {"", "a", ""}},
        {"", ",", {""}},
        {"abc", ",", {"abc"}},
        {"a::b::", "::", {"a", "b", ""}},
        {"a:::b", "::", {"a", ":b"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::split(c.text, c.separator), c.pieces) << c.text;
        if (!c.separator.empty()) {
            EXPECT_EQ(platform::join(c.pieces, c.separator), c.text);
        }
    }
    EXPECT_EQ(platform::join({}, ", "), "");
}

TEST(TextTest, ReplacingAll) {
    struct Case {
        std::string text, target, replacement, expected;
    };
    const Case cases[] = {
        {"a+b+c", "+", "%2B", "a%2Bb%2Bc"},
        {"aaa", "aa", "b", "ba"},           // left to right, no overlap
        {"aaa", "a", "aa", "aaaaaa"},       // a replacement is not searched again
        {"abc", "", "x", "abc"},
        {"abc", "d", "x", "abc"},
        {"\\frac", "\\", "\\\\", "\\\\frac"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::replacingAll(c.text, c.target, c.replacement), c.expected) << c.text;
}

TEST(TextTest, TrimmingUnicodeWhiteSpace) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"  word  ", "word"},
        {"\t\r\n line \n", "line"},
        {"inner  space", "inner  space"},
        {"   ", ""},
        {"", ""},
        {"\xC2\xA0nbsp\xE2\x80\xA8", "nbsp"},  // U+00A0 and U+2028
        {" \xFF ", "\xFF"},                    // invalid bytes are not white space
    };
    for (const auto& c : cases) EXPECT_EQ(platform::trimmingWhitespace(c.text), c.expected) << c.text;
}

TEST(TextTest, CompareCanonicalTreatsNormalFormsAsEqual) {
    EXPECT_EQ(platform::compareCanonical(precomposedE, decomposedE), std::strong_ordering::equal);
    EXPECT_EQ(platform::compareCanonical("caf" + precomposedE, "caf" + decomposedE), std::strong_ordering::equal);
    EXPECT_EQ(platform::compareCanonical("a", "b"), std::strong_ordering::less);
    EXPECT_EQ(platform::compareCanonical("b", "a"), std::strong_ordering::greater);
    EXPECT_EQ(platform::compareCanonical("", "a"), std::strong_ordering::less);
    // Bytewise, not by language: upper case sorts before lower case, "é" after "z".
    EXPECT_EQ(platform::compareCanonical("Z", "a"), std::strong_ordering::less);
    EXPECT_EQ(platform::compareCanonical("z", decomposedE), std::strong_ordering::less);
}

TEST(TextTest, SortingTagsByCanonicalOrder) {
    std::vector<std::string> tags = {"z", decomposedE + "t" + precomposedE, "Algebra", precomposedE + "t" + decomposedE, "a"};
    std::stable_sort(tags.begin(), tags.end(),
                     [](const std::string& a, const std::string& b) { return platform::compareCanonical(a, b) < 0; });
    // The two spellings of "été" are equal and keep their order.
    EXPECT_THAT(tags, ElementsAre("Algebra", "a", "z", decomposedE + "t" + precomposedE, precomposedE + "t" + decomposedE));
}

}  // namespace
