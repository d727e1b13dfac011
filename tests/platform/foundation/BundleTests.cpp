/*
 * Builds bundle folders on disk and checks what Bundle makes of them: the languages they offer,
 * the ones the user's preferences select, string and resource lookup, and the values from
 * Info.json. makeBundle writes strings that name their own language, so a result shows which table
 * answered. Bundle::atPath returns the same object for the same folder, so tests make a new folder
 * whenever they need an untouched bundle. The preferred languages, main bundle path, data folder
 * and user defaults are shared by the process, and a test that changes them has to put them back.
 */
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "support/TempDirectory.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::writeFile;

using platform::Bundle;
using platform::Value;
using Strings = std::vector<std::string>;

// A bundle folder in a fresh temporary folder; each test gets its own path, hence its own Bundle.
class BundleTest : public ::testing::Test {
protected:
    // Lifts the language override, so that the next test doesn't inherit it.
    void TearDown() override { Bundle::setPreferredLanguagesForTesting(std::nullopt); }

    // Creates the next numbered folder with one .lproj folder per language. For "es" the table
    // maps "greeting" to "greeting in es" and "only.es" to "es": the first key exists in every
    // language, the second in just one. An empty list gives a folder without languages.
    std::filesystem::path makeBundle(const Strings& languageFolders) {
        auto folder = temp_ / ("Bundle" + std::to_string(++count_));
        std::filesystem::create_directories(folder);
        for (const auto& language : languageFolders) {
            writeFile(folder / (language + ".lproj") / "Localizable.strings",
                      "\"greeting\" = \"greeting in " + language + "\";\n\"only." + language + "\" = \"" + language +
                          "\";\n");
        }
        return folder;
    }

    testsupport::TempDirectory temp_;
    // Makes folder names differ within a test; the temporary folder is new for each fixture
    // object.
    int count_ = 0;
};

TEST_F(BundleTest, LocalizationsAreTheLanguageFoldersWithBaseAsEnglish) {
    // The expected lists are sorted, whatever the order of the folders. Base stands for "en", so a
    // folder with both Base and en lists English once.
    const struct {
        Strings folders;
        Strings expected;
    } cases[] = {
        {{}, {}},
        {{"Base", "es", "pt-PT", "he"}, {"en", "es", "he", "pt-PT"}},
        {{"Base", "en"}, {"en"}},
        {{"fr"}, {"fr"}},
    };
    for (const auto& testCase : cases) {
        auto folder = makeBundle(testCase.folders);
        // Two decoys that must not count as languages: a plain file with the right suffix and a
        // folder without it.
        writeFile(folder / "notes.lproj", "a file, not a folder");
        writeFile(folder / "Images" / "icon.png", "png");
        EXPECT_EQ(Bundle::atPath(folder).localizations(), testCase.expected);
    }
}

