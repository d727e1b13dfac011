/*
 * Covers platform::Regex from compiling a pattern to matching and template replacement. compile()
 * yields an optional that is empty for a bad pattern, so most tests assert on it before use.
 * Matches come back as lists of strings, and the tables check them together with the text that
 * replacement produces. The last tests share one compiled pattern between threads and let a copy
 * outlive its original.
 */
#include "platform/foundation/Regex.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using Groups = std::vector<std::string>;

TEST(RegexTest, InvalidPatternsCompileToNothing) {
    // Covers unclosed groups, sets and names, a range whose minimum exceeds its maximum, a repeat
    // with nothing before it, a trailing backslash and a stray closing bracket.
    for (std::string pattern : {"(", "[a-", "a{2,1}", "*", "(?<name", "\\", "a)"}) {
        EXPECT_FALSE(platform::Regex::compile(pattern).has_value()) << pattern;
    }
}

TEST(RegexTest, MatchesWithGroups) {
    struct Case {
        std::string pattern;
        std::string text;
        std::vector<Groups> matches;
    };
    // Each match lists the whole matched text first, then its groups in order. x* on "ab" matches
    // emptily before a, before b and at the end, hence three results. Without options, ^ holds
    // only at the start of the text, so ^b finds nothing after the line break.
    const Case cases[] = {
        {"PLAY_SESSION=([^;]+);", "PLAY_SESSION=abc; Path=/; HttpOnly", {{"PLAY_SESSION=abc;", "abc"}}},
        {"PLAY_SESSION=([^;]+);", "PLAY_SESSION=abc", {}},
        {"(\\d+)(px)?", "12px 7", {{"12px", "12", "px"}, {"7", "7", ""}}},  // a group not taking part gives ""
        {"(a)|(b)", "ba", {{"b", "", "b"}, {"a", "a", ""}}},
        {"x*", "ab", {{""}, {""}, {""}}},  // empty matches advance
        {"(\\p{L}+)", "caf\xC3\xA9 \xCE\xB9!", {{"caf\xC3\xA9", "caf\xC3\xA9"}, {"\xCE\xB9", "\xCE\xB9"}}},
        {"\\bdx$", "x dx", {{"dx"}}},
        {"^b", "a\nb", {}},
    };
    for (const auto& c : cases) {
        auto regex = platform::Regex::compile(c.pattern);
        ASSERT_TRUE(regex) << c.pattern;
        EXPECT_EQ(regex->matches(c.text), c.matches) << c.pattern << " on " << c.text;
        // The single-match call has to agree with the full list: its first entry, or nothing when
        // the list is empty.
        auto first = regex->firstMatch(c.text);
        if (c.matches.empty()) {
            EXPECT_EQ(first, std::nullopt) << c.pattern;
        } else {
            EXPECT_EQ(first, c.matches.front()) << c.pattern;
        }
    }
}

TEST(RegexTest, GroupCount) {
    EXPECT_EQ(platform::Regex::compile("abc")->groupCount(), 0u);
    // (a), (c(d)) and the nested (d) count; the (?:b) group does not capture.
    EXPECT_EQ(platform::Regex::compile("(a)(?:b)(c(d))")->groupCount(), 3u);
}

TEST(RegexTest, Options) {
    using platform::RegexOptions;
    auto plain = platform::Regex::compile("^ab.c$");
    auto all = platform::Regex::compile(
        "^ab.c$", RegexOptions::caseInsensitive | RegexOptions::anchorsMatchLines | RegexOptions::dotMatchesLineSeparators);
    ASSERT_TRUE(plain && all);
    // All three options are needed for a match: ignoring case for AB, line anchors to start after
    // x and stop before y, and a dot that accepts the break between B and C.
    const std::string text = "x\nAB\nC\ny";
    EXPECT_TRUE(plain->matches(text).empty());
    EXPECT_THAT(all->matches(text), ElementsAre(Groups{"AB\nC"}));
}

TEST(RegexTest, ReplaceAllWithTemplates) {
    struct Case {
        std::string pattern, text, replacement;
        std::optional<std::string> expected;
    };
    // In a template, \$ is a literal dollar and $1 a group, so \$$1 turns 5 into $5. $0 is the
    // whole match, and a group that took no part inserts nothing. A bad group number goes
    // unnoticed when the text has no match, as in the last row.
    const Case cases[] = {
        // The suggestion list's normalisation.
        {"\\\\:", "a\\:b\\:c", " ", "a b c"},
        {"\\\\left\\(,\\\\right\\)", "f\\left(,\\right)x", "", "fx"},
        {"dx$", "\\int x dx", "", "\\int x "},
        {"dx$", "dx + 1", "", "dx + 1"},
        // Groups and literal dollars.
        {"(\\w+)@(\\w+)", "ann@host bob@site", "$2:$1", "host:ann site:bob"},
        {"(\\d+)", "cost 5", "\\$$1", "cost $5"},
        {"(x)?y", "y", "[$1]", "[]"},
        {"a", "banana", "$0$0", "baanaanaa"},
        // A template that names a missing group is refused at the first match.
        {"(a)", "banana", "$2", std::nullopt},
        {"(a)", "xyz", "$2", "xyz"},
    };
    for (const auto& c : cases) {
        auto regex = platform::Regex::compile(c.pattern);
        ASSERT_TRUE(regex) << c.pattern;
        EXPECT_EQ(regex->replaceAll(c.text, c.replacement), c.expected) << c.pattern << " on " << c.text;
    }
}

TEST(RegexTest, OneCompiledPatternServesSeveralThreads) {
    auto regex = platform::Regex::compile("(\\d+)-(\\d+)");
    ASSERT_TRUE(regex);
    // Sized before the threads start and never resized; each thread writes only its own element,
    // so no lock is needed. 3 matches times 100 rounds gives 300.
    std::vector<std::size_t> found(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < found.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) found[t] += regex->matches("1-2 3-4 5-6").size();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_THAT(found, ElementsAre(300, 300, 300, 300));
}

TEST(RegexTest, CopiesShareThePattern) {
    std::optional<platform::Regex> copy;
    {
        auto original = platform::Regex::compile("b+");
        ASSERT_TRUE(original);
        copy = *original;
    }
    // The original is gone by now, so the copy must keep the compiled pattern alive itself. The
    // greedy b+ takes bbb as one match, giving a single B.
    EXPECT_EQ(copy->replaceAll("abbbc", "B"), "aBc");
}

}  // namespace
