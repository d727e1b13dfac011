/*
 * Checks which file URLs a page may load and read. The fixture lays out a small real tree in a
 * temporary folder, because the decision on a main file depends on what exists there and where
 * links lead. The functions tested form a chain: one derives a read access URL from a page or base
 * URL, checkFileLoad weighs a file against such a URL and returns a grant or a refusal, and
 * fileRules turns a readable URL into a JSON filter list for the loads the page makes itself. The
 * rule tests run on made-up paths and need no files; they replay the list over sample URLs with a
 * small regex model.
 */
#include "platform/desktop/WebKitFileAccess.hpp"

#include "support/TempDirectory.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace platform::desktop::fileaccess {
namespace {

namespace fs = std::filesystem;

// A path GLib cannot convert, such as a relative one, yields null, and building a std::string from
// null is undefined, so it becomes an empty text. The GLib string is copied before it is freed.
std::string urlOf(const fs::path& path) {
    gchar* uri = ::g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri != nullptr ? uri : "";
    ::g_free(uri);
    return result;
}

class FileAccessTest : public ::testing::Test {
protected:
    // The tree has a trap for each kind of mistake: folder-two shares the text "folder" with its
    // neighbour, elsewhere is reachable through "..", and link.html has a path inside the folder
    // but a target outside it.
    void SetUp() override {
        fs::create_directories(folder / "sub");
        fs::create_directories(root / "folder-two");
        fs::create_directories(root / "elsewhere");
        // Each stream is a temporary, closed at the end of its statement, so the file is complete
        // on disk before a test looks at it.
        std::ofstream(folder / "page.html") << "<p>";
        std::ofstream(folder / "sub" / "deep.html") << "<p>";
        std::ofstream(root / "folder-two" / "page.html") << "<p>";
        std::ofstream(root / "elsewhere" / "secret.html") << "<p>";
        fs::create_symlink(root / "elsewhere" / "secret.html", folder / "link.html");
    }