TEST_F(BundleTest, PreferredLocalizationMatchesTheUserLanguages) {
    // An exact match wins, then the language with trailing subtags dropped, then another region of
    // the same language. So pt-BR takes pt when both pt and pt-PT exist, but takes pt-PT when that
    // is the only Portuguese folder. If no language matches, English is used, and without English
    // the first in sorted order: es before he, although he is listed first.
    const struct {
        const char* label;
        Strings languages;
        Strings folders;
        // Only the head of the result is compared; nullopt means that the result must be empty.
        std::optional<std::string> first;
    } cases[] = {
        {"exact", {"es"}, {"Base", "es"}, "es"},
        {"region dropped", {"es-MX"}, {"Base", "es"}, "es"},
        {"same language, other region", {"pt-BR"}, {"Base", "pt-PT"}, "pt-PT"},
        {"exact beats language part", {"pt-PT"}, {"Base", "pt", "pt-PT"}, "pt-PT"},
        {"region dropped before language part", {"pt-BR"}, {"pt", "pt-PT"}, "pt"},
        {"case and underscore ignored", {"EN_us"}, {"Base", "es"}, "en"},
        {"order of preference", {"he", "es"}, {"es", "he"}, "he"},
        {"first unknown, second known", {"fr", "es"}, {"Base", "es"}, "es"},
        {"nothing matches: English", {"fr"}, {"Base", "es"}, "en"},
        {"nothing matches, no English: first present", {"fr"}, {"he", "es"}, "es"},
        {"script subtags", {"zh-Hans-CN"}, {"zh-Hans", "zh-Hant"}, "zh-Hans"},
        {"no languages at all", {}, {"Base", "es"}, "en"},
        {"no localizations", {"es"}, {}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        Bundle::setPreferredLanguagesForTesting(testCase.languages);
        auto preferred = Bundle::atPath(makeBundle(testCase.folders)).preferredLocalizations();
        if (testCase.first) {
            ASSERT_FALSE(preferred.empty());
            EXPECT_EQ(preferred.front(), *testCase.first);
        } else {
            EXPECT_TRUE(preferred.empty());
        }
    }
}

TEST_F(BundleTest, PreferredLocalizationsFollowAChangedOverride) {
    auto& bundle = Bundle::atPath(makeBundle({"Base", "es", "he"}));
    Bundle::setPreferredLanguagesForTesting(Strings{"es"});
    // English follows the match as the fallback. The same object must then answer to the next
    // override, so it can't hold on to a result worked out under the old one.
    EXPECT_EQ(bundle.preferredLocalizations(), (Strings{"es", "en"}));
    Bundle::setPreferredLanguagesForTesting(Strings{"he"});
    EXPECT_EQ(bundle.preferredLocalizations().front(), "he");
}

TEST_F(BundleTest, UserLanguagesComeFromAppleLanguagesThenTheLocale) {
    auto previousFolder = platform::dataFolder();
    const char* previousAll = std::getenv("LC_ALL");
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    std::optional<std::string> savedAll = previousAll ? std::optional<std::string>(previousAll) : std::nullopt;

    platform::setDataFolder(temp_.path());
    // Comes after the switch of the data folder, so that the standard defaults start over with the
    // temporary folder in place.
    platform::UserDefaults::resetStandardForTesting();
    // The number 3 is no language and has to be skipped without spoiling the entry before it.
    platform::UserDefaults::standard().set("AppleLanguages", Value(Value::Array{Value("he"), Value(3)}));
    ::setenv("LC_ALL", "es_ES.UTF-8", 1);
    Bundle::setPreferredLanguagesForTesting(std::nullopt);
    // The stored languages come first, then the locale: es_ES.UTF-8 loses its encoding and its
    // underscore becomes a hyphen, giving es-ES.
    EXPECT_EQ(Bundle::preferredLanguages(), (Strings{"he", "es-ES"}));
    EXPECT_EQ(Bundle::atPath(makeBundle({"Base", "es", "he"})).preferredLocalizations(), (Strings{"he", "es", "en"}));

    // Read once per process: a later change of the stored languages takes effect next launch.
    platform::UserDefaults::standard().set("AppleLanguages", Value(Value::Array{Value("es")}));
    EXPECT_EQ(Bundle::preferredLanguages().front(), "he");

    ::setenv("LC_ALL", "C", 1);
    platform::UserDefaults::standard().remove("AppleLanguages");
    // Clearing the override also discards the languages read earlier, so the next call sees that
    // the stored list is gone. The locale C names no language, which leaves the list empty.
    Bundle::setPreferredLanguagesForTesting(std::nullopt);
    EXPECT_TRUE(Bundle::preferredLanguages().empty());

    // An unset variable and an empty one are different things, so the variable is removed again if
    // it wasn't set before.
    if (savedAll) {
        ::setenv("LC_ALL", savedAll->c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
    platform::UserDefaults::resetStandardForTesting();
    platform::setDataFolder(previousFolder);
}

TEST_F(BundleTest, LocalizedStringLooksUpThePreferredLanguageThenFallsBack) {
    auto folder = makeBundle({"Base", "es"});
    writeFile(folder / "es.lproj" / "Errors.strings", "\"e1\" = \"fallo\";");
    auto& bundle = Bundle::atPath(folder);

    Bundle::setPreferredLanguagesForTesting(Strings{"es-MX"});
    // An empty table name means Localizable, as the next line shows by naming it.
    EXPECT_EQ(bundle.localizedString("greeting", "", ""), "greeting in es");
    EXPECT_EQ(bundle.localizedString("greeting", "", "Localizable"), "greeting in es");
    EXPECT_EQ(bundle.localizedString("e1", "", "Errors"), "fallo");
    // A missing key gives the fallback text, or the key itself if that text is empty. A missing
    // table is treated in the same way.
    EXPECT_EQ(bundle.localizedString("missing", "Fallback", ""), "Fallback");
    EXPECT_EQ(bundle.localizedString("missing", "", ""), "missing");
    EXPECT_EQ(bundle.localizedString("only.Base", "", ""), "only.Base");  // no mixing of languages
    EXPECT_EQ(bundle.localizedString("greeting", "", "NoSuchTable"), "greeting");
    // The file this path leads to exists, yet the lookup returns the key: a table name can't be
    // used to walk to another folder.
    EXPECT_EQ(bundle.localizedString("greeting", "", "../es.lproj/Localizable"), "greeting");

    // A named localisation, whatever is preferred; "en" reads the Base folder.
    EXPECT_EQ(bundle.localizedString("greeting", "", "", "en"), "greeting in Base");
    EXPECT_EQ(bundle.localizedString("greeting", "", "", "es"), "greeting in es");
    // A named language without a folder doesn't fall back to the preferred one; the caller gets
    // its own fallback text.
    EXPECT_EQ(bundle.localizedString("greeting", "v", "", "fr"), "v");
}

TEST_F(BundleTest, LanguageFolderIsABundleOfItsOwnAndCanBeAttached) {
    auto folder = makeBundle({"Base", "es", "he"});
    Bundle::setPreferredLanguagesForTesting(Strings{"en"});
    auto& bundle = Bundle::atPath(folder);
    auto hebrewPath = bundle.pathForResource("he", "lproj");
    ASSERT_TRUE(hebrewPath.has_value());
    // The folder holds its tables directly, so lookups in it need no choice of language: it
    // answers in Hebrew although English is preferred.
    auto& hebrew = Bundle::atPath(*hebrewPath);
    EXPECT_EQ(hebrew.localizedString("greeting", "", ""), "greeting in he");

    EXPECT_EQ(bundle.localizedString("greeting", "", ""), "greeting in Base");
    // The redirection is stored in the object shared for this folder, so it also holds for callers
    // who fetch the bundle anew through atPath.
    bundle.setLanguageBundle(&hebrew);
    EXPECT_EQ(Bundle::atPath(folder).localizedString("greeting", "", ""), "greeting in he");
    EXPECT_EQ(Bundle::atPath(folder).localizedString("missing", "", ""), "missing");
    // An explicitly named language is not redirected.
    EXPECT_EQ(bundle.localizedString("greeting", "", "", "es"), "greeting in es");
    bundle.setLanguageBundle(nullptr);
    EXPECT_EQ(bundle.localizedString("greeting", "", ""), "greeting in Base");
}

TEST_F(BundleTest, MalformedTableServesItsFirstEntriesAndIsReportedOnce) {
    auto folder = makeBundle({});
    writeFile(folder / "Base.lproj" / "Localizable.strings",
              "\"ok\" = \"fine\";\n\"broken\" = \"x\"\n\"after\" = \"y\";");
    Bundle::setPreferredLanguagesForTesting(Strings{"en"});
    auto& bundle = Bundle::atPath(folder);
    // Has to exist before the first lookup, which reads the table and prints the report. The
    // second lookup adds no line, so the failed read is not repeated or at least not reported
    // again.
    platform::ConsoleCapture capture;
    EXPECT_EQ(bundle.localizedString("ok", "", ""), "fine");
    EXPECT_EQ(bundle.localizedString("after", "", ""), "after");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains("Localizable.strings"));
    EXPECT_TRUE(capture.contains("line 3"));
}

TEST_F(BundleTest, PathForResourceStaysInsideTheBundle) {
    auto folder = makeBundle({"Base", "es"});
    writeFile(folder / "pages" / "index.html", "<html>");
    writeFile(folder / "pages" / "deep" / "a.js", "js");
    writeFile(folder / "es.lproj" / "pages" / "local.html", "es");
    writeFile(folder / "README", "r");
    writeFile(temp_ / "outside.txt", "secret");
    // The link leads back to the folder around the bundle, so link/outside.txt exists on disk but
    // lies outside. Checking the text of the path alone would let it through.
    std::filesystem::create_directory_symlink(temp_.path(), folder / "link");
    Bundle::setPreferredLanguagesForTesting(Strings{"es"});
    auto& bundle = Bundle::atPath(folder);

    // The type may carry its dot or not. Slashes are accepted in the subfolder only: the name
    // "pages/index" fails although the file exists. A ".." is refused even where it leads back
    // inside, as in "pages/../pages", and so are absolute subfolders and empty names. The page
    // local.html is found through es.lproj, as Spanish is preferred.
    const struct {
        const char* name;
        const char* type;
        const char* subfolder;
        std::optional<std::string> expected;  // relative to the bundle
    } cases[] = {
        {"Base", "lproj", "", "Base.lproj"},
        {"index", "html", "pages", "pages/index.html"},
        {"index", ".html", "pages", "pages/index.html"},
        {"a", "js", "pages/deep", "pages/deep/a.js"},
        {"local", "html", "pages", "es.lproj/pages/local.html"},
        {"README", "", "", "README"},
        {"missing", "html", "pages", std::nullopt},
        {"../outside", "txt", "", std::nullopt},
        {"pages/index", "html", "", std::nullopt},
        {"..", "", "", std::nullopt},
        {"index", "html", "../pages", std::nullopt},
        {"index", "html", "pages/../pages", std::nullopt},
        {"passwd", "", "/etc", std::nullopt},
        {"outside", "txt", "link", std::nullopt},
        {"index", "/html", "pages", std::nullopt},
        {"", "html", "pages", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.name) + "." + testCase.type + " in '" + testCase.subfolder + "'");
        auto found = bundle.pathForResource(testCase.name, testCase.type, testCase.subfolder);
        if (testCase.expected) {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, (bundle.bundlePath() / *testCase.expected).lexically_normal());
        } else {
            // The message is evaluated only when the check fails, and then found does hold a
            // value.
            EXPECT_FALSE(found.has_value()) << *found;
        }
    }
}

