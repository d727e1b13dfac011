// The app bundle that the build assembles: every local page for every idiom and language, filled
// from its template; KaTeX beside the pages; the examples, Info values and the library's
// resources where the bundle lookups find them.
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/SettingsPersistence.hpp"

#include "platform/foundation/Device.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace apptests {
namespace {

// The bundle's path is a macro set at compile time, so these tests read the folder that the build
// wrote; without the macro this file does not compile.
const std::filesystem::path bundle = NORVALIX_APP_BUNDLE;
const std::filesystem::path resources = bundle / "Resources";

// A file that cannot be opened gives an empty string and no exception, so a caller that must tell
// a missing file from an empty one checks for it first.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A page added here also raises the count of 80 that the page test expects.
const std::vector<std::string> pages = {"Input", "Render", "SuggestResult", "CheatSheet-Algebra",
                                        "CheatSheet-Derivatives", "CheatSheet-Integrals", "CheatSheet-Limits",
                                        "CheatSheet-Trigonometry", "Preview", "Notebook"};

TEST(AppBundleTest, EveryPageExistsForEachIdiomAndLanguageWithItsDirectionAndIdiom) {
    int found = 0;
    for (const auto& page : pages) {
        for (const std::string idiom : {"iphone", "ipad"}) {
            for (const std::string language : {"en", "es", "pt", "he"}) {
                // For example, "Input", "iphone" and "en" give Input_iphone_en.html.
                const auto file = resources / (page + "_" + idiom + "_" + language + ".html");
                SCOPED_TRACE(file.string());
                // The first missing file ends the whole test, since the checks below would
                // otherwise run on empty text.
                ASSERT_TRUE(std::filesystem::is_regular_file(file));
                ++found;
                const std::string html = readFile(file);
                // Searching backwards from position 0 can match only at the start, so this means
                // "begins with".
                EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
                EXPECT_NE(html.find("<html lang=\"" + language + "\""), std::string::npos);
                // Two truth values are compared, so the check works both ways: the Hebrew page
                // must have the attribute and the other three languages must not.
                EXPECT_EQ(html.find("dir=\"rtl\"") != std::string::npos, language == "he");
                EXPECT_NE(html.find("<body class=\"" + idiom + "\">"), std::string::npos);
                // One "@" anywhere in the page fails, so a page's template cannot hold a literal
                // one either, for instance an inline CSS "@media" rule.
                EXPECT_EQ(html.find('@'), std::string::npos) << "a placeholder was left unfilled";
                EXPECT_EQ(html.find("<!--"), std::string::npos);
                EXPECT_NE(html.find("src=\"katex/katex.min.js\""), std::string::npos) << "every page typesets";
            }
        }
    }
    // 10 pages, 2 idioms and 4 languages make 80 files.
    EXPECT_EQ(found, 80);
}

TEST(AppBundleTest, KatexIsCopiedWithItsFonts) {
    // The lower bound catches an empty or cut-off copy. For a missing file this call throws, which
    // fails the test too.
    EXPECT_GT(std::filesystem::file_size(resources / "katex" / "katex.min.js"), 10000u);
    EXPECT_TRUE(std::filesystem::is_regular_file(resources / "katex" / "katex.min.css"));
    ASSERT_TRUE(std::filesystem::is_directory(resources / "katex" / "fonts"));
    // `is_directory` follows a link and `is_symlink` does not, so a link to a fonts folder
    // elsewhere passes the line above and fails here.
    EXPECT_FALSE(std::filesystem::is_symlink(resources / "katex" / "fonts"));
    // A default-made iterator is the end of any listing, so being different from it means that the
    // folder has at least one entry.
    EXPECT_NE(std::filesystem::directory_iterator(resources / "katex" / "fonts"), std::filesystem::directory_iterator());
}

TEST(AppBundleTest, TheExamplesAndInfoValuesLoadThroughTheBundle) {
    testsupport::TempDirectory data;
    // The data folder is shared by the whole process, so it is pointed at a temporary one and put
    // back before `data` is destroyed.
    platform::setDataFolder(data.path());
    platform::UserDefaults::resetStandardForTesting();
    {
        // The inner block ends the life of the library and the persistence before the defaults are
        // reset and the data folder is taken back.
        auto& main = platform::Bundle::atPath(resources);
        EXPECT_TRUE(main.shortVersionString().has_value());
        EXPECT_TRUE(main.bundleVersion().has_value());
        ASSERT_TRUE(main.pathForResource("mobile_examples", "json").has_value());
        norvalix::SettingsPersistence persistence;
        std::optional<platform::Error> error;
        auto library = norvalix::ExamplesLibrary::createInBundle(main, persistence, error);
        EXPECT_FALSE(error.has_value());
        EXPECT_NE(library, nullptr);
    }
    platform::UserDefaults::resetStandardForTesting();
    platform::setDataFolder({});
}

TEST(AppBundleTest, TheLibrarysResourcesAreInTheFrameworksFolder) {
    // The folder itself is opened as a bundle, and the resource bundle found in it is then opened
    // as a second one.
    auto& frameworks = platform::Bundle::atPath(bundle / "Frameworks");
    auto library = frameworks.pathForResource("NorvalixSharedLibrary", "bundle");
    ASSERT_TRUE(library.has_value());
    auto& strings = platform::Bundle::atPath(*library);
    EXPECT_NE(strings.localizedString("COMMON_CANCEL", "", "", "es"), "COMMON_CANCEL");
    EXPECT_TRUE(frameworks.pathForResource("DataModel", "momd").has_value());
}

TEST(AppBundleTest, TheServiceClientFindsThePageOfTheIdiomAndLanguage) {
    testsupport::FakeApplication app;
    // One client serves all the cases, while the idiom and the language change after it is made,
    // so it has to work out the page at each call.
    auto& networking =
        app.makeNetworking<norvalix::Networking>(std::make_shared<testsupport::FakeConstants>("127.0.0.1:1", "127.0.0.1:1"));
    platform::Bundle::setMainBundlePathForTesting(resources);
    struct Case {
        platform::DeviceIdiom idiom;
        std::string preferred;
        std::string file;
    };
    // A region is dropped ("es-MX" finds the "es" page), and a language without a page ("fr") gets
    // the English one.
    const std::vector<Case> cases = {
        {platform::DeviceIdiom::phone, "en", "Render_iphone_en.html"},
        {platform::DeviceIdiom::phone, "es-MX", "Render_iphone_es.html"},
        {platform::DeviceIdiom::pad, "pt-BR", "Render_ipad_pt.html"},
        {platform::DeviceIdiom::pad, "he", "Render_ipad_he.html"},
        {platform::DeviceIdiom::phone, "fr", "Render_iphone_en.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        // Only the idiom is replaced; the other fields keep the current device's values.
        platform::DeviceInfo device = platform::currentDevice();
        device.idiom = c.idiom;
        platform::setDeviceInfoForTesting(device);
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{c.preferred});
        const std::string url = networking.staticLocalURL("Render");
        // Without this check, a URL shorter than the file name would make the subtraction below
        // wrap round and `substr` throw.
        ASSERT_GE(url.size(), c.file.size());
        EXPECT_EQ(url.substr(url.size() - c.file.size()), c.file);
        EXPECT_EQ(url.rfind("file://", 0), 0u);
    }
    platform::resetDeviceInfoForTesting();
    platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
}

}  // namespace
}  // namespace apptests
