// The text encoders, the file URL of a local page, and the text-pattern operations.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "Classes/Utils/StringExtensions.hpp"
#include "platform/foundation/Bundle.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace networkingtests {
namespace {

using norvalix::Networking;

// Checks the client's text encoders, its choice of a local page file and the pattern helpers,
// mostly through tables of input and expected result. The page tests point the process-wide bundle
// settings at a temporary folder and reset them afterwards. This value is an "a" followed by a
// byte that never occurs in UTF-8; the three encoder tables share it, and the explicit length
// states that both bytes belong to it.
const std::string invalidUtf8("a\xff", 2);

class NetworkingEncodingTest : public NetworkingFixture {};

// Escapes "+", "&", "%" and "#" but keeps "/?=:" and the apostrophe. A character beyond ASCII is
// escaped byte by byte, so one accented letter becomes two escapes. Invalid input gives an empty
// text, which a caller cannot tell from the result for empty input.
TEST_F(NetworkingEncodingTest, UrlEncodeTable) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a+b&c d", "a%2Bb%26c%20d"},
        {"/?=:", "/?=:"},
        {"100%", "100%25"},
        {"x^2 \u00e9", "x%5E2%20%C3%A9"},
        {"it's", "it's"},
        {"line\nbreak", "line%0Abreak"},
        {"#hash", "%23hash"},
        {"", ""},
        {invalidUtf8, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(networking.urlEncode(c.text), c.expected) << c.text;
}

// Differs from urlEncode in three ways: the apostrophe is escaped, "+" and "&" are kept, and
// invalid input gives nullopt instead of an empty text.
TEST(NetworkingClassEncodersTest, EncodeStringTable) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"it's", "it%27s"},
        {"/?=:", "/?=:"},
        {"a+b&c", "a+b&c"},
        {"50% off", "50%25%20off"},
        {"\\frac{1}{2}", "%5Cfrac%7B1%7D%7B2%7D"},
        {invalidUtf8, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Networking::encodeString(c.text), c.expected) << c.text;
}

// Made for a single query value, so "=", "&", "+" and "/" are escaped as well, while "?" and ":"
// stay. Escaping the escapes again would turn "%" into "%2525".
TEST(NetworkingClassEncodersTest, EncodeStringForQueryTable) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a=b&c", "a%3Db%26c"},
        {"/?:", "%2F?:"},
        {"it's a+b", "it%27s%20a%2Bb"},
        {"%", "%25"},  // once: the second pass keeps the first pass's escapes
        {"\u00e9", "%C3%A9"},
        {invalidUtf8, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Networking::encodeStringForQuery(c.text), c.expected) << c.text;
}

// A main bundle with one language folder and the pages the test writes.
class LocalPageTest : public NetworkingFixture {
protected:
    // Two language folders exist and Spanish is preferred, so the "es" in the expected page names
    // comes from the preference. The member folder already exists when this body runs.
    LocalPageTest() {
        std::filesystem::create_directories(bundle_ / "es.lproj");
        std::filesystem::create_directories(bundle_ / "en.lproj");
        platform::Bundle::setMainBundlePathForTesting(bundle_.path());
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"es"});
    }
    // The overrides are process-wide and would reach later tests. This body runs before the
    // temporary folder is removed, so the bundle path never names a deleted folder.
    ~LocalPageTest() override {
        platform::Bundle::setMainBundlePathForTesting(std::nullopt);
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
    }
    // The stream is a temporary and closes at the end of its statement, so the page exists when
    // canonical, which fails for a missing file, resolves its path.
    std::filesystem::path writePage(const std::string& fileName) {
        std::ofstream(bundle_ / fileName) << "<html></html>";
        return std::filesystem::canonical(bundle_ / fileName);
    }
    void useIdiom(platform::DeviceIdiom idiom) {
        platform::setDeviceInfoForTesting({"Test Phone 9,1", "17.2", idiom, false});
    }

    testsupport::TempDirectory bundle_;
};