TEST_F(BundleTest, OneObjectPerFolderAndAnOverridableMainBundle) {
    auto folder = makeBundle({"Base"});
    auto& bundle = Bundle::atPath(folder);
    // Different spellings of one folder must yield one object: a trailing slash, a detour through
    // a folder that doesn't exist, and a "." in the middle.
    EXPECT_EQ(&Bundle::atPath(folder.string() + "/"), &bundle);
    EXPECT_EQ(&Bundle::atPath(folder / "nothing" / ".."), &bundle);
    EXPECT_EQ(&Bundle::atPath(folder.parent_path() / "." / folder.filename()), &bundle);
    EXPECT_NE(&Bundle::atPath(makeBundle({})), &bundle);

    // On Linux this link points to the running program. The main bundle is expected in its folder
    // or in Resources beside it.
    auto executableFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    Bundle::setMainBundlePathForTesting(std::nullopt);
    // Kept as a copy, to show at the end that lifting the override restores the original folder.
    auto defaultMain = Bundle::main().bundlePath();
    EXPECT_TRUE(defaultMain == executableFolder || defaultMain == executableFolder / "Resources") << defaultMain;

    Bundle::setMainBundlePathForTesting(folder);
    EXPECT_EQ(&Bundle::main(), &bundle);
    Bundle::setMainBundlePathForTesting(std::nullopt);
    EXPECT_EQ(Bundle::main().bundlePath(), defaultMain);
}

