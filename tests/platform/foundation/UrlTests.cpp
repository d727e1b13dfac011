/*
 * Runs the URL parser over tables of texts and checks the host it reads, the URL it writes back,
 * the texts it refuses and the segments it finds in a path. Accepted texts go through one loop:
 * parse, compare host and href, then parse the href again and expect an equal URL. Refused texts
 * only have to give an empty result.
 */
#include "platform/foundation/Url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::parseUrl;

struct UrlCase {
    std::string text;
    std::optional<std::string> host;  // as read; the case's href says the rest
    std::string href;
};

// What a browser's URL parser gives for each text.
TEST(UrlTest, ReadsLinksAsABrowserDoes) {
    // Dot segments are resolved even when escaped: "/a/%2e%2E/b/." becomes "/b/". An escaped slash
    // does not separate segments, so "/a/..%2f..%2fetc" stays whole instead of climbing out of
    // "/a".
    const std::vector<UrlCase> cases = {
        {"https://www.site.example/solver/step-by-step/x?or=ios", "www.site.example",
         "https://www.site.example/solver/step-by-step/x?or=ios"},
        {"HTTPS://WWW.Site.Example/A/B", "www.site.example", "https://www.site.example/A/B"},
        // A backslash ends the authority of a special URL: the host is what comes before it.
        {"https://evil.example\\@www.site.example/a", "evil.example", "https://evil.example/@www.site.example/a"},
        {"https://evil.example\\.www.site.example", "evil.example", "https://evil.example/.www.site.example"},
        {"http:\\\\h\\a\\b", "h", "http://h/a/b"},
        // The userinfo ends at the authority's last "@".
        {"https://a@b@www.site.example/x", "www.site.example", "https://a%40b@www.site.example/x"},
        {"https://user:pa ss@h/", "h", "https://user:pa%20ss@h/"},
        {"http://h:80/x", "h", "http://h/x"},
        {"https://h:443", "h", "https://h/"},
        {"http://h:8080", "h", "http://h:8080/"},
        {"http://h:/x", "h", "http://h/x"},
        {"http://[::1]:8080/x", "[::1]", "http://[::1]:8080/x"},
        {"http://www.%73ite.example/", "www.site.example", "http://www.site.example/"},
        {"http:/h/x", "h", "http://h/x"},
        {"http:h", "h", "http://h/"},
        // No "/" before the query or the fragment: the path is "/", they stay what they are.
        {"https://h?next=/notebook/abc", "h", "https://h/?next=/notebook/abc"},
        {"https://h#/notebook/abc", "h", "https://h/#/notebook/abc"},
        {"https://h/a/./b/../c", "h", "https://h/a/c"},
        {"https://h/a/%2e%2E/b/.", "h", "https://h/b/"},
        {"https://h/..", "h", "https://h/"},
        {"https://h/a//b/", "h", "https://h/a//b/"},
        {"https://h/x y/\xC3\xA9?q=\xC3\xA9 '#f g", "h", "https://h/x%20y/%C3%A9?q=%C3%A9%20%27#f%20g"},
        {"https://h/%2F%zz", "h", "https://h/%2F%zz"},
        {"  https://h/a\tb\n  ", "h", "https://h/ab"},
        {"file:///home/a/page.html?x#y", "", "file:///home/a/page.html?x#y"},
        {"file://localhost/a/..%2f..%2fetc", "", "file:///a/..%2f..%2fetc"},
        {"file:///a/b/%2e%2e/c", "", "file:///a/c"},
        {"file:/a", "", "file:///a"},
        {"FILE://Server/share", "server", "file://server/share"},
        // Other schemes: a backslash is an ordinary character and the host keeps its case.
        {"norvalix-solver-mobile://auth/?code=x&state=y", "auth", "norvalix-solver-mobile://auth/?code=x&state=y"},
        {"javascript:alert(1)", std::nullopt, "javascript:alert(1)"},
        {"mailto:a@b.example?subject=x", std::nullopt, "mailto:a@b.example?subject=x"},
        {"x:/a/../b", std::nullopt, "x:/b"},
        {"x://h", "h", "x://h"},
        {"https://@h/", "h", "https://h/"},
    };
    for (const UrlCase& c : cases) {
        const std::optional<platform::Url> url = parseUrl(c.text);
        // The checks below dereference the result, so a refused text has to end the test here.
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->href(), c.href) << c.text;
        // Both sides are optionals, so an href that no longer parses fails the comparison instead
        // of being dereferenced.
        EXPECT_EQ(parseUrl(url->href()), url) << "written out, it reads the same: " << c.text;
    }
}

TEST(UrlTest, RefusesWhatIsNotAnAbsoluteURL) {
    for (const char* text : {"", "nothing", "/path", "//h/x", "1http://h", "ht tp://h", "http://", "http:///",
                             "http://user@/x", "http://h:x/", "http://h:65536/", "http://a b/",
                             "http://a<b/", "http://a%/", "http://a%zz/", "http://\xC3\xA9.example/", "http://[::1/",
                             "http://[x]/", "http://[::1]x/", "file://a b/x", "x://a b/", "app://Auth\\x/"}) {
        EXPECT_FALSE(parseUrl(text)) << text;
    }
}

TEST(UrlTest, PathSegmentsKeepEmptyOnesAndDecode) {
    const auto url = parseUrl("https://h/solver//1%2F2/%C3%A9/?or=ios");
    ASSERT_TRUE(url);
    // Splitting comes before decoding: "1%2F2" stays one segment, and only the decoded list shows
    // it as "1/2". The double slash and the trailing slash each give an empty segment.
    EXPECT_EQ(url->pathSegments(), (std::vector<std::string>{"solver", "", "1%2F2", "%C3%A9", ""}));
    EXPECT_EQ(url->decodedPathSegments(), (std::vector<std::string>{"solver", "", "1/2", "\xC3\xA9", ""}));
    // A missing path is read as "/", which has one empty segment, not zero segments.
    EXPECT_EQ(parseUrl("https://h")->pathSegments(), std::vector<std::string>{""});
    EXPECT_EQ(parseUrl("https://h/%FF")->decodedPathSegments(), std::nullopt) << "not UTF-8";
    EXPECT_EQ(parseUrl("https://h/%2")->decodedPathSegments(), std::nullopt) << "a broken escape";
    EXPECT_TRUE(parseUrl("mailto:x/y")->pathSegments().empty()) << "an opaque path has no segments";
    EXPECT_TRUE(parseUrl("https://h")->isSpecial());
    EXPECT_FALSE(parseUrl("app://h")->isSpecial());
}

}  // namespace
