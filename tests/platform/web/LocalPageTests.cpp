// A local page's files: the path a file URL names, read as the file loader reads it (escaped
// slashes and dots decoded, ".." resolved), and which URLs are among the files a load granted.
#include "platform/web/LocalPage.hpp"

#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using platform::web::LocalPageFiles;
using platform::web::localPathOfFileURL;

TEST(LocalPageTest, AFileURLNamesThePathTheFileLoaderReads) {
    struct Case {
        const char* url;
        std::optional<std::string> path;  // nothing: no local file
    };
    const Case cases[] = {
        {"file:///a/b/page.html", "/a/b/page.html"},
        {"file://localhost/a/page.html", "/a/page.html"},
        {"file:///a/b/page%20one.html", "/a/b/page one.html"},
        {"file:///a/b/page.html?x=1#y", "/a/b/page.html"},
        {"file:///a/b/", "/a/b"},
        {"file:///", "/"},
        // An escaped slash is a separator once decoded, and its ".." goes up.
        {"file:///a/b/..%2fc.html", "/a/c.html"},
        {"file:///a/b/..%2Fc.html", "/a/c.html"},
        {"file:///a/b/c/..%2f..%2fd.html", "/a/d.html"},
        {"file:///a/b/..%2f..%2f..%2f..%2fetc/passwd", "/etc/passwd"},
        // Escaped dots: a segment of them alone is resolved by the URL's rules, one with an
        // escaped slash once decoded.
        {"file:///a/b/%2e%2e/c.html", "/a/c.html"},
        {"file:///a/b/%2E%2e/c.html", "/a/c.html"},
        {"file:///a/b/%2e%2e%2fc.html", "/a/c.html"},
        {"file:///a/b/.%2e/c.html", "/a/c.html"},
        {"file:///a/b\\..\\c.html", "/a/c.html"},  // "\" is "/" in a file URL
        // Decoded once: a double escape is the name's own text.
        {"file:///a/b/..%252fc.html", "/a/b/..%2fc.html"},
        {"file:///a/b/%25zz.html", "/a/b/%zz.html"},
        // What cannot be decoded names nothing.
        {"file:///a/b/%zz.html", std::nullopt},
        {"file:///a/b/page%", std::nullopt},
        {"file:///a/b/page%4", std::nullopt},
        {"file:///a/b/%4g.html", std::nullopt},
        {"file:///a/b/page%00.html", std::nullopt},
        {"file:///a/b/..%00%2fc.html", std::nullopt},
        {"file:///a/b/%ff.html", std::nullopt},  // no UTF-8
        // Not a local file.
        {"file://otherhost/a/page.html", std::nullopt},
        {"https://example.invalid/a/page.html", std::nullopt},
        {"about:blank", std::nullopt},
        {"not a url", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto path = localPathOfFileURL(c.url);
        ASSERT_EQ(path.has_value(), c.path.has_value()) << c.url << " gave " << (path ? path->string() : "nothing");
        if (path) {
            EXPECT_EQ(path->string(), *c.path) << c.url;
        }
    }
}

TEST(LocalPageTest, OnlyTheGrantedFilesAreHeld) {
    testsupport::TempDirectory root;
    const std::filesystem::path folder = root / "pages";
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_directories(root / "elsewhere");
    std::ofstream(root / "elsewhere" / "secret.html") << "<p>";
    std::filesystem::create_symlink(root / "elsewhere" / "secret.html", folder / "link.html");
    const std::string pages = "file://" + folder.string();

    const auto files = LocalPageFiles::ofFileLoad(pages + "/index.html", pages + "/");
    ASSERT_TRUE(files.has_value());
    struct Case {
        std::string url;
        bool held;
    };
    const Case cases[] = {
        {pages + "/index.html", true},
        {pages + "/index.html#steps", true},
        {pages + "/sub/deep.html", true},
        {pages + "/sub/../index.html", true},
        {pages + "/", true},
        {pages + "/..%2felsewhere/secret.html", false},
        {pages + "/sub/..%2F..%2Felsewhere/secret.html", false},
        {pages + "/%2e%2e/elsewhere/secret.html", false},
        {pages + "/%zz.html", false},
        {pages + "/a%00.html", false},
        {pages + "-two/index.html", false},  // a prefix, not a parent
        {pages + "/link.html", false},       // a link leading out
        {"file://" + root.path().string() + "/elsewhere/secret.html", false},
        {"https://example.invalid/", false},
        {"about:blank", false},
    };
    for (const Case& c : cases) EXPECT_EQ(files->holds(c.url), c.held) << c.url;

    // The read access is a folder that exists though its URL has no "/" at its end.
    ASSERT_TRUE(LocalPageFiles::ofFileLoad(pages + "/index.html", pages));
    EXPECT_TRUE(LocalPageFiles::ofFileLoad(pages + "/index.html", pages)->holds(pages + "/sub/deep.html"));
    // The page's file alone.
    const auto alone = LocalPageFiles::ofFileLoad(pages + "/index.html", pages + "/index.html");
    ASSERT_TRUE(alone.has_value());
    EXPECT_TRUE(alone->holds(pages + "/index.html#x"));
    EXPECT_FALSE(alone->holds(pages + "/sub/deep.html"));
    // A request's file: the folder holding it; the root's file: itself.
    EXPECT_TRUE(LocalPageFiles::ofRequest(pages + "/sub/deep.html")->holds(pages + "/sub/other.html"));
    EXPECT_FALSE(LocalPageFiles::ofRequest(pages + "/sub/deep.html")->holds(pages + "/index.html"));
    EXPECT_FALSE(LocalPageFiles::ofRequest("file:///page.html")->holds("file:///etc/passwd"));
    EXPECT_TRUE(LocalPageFiles::ofRequest("file:///page.html")->holds("file:///page.html"));
    // A text's base: its folder.
    EXPECT_TRUE(LocalPageFiles::ofBase(pages + "/index.html")->holds(pages + "/sub/deep.html"));
    EXPECT_TRUE(LocalPageFiles::ofBase(pages + "/")->holds(pages + "/"));
    EXPECT_FALSE(LocalPageFiles::ofBase("file:///")->holds("file:///etc/passwd"));
    // Nothing is granted by what is no local file.
    EXPECT_FALSE(LocalPageFiles::ofRequest("https://example.invalid/page.html"));
    EXPECT_FALSE(LocalPageFiles::ofBase(""));
    EXPECT_FALSE(LocalPageFiles::ofFileLoad(pages + "/index.html", "https://example.invalid/"));
}

}  // namespace