TEST_F(BundleTest, InfoValuesComeFromInfoJson) {
    auto folder = makeBundle({});
    writeFile(folder / "Info.json",
              R"({"CFBundleShortVersionString": "8.3.1", "CFBundleVersion": "1042", "Build": 7, "Flags": [true]})");
    auto& bundle = Bundle::atPath(folder);
    EXPECT_EQ(bundle.shortVersionString(), "8.3.1");
    EXPECT_EQ(bundle.bundleVersion(), "1042");
    ASSERT_TRUE(bundle.infoValue("Build").has_value());
    // Values keep their JSON types: Build is read as an integer, where the version above is a
    // string.
    EXPECT_EQ(bundle.infoValue("Build")->asInteger(), 7);
    EXPECT_TRUE(*bundle.infoValue("Flags") == Value(Value::Array{Value(true)}));
    EXPECT_FALSE(bundle.infoValue("Missing"));

    auto broken = makeBundle({});
    // Cut off after the colon, so it can't be parsed. Both lookups below come back empty, and
    // together they print only one line.
    writeFile(broken / "Info.json", R"({"CFBundleVersion": )");
    platform::ConsoleCapture capture;
    EXPECT_FALSE(Bundle::atPath(broken).bundleVersion());
    EXPECT_FALSE(Bundle::atPath(broken).shortVersionString());
    EXPECT_EQ(capture.lines().size(), 1u);

    EXPECT_FALSE(Bundle::atPath(makeBundle({})).bundleVersion());  // no Info.json: silent
    EXPECT_EQ(capture.lines().size(), 1u);
}

}  // namespace