    // Must stay declared before folder, whose initializer reads it; members are initialized in
    // order of declaration.
    testsupport::TempDirectory root;
    fs::path folder = root / "folder";
};

TEST_F(FileAccessTest, OnlyExistingFilesUnderTheFolderAreGranted) {
    struct Case {
        std::string file;
        std::string access;
        std::optional<FileRefusal> refusal;  // nothing: granted
    };
    // The expected refusal shows how far a URL gets: not decodable as a local file, outside the
    // folder, or inside it with no page there. For example "/sub/..%2fpage.html" decodes to
    // "/sub/../page.html", resolves to "/page.html" in the folder and is granted, so an escaped
    // slash alone is no refusal here.
    const Case cases[] = {
        {urlOf(folder / "page.html"), urlOf(folder), std::nullopt},
        {urlOf(folder / "page.html"), urlOf(folder) + "/", std::nullopt},
        {urlOf(folder / "sub" / "deep.html"), urlOf(folder), std::nullopt},
        {urlOf(folder / "page.html"), urlOf(folder / "page.html"), std::nullopt},  // the file itself
        {urlOf(folder / "sub" / ".." / "page.html"), urlOf(folder), std::nullopt},
        {urlOf(root / "folder-two" / "page.html"), urlOf(folder), FileRefusal::outsideFolder},  // a prefix, not a parent
        {urlOf(folder / ".." / "elsewhere" / "secret.html"), urlOf(folder), FileRefusal::outsideFolder},
        {urlOf(folder / "link.html"), urlOf(folder), FileRefusal::outsideFolder},  // a link leading out
        {urlOf(folder / "sub" / "deep.html"), urlOf(folder / "page.html"), FileRefusal::outsideFolder},
        {urlOf(folder / "missing.html"), urlOf(folder), FileRefusal::missing},
        {urlOf(folder / "sub"), urlOf(folder), FileRefusal::missing},  // a folder is no page
        {"https://example.invalid/page.html", urlOf(folder), FileRefusal::notAFileURL},
        {urlOf(folder / "page.html"), "https://example.invalid/", FileRefusal::notAFileURL},
        {"file://otherhost/tmp/page.html", urlOf(folder), FileRefusal::notAFileURL},
        {"not a url", urlOf(folder), FileRefusal::notAFileURL},
        // The path the file loader reads: escaped slashes and dots decoded, then ".." resolved;
        // what cannot be decoded is no file URL.
        {urlOf(folder) + "/..%2felsewhere%2fsecret.html", urlOf(folder), FileRefusal::outsideFolder},
        {urlOf(folder) + "/sub/..%2F..%2Felsewhere/secret.html", urlOf(folder), FileRefusal::outsideFolder},
        {urlOf(folder) + "/%2e%2e/elsewhere/secret.html", urlOf(folder), FileRefusal::outsideFolder},
        {urlOf(folder) + "/%2e%2e%2felsewhere/secret.html", urlOf(folder), FileRefusal::outsideFolder},
        {urlOf(folder) + "/sub/..%2fpage.html", urlOf(folder), std::nullopt},
        {urlOf(folder) + "/..%252fpage.html", urlOf(folder), FileRefusal::missing},  // a name holding "%2f"
        {urlOf(folder) + "/%zz.html", urlOf(folder), FileRefusal::notAFileURL},
        {urlOf(folder) + "/page.html%", urlOf(folder), FileRefusal::notAFileURL},
        {urlOf(folder) + "/page%00.html", urlOf(folder), FileRefusal::notAFileURL},
    };
    for (const Case& c : cases) {
        const FileCheck check = checkFileLoad(c.file, c.access);
        // The refusal is compared only where one is expected; what that field holds beside a grant
        // is left open.
        if (!c.refusal) {
            ASSERT_TRUE(check.grant.has_value()) << c.file << " under " << c.access;
        } else {
            EXPECT_FALSE(check.grant.has_value()) << c.file << " under " << c.access;
            EXPECT_EQ(check.refusal, *c.refusal) << c.file << " under " << c.access;
        }
    }

    // A grant carries the resolved URL, not the text asked for: "sub/../sub/deep.html" comes back
    // as "sub/deep.html". The folder gains a closing slash, so that as a prefix "folder/" cannot
    // match "folder-two/".
    const FileCheck deep = checkFileLoad(urlOf(folder / "sub" / ".." / "sub" / "deep.html"), urlOf(folder));
    ASSERT_TRUE(deep.grant.has_value());
    EXPECT_EQ(deep.grant->fileURL, urlOf(folder / "sub" / "deep.html"));
    EXPECT_EQ(deep.grant->readableURL, urlOf(folder) + "/");
    const FileCheck itself = checkFileLoad(urlOf(folder / "page.html"), urlOf(folder / "page.html"));
    ASSERT_TRUE(itself.grant.has_value());
    EXPECT_EQ(itself.grant->readableURL, urlOf(folder / "page.html")) << "a file on its own reads only itself";
}

TEST(FileAccessRules, TheFolderPrefixIsALiteralInTheFilter) {
    // Every regex metacharacter in the input must come out with a backslash, or a "." in a folder
    // name would match any character. "/" and "%" stay as they are, since URLs are full of them.
    EXPECT_EQ(escapeForURLFilter("file:///a.b/c+d(e)[f]{g}|h^i$j*k?l\\m"),
              "file:///a\\.b/c\\+d\\(e\\)\\[f\\]\\{g\\}\\|h\\^i\\$j\\*k\\?l\\\\m");
    EXPECT_EQ(escapeForURLFilter("file:///plain/path%20x/"), "file:///plain/path%20x/");

    // Order matters in the list: the first rule blocks all file URLs and the second lifts that
    // block for the folder. The size is checked as at least two, which leaves room for further
    // rules after them.
    const nlohmann::json rules = nlohmann::json::parse(fileRules("file:///data/app.bundle/"));
    ASSERT_GE(rules.size(), 2u);
    EXPECT_EQ(rules[0]["trigger"]["url-filter"], "^file:");
    EXPECT_EQ(rules[0]["action"]["type"], "block");
    EXPECT_EQ(rules[1]["trigger"]["url-filter"], "^file:///data/app\\.bundle/");
    // Without case sensitivity the lift would also cover a folder whose name differs only in case,
    // which is another folder on a case-sensitive file system.
    EXPECT_EQ(rules[1]["trigger"]["url-filter-is-case-sensitive"], true);
    EXPECT_EQ(rules[1]["action"]["type"], "ignore-previous-rules");

    // A URL without a closing slash names one file, so its filter ends in "$"; otherwise
    // "page.html" would also let through longer names that start with it.
    const nlohmann::json single = nlohmann::json::parse(fileRules("file:///data/page.html"));
    ASSERT_GE(single.size(), 2u);
    EXPECT_EQ(single[1]["trigger"]["url-filter"], "^file:///data/page\\.html$") << "that file alone";

    const nlohmann::json none = nlohmann::json::parse(fileRules(""));
    for (const auto& rule : none) EXPECT_EQ(rule["action"]["type"], "block") << "no folder: every file is blocked";
}

// Whether the rule list `rules` blocks a load of `url`, as the engine applies it: each rule whose
// filter matches the URL's text, in order, blocks it or lifts the blocks before it.
bool blocks(const nlohmann::json& rules, const std::string& url) {
    bool blocked = false;
    for (const auto& rule : rules) {
        // A filter without this key matches regardless of case, hence the default of false.
        const bool caseSensitive = rule["trigger"].value("url-filter-is-case-sensitive", false);
        auto flags = std::regex::ECMAScript;
        if (!caseSensitive) flags |= std::regex::icase;
        // A search, not a full match, so the filter's own "^" and "$" decide where it must sit in
        // the URL.
        if (!std::regex_search(url, std::regex(rule["trigger"]["url-filter"].get<std::string>(), flags))) continue;
        // The last matching rule wins: for page.html in the folder, rule 0 sets true and rule 1
        // sets false, and a later matching block rule would set it to true again. A URL that
        // matches nothing stays unblocked.
        blocked = rule["action"]["type"] == "block";
    }
    return blocked;
}

TEST(FileAccessRules, AFileURLWhoseEscapesCouldNameAnotherPathIsBlockedUnderTheFolderToo) {
    const nlohmann::json rules = nlohmann::json::parse(fileRules("file:///data/app.bundle/"));
    struct Case {
        const char* url;
        bool blocked;
    };
    // The filter sees the URL's text, not a decoded path, so escapes that could turn into a
    // separator, a dot segment or a NUL are blocked by their look, in either case of the hex
    // digits. "..%252f" passes because the text after its "%" is "25", and one decoding leaves the
    // plain name "..%2fsecret.html".
    const Case cases[] = {
        {"file:///data/app.bundle/page.html", false},
        {"file:///data/app.bundle/katex/fonts/KaTeX_Main-Regular.woff2", false},
        {"file:///data/app.bundle/page%20one.html", false},
        {"file:///data/app.bundle/..%252fsecret.html", false},  // decoded once: a name of the folder
        {"file:///data/other/page.html", true},
        {"file:///data/app.bundle/..%2fsecret.html", true},
        {"file:///data/app.bundle/..%2Fsecret.html", true},
        {"file:///data/app.bundle/sub/..%2f..%2f..%2fetc/passwd", true},
        {"file:///data/app.bundle/%2e%2e/secret.html", true},
        {"file:///data/app.bundle/%2E%2E%2Fsecret.html", true},
        {"file:///data/app.bundle/.%2e/secret.html", true},
        {"file:///data/app.bundle/page%00.html", true},
        {"file:///data/app.bundle/%zz.html", true},
        {"file:///data/app.bundle/%4g.html", true},
        {"file:///data/app.bundle/page%", true},
        {"file:///data/app.bundle/page%4", true},
        {"https://example.invalid/a%2fb", false},  // not a file: WebKit's own rules
    };
    for (const Case& c : cases) EXPECT_EQ(blocks(rules, c.url), c.blocked) << c.url;
}

TEST_F(FileAccessTest, TheFolderOfATextPagesBase) {
    // An empty result means no folder at all, and the rule list made from an empty URL blocks
    // every file.
    EXPECT_EQ(folderURLOfBase(urlOf(folder) + "/"), urlOf(folder) + "/");
    EXPECT_EQ(folderURLOfBase(urlOf(folder)), urlOf(folder) + "/") << "an existing folder without its slash";
    EXPECT_EQ(folderURLOfBase(urlOf(folder / "page.html")), urlOf(folder) + "/");
    EXPECT_EQ(folderURLOfBase(urlOf(folder / "sub" / ".." / "page.html")), urlOf(folder) + "/");
    EXPECT_EQ(folderURLOfBase("https://pages.invalid/"), "");
    EXPECT_EQ(folderURLOfBase(""), "");
    EXPECT_EQ(folderURLOfBase("file:///page.html"), "") << "the root would be every file";
    EXPECT_EQ(folderURLOfBase("file:///"), "");
}

TEST_F(FileAccessTest, APageAskedForByItsURLReadsTheFolderHoldingIt) {
    struct Case {
        std::string file;
        std::string readAccess;
    };
    // This step only derives a URL and does not judge it: a missing page still yields its folder,
    // and a URL that is no local file comes back unchanged.
    const Case cases[] = {
        {urlOf(folder / "page.html"), urlOf(folder) + "/"},
        {urlOf(folder / "sub" / "deep.html"), urlOf(folder / "sub") + "/"},
        {urlOf(folder / "sub" / ".." / "page.html"), urlOf(folder) + "/"},
        {urlOf(folder / "missing.html"), urlOf(folder) + "/"},  // checkFileLoad refuses it
        {"file:///page.html", "file:///page.html"},             // in the root: that file alone
        {"https://pages.invalid/page.html", "https://pages.invalid/page.html"},
        {"file://otherhost/tmp/page.html", "file://otherhost/tmp/page.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(readAccessURLOfRequest(c.file), c.readAccess) << c.file;

    // What the page may then read is that folder, not the folders beside it.
    const FileCheck check = checkFileLoad(urlOf(folder / "page.html"), readAccessURLOfRequest(urlOf(folder / "page.html")));
    ASSERT_TRUE(check.grant.has_value());
    EXPECT_EQ(check.grant->readableURL, urlOf(folder) + "/");
    // The folder is taken from where the link lies, not from its target; taken from the target, it
    // would be "elsewhere/" and the load would be granted.
    EXPECT_FALSE(checkFileLoad(urlOf(folder / "link.html"), readAccessURLOfRequest(urlOf(folder / "link.html"))).grant)
        << "a link out of the folder";
}

}  // namespace
}  // namespace platform::desktop::fileaccess