// Both pages are there from the start, so the idiom decides and not the mere presence of a file.
// The second call on the same client shows that the idiom is read anew.
TEST_F(LocalPageTest, PageNameIdiomAndLanguagePickTheFile) {
    const auto pad = writePage("Input_ipad_es.html");
    const auto phone = writePage("Input_iphone_es.html");
    useIdiom(platform::DeviceIdiom::pad);
    EXPECT_EQ(networking.staticLocalURL("Input"), "file://" + pad.string());
    useIdiom(platform::DeviceIdiom::phone);
    EXPECT_EQ(networking.staticLocalURL("Input"), "file://" + phone.string());
    EXPECT_TRUE(console.contains("Static URL: "));
}

TEST_F(LocalPageTest, NamesThatWouldLeaveTheBundleAreRefused) {
    // With a valid page in place, a refusal must come from the name itself.
    writePage("Input_iphone_es.html");
    for (const std::string name : {"../Input", "sub/Input", "..", "/etc/passwd", ""}) {
        EXPECT_EQ(networking.staticLocalURL(name), "") << name;
    }
    // One line for each of the five names, the empty one included.
    EXPECT_EQ(reporter.countLines("Refused local page name"), 5u);
}

using LocalPageDeathTest = LocalPageTest;

TEST_F(LocalPageDeathTest, MissingPageIsAPackagingFault) {
    // In this style the child process starts the test program anew instead of continuing from a
    // fork, which is needed when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(networking.staticLocalURL("Render"), "Missing local page Render_iphone_es.html");
}

// Each match gives one row: the whole match, then its groups. A group that took no part stays as
// an empty text, so later groups keep their index. A broken pattern gives no rows, just like a
// text without a match.
TEST(StringExtensionsTest, MatchingStringsTable) {
    struct Case {
        std::string text;
        std::string pattern;
        std::vector<std::vector<std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"PLAY_SESSION=abc; Path=/", "PLAY_SESSION=([^;]+);", {{"PLAY_SESSION=abc;", "abc"}}},
        {"a1 b2", "([a-z])(\\d)", {{"a1", "a", "1"}, {"b2", "b", "2"}}},
        {"ac", "a(b)?c", {{"ac", ""}}},
        {"none here", "\\d+", {}},
        {"x", "(", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(norvalix::matchingStrings(c.text, c.pattern), c.expected) << c.pattern;
}

// "$1" and "$2" insert groups: for "2x" they are "2" and "x", which gives "2*x". A broken pattern
// yields an empty text, not the unchanged input.
TEST(StringExtensionsTest, ReplaceTable) {
    struct Case {
        std::string text, pattern, replacement, expected;
    };
    const std::vector<Case> cases = {
        {"x^2  +   1", "\\s+", " ", "x^2 + 1"},
        {"2x", "(\\d)([a-z])", "$1*$2", "2*x"},
        {"unchanged", "\\d", "#", "unchanged"},
        {"bad", "[a-", "x", ""},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(norvalix::replace(c.text, c.pattern, c.replacement), c.expected) << c.pattern;
    }
}

// The length limits the kept characters and the ellipsis comes on top, so "abcd" cut to 3 has four
// characters. Length 0 leaves only the ellipsis, or nothing when the text was empty.
TEST(StringExtensionsTest, TruncateTable) {
    struct Case {
        std::string text;
        std::size_t length;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abcd", 3, "abc\u2026"},
        {"abc", 3, "abc"},
        {"", 0, ""},
        {"ab", 0, "\u2026"},
        {"\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9\u2026"},
        {"e\u0301e\u0301", 1, "e\u0301\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(norvalix::truncate(c.text, c.length, "\u2026"), c.expected) << c.text;
}

TEST(RefreshResponseTest, MapsTextKeysOnly) {
    using norvalix::RefreshResponse;
    EXPECT_EQ(RefreshResponse::map(nlohmann::json::array()).has_value(), false);
    EXPECT_EQ(RefreshResponse::map("text").has_value(), false);
    auto both = RefreshResponse::map({{"jwt", "t"}, {"alert", "a"}});
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->accessToken, "t");
    EXPECT_EQ(both->alert, "a");
    // Values of the wrong kind leave their field empty but do not fail the mapping; only a reply
    // that is no object does.
    auto wrongKinds = RefreshResponse::map({{"jwt", 1}, {"alert", nullptr}});
    ASSERT_TRUE(wrongKinds.has_value());
    EXPECT_EQ(wrongKinds->accessToken, std::nullopt);
    EXPECT_EQ(wrongKinds->alert, std::nullopt);
}

}  // namespace
}  // namespace networkingtests
