/*
 * Exercises the run-time language switch and the text and image lookups that depend on it. A
 * switch attaches a language folder to the main bundle and to the library's bundle, each only if
 * it has that language, and stores the code under "AppleLanguages"; later lookups then read from
 * the attached folder. The first tests check the library's resource bundle on disk. The others run
 * in a fixture that gives each test its own data folder and main bundle. Because the switch, the
 * bundle paths and the defaults are process-wide, the fixture resets them before and after every
 * test.
 */
#include "Classes/Utils/Language.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/StringsTable.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Screen.hpp"
#include "support/TempDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using norvalix::LocalizationMacro;
using norvalix::NorvalixUIBundle;

// The keys that the library's code looks up; each needs a text in every language.
const char* const libraryKeys[] = {
    "COMMON_OK",
    "COMMON_CANCEL",
    "COMMON_ERROR",
    "COMMON_ALERT",
    "OCR_NETWORK_SERVER_FAILURE",
    "USER_WAS_LOGGED_OUT",
    "LOGIN_BUTTON",
    "EXCEEDED_CACHED_NOTES",
    "CACHE_NOT_YET_RETRIEVED",
    "NULL_STEPS_RESPONSE",
    "NO_INTERNET_CONNECTION_OFFLINE",
};

// English is kept in Base.lproj, although the bundle lists that localization as "en". The tables
// are loaded straight from disk, so the folder names are needed here.
const char* const languageFolders[] = {"Base.lproj", "es.lproj", "pt-PT.lproj", "he.lproj"};

// Counts lines that hold the text anywhere, each line once. A beginning such as "LANG: Changing
// language to " therefore counts switches to any language.
long countLines(const std::vector<std::string>& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(LibraryResourceBundleTest, IsOneObjectNextToTheLibraryWithTheFourLanguages) {
    platform::Bundle& bundle = NorvalixUIBundle();
    EXPECT_EQ(&bundle, &NorvalixUIBundle());
    EXPECT_EQ(bundle.bundlePath().filename(), "NorvalixSharedLibrary.bundle");
    // Found through the loaded library's own folder, not a path compiled in.
    EXPECT_TRUE(std::filesystem::exists(bundle.bundlePath().parent_path() / "libNorvalixSharedLibrary.so"))
        << bundle.bundlePath();
    // The order is part of the check: the codes come back sorted, with the Base folder reported as
    // "en".
    EXPECT_THAT(bundle.localizations(), ElementsAre("en", "es", "he", "pt-PT"));
}

TEST(LibraryResourceBundleTest, EveryLanguageHasATextForEveryKeyOfEnglish) {
    const auto root = NorvalixUIBundle().bundlePath();
    const auto english = platform::StringsTable::load(root / "Base.lproj" / "Localizable.strings");
    ASSERT_TRUE(english.ok()) << english.error();
    // Checking the library's keys against English is enough, because the loop below requires every
    // English key in each language.
    for (const char* key : libraryKeys) EXPECT_TRUE(english.lookup(key)) << key;

    for (const char* folder : languageFolders) {
        SCOPED_TRACE(folder);
        const auto table = platform::StringsTable::load(root / folder / "Localizable.strings");
        ASSERT_TRUE(table.ok()) << table.error();
        for (const auto& [key, text] : english.entries()) {
            auto translated = table.lookup(key);
            // Fatal, because the next line dereferences the result.
            ASSERT_TRUE(translated) << key;
            EXPECT_FALSE(translated->empty()) << key;
        }
        // Every English key was found above, so equal sizes also rule out a key that only the
        // translation has.
        EXPECT_EQ(table.entries().size(), english.entries().size());
    }
}

// Each test gets its own data folder (for "AppleLanguages") and its own main bundle with an
// English and a Spanish folder but no Hebrew one; the user's languages are fixed to English.
class LanguageSwitchTest : public ::testing::Test {
protected:
    // The data folder is set before the standard defaults are reset, so that their next use starts
    // from this test's empty folder and not from what an earlier test stored. The tables are
    // written before the main bundle is pointed at them.
    void SetUp() override {
        platform::setDataFolder(dataFolder_.path());
        platform::UserDefaults::resetStandardForTesting();
        writeTable("Base.lproj", "\"GREETING\" = \"Hello from the app\";\n");
        writeTable("es.lproj", "\"GREETING\" = \"Hola desde la app\";\n");
        platform::Bundle::setMainBundlePathForTesting(mainFolder_.path());
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        norvalix::resetLanguageSwitchForTesting();
    }
    // Runs before the fixture's members are destroyed, so the temporary folders still exist while
    // the process-wide settings let go of them. The switch is undone first, while the main bundle
    // is still the test's own.
    void TearDown() override {
        norvalix::resetLanguageSwitchForTesting();
        platform::Bundle::setMainBundlePathForTesting(std::nullopt);
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
        platform::UserDefaults::resetStandardForTesting();
        platform::setDataFolder({});
    }

    void writeTable(const std::string& folder, const std::string& contents) {
        std::filesystem::create_directories(mainFolder_ / folder);
        // The temporary stream closes at the end of the statement, so the table is complete on
        // disk before a bundle reads it.
        std::ofstream(mainFolder_ / folder / "Localizable.strings") << contents;
    }

    // The two helpers watch the two bundles separately, since a switch may reach one and not the
    // other. GREETING is a text of the test's main bundle, COMMON_CANCEL one of the library's.
    static std::string mainText() { return norvalix::Localize("GREETING", platform::Bundle::main(), ""); }
    static std::string libraryText() { return norvalix::Localize("COMMON_CANCEL", NorvalixUIBundle(), ""); }

    // "AppleLanguages" as a new process would read it from the file.
    std::optional<platform::Value::Array> storedLanguages() const {
        // A new object on the same file knows nothing of the standard defaults' memory, so this
        // finds the code only if the switch has already written it to disk.
        return platform::UserDefaults(dataFolder_ / "UserDefaults.json").array("AppleLanguages");
    }

    std::filesystem::path libraryFolder(const std::string& name) const {
        return NorvalixUIBundle().bundlePath() / name;
    }

    testsupport::TempDirectory dataFolder_;
    testsupport::TempDirectory mainFolder_;
    platform::ConsoleCapture quiet_;  // the switch's lines stay out of the test output
};

TEST_F(LanguageSwitchTest, BeforeAnySwitchTextsComeFromThePreferredLanguage) {
    EXPECT_EQ(mainText(), "Hello from the app");
    EXPECT_EQ(libraryText(), "Cancel");
    EXPECT_EQ(LocalizationMacro::Localize("COMMON_CANCEL"), "Cancel");
}

TEST_F(LanguageSwitchTest, MissingKeyGivesTheKey) {
    EXPECT_EQ(norvalix::Localize("NO_SUCH_KEY", NorvalixUIBundle(), "a comment"), "NO_SUCH_KEY");
    EXPECT_EQ(LocalizationMacro::Localize("NO_SUCH_KEY"), "NO_SUCH_KEY");
    // Hebrew gets attached to the library's bundle but not to the main one, so the checks below
    // cover a missing key both with and without an attached language.
    norvalix::setLanguageCode("he");
    EXPECT_EQ(norvalix::Localize("NO_SUCH_KEY", NorvalixUIBundle(), ""), "NO_SUCH_KEY");
    EXPECT_EQ(norvalix::Localize("NO_SUCH_KEY", platform::Bundle::main(), ""), "NO_SUCH_KEY");
}

TEST_F(LanguageSwitchTest, LocalizedIsTheLibrarysTextInTheCurrentLanguage) {
    const std::string key = "COMMON_CANCEL";
    // A view into a longer text: only its own characters are the key.
    const std::string_view inLonger = std::string_view("COMMON_CANCEL_AND_MORE").substr(0, key.size());
    EXPECT_EQ(norvalix::localized("COMMON_CANCEL"), "Cancel");
    EXPECT_EQ(norvalix::localized(key), "Cancel");
    EXPECT_EQ(norvalix::localized(inLonger), "Cancel");
    EXPECT_EQ(norvalix::localized("NO_SUCH_KEY"), "NO_SUCH_KEY");
    EXPECT_EQ(norvalix::localized(""), "");
    // The app's own texts are not the library's.
    EXPECT_EQ(norvalix::localized("GREETING"), "GREETING");

    norvalix::setLanguageCode("es");
    EXPECT_EQ(norvalix::localized(inLonger), "Cancelar");
    EXPECT_EQ(norvalix::localized(key), norvalix::Localize(key, NorvalixUIBundle(), ""));
}

TEST_F(LanguageSwitchTest, BundleImageIsTheNamedImageAtTheScreensScale) {
    const double screenScale = platform::Screen::main().scale();
    // The screen's scale is shared by the whole process. A destructor puts it back even when a
    // failed ASSERT leaves the test early.
    struct Restore {
        double scale;
        ~Restore() { platform::Screen::main().setScale(scale); }
    } restore{screenScale};

    // The library's bundle unless another is given; the file of the screen's scale.
    for (double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        platform::Screen::main().setScale(scale);
        auto logo = norvalix::bundleImage("logo.png");
        ASSERT_NE(logo, nullptr);
        EXPECT_DOUBLE_EQ(logo->scale(), scale);
        EXPECT_EQ(*logo, *platform::Image::named("logo.png", NorvalixUIBundle(), scale));
    }

    // At scale 2 only a plain dot.png exists, so the lookup must fall back to that file and report
    // scale 1.
    platform::Screen::main().setScale(2);
    auto red = platform::Image::withColor(platform::Color::rgba(1, 0, 0, 1), platform::Size{3, 2}, 1);
    ASSERT_TRUE(red);
    auto png = red->pngData();
    ASSERT_TRUE(png);
    std::ofstream(mainFolder_ / "dot.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // The view covers just the seven characters of "dot.png" and no terminator follows them, so
    // the name must be taken by its length.
    auto dot = norvalix::bundleImage(std::string_view("dot.png, not this").substr(0, 7), platform::Bundle::main());
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->pixelWidth(), 3);
    EXPECT_DOUBLE_EQ(dot->scale(), 1);  // the only file there is
    EXPECT_EQ(norvalix::bundleImage("dot.png"), nullptr);  // not in the library's bundle

    for (const char* name : {"no_such_image.png", "", ".png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(norvalix::bundleImage(name), nullptr);
    }
}

TEST_F(LanguageSwitchTest, SwitchToEnglishAttachesTheBaseFolders) {
    // With English preferred, as SetUp leaves it, the texts would be English even without a
    // switch. Starting from Spanish makes the change visible.
    platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"es"});
    ASSERT_EQ(libraryText(), "Cancelar");
    ASSERT_EQ(mainText(), "Hola desde la app");

    platform::ConsoleCapture console;
    norvalix::setLanguageCode("en");

    // The whole sequence is fixed: the one-time step, the announcement, then the main bundle
    // before the library's.
    EXPECT_THAT(console.lines(),
                ElementsAre("LANG: setting 'once'", "LANG: Changing language to en",
                            "LANG: Setting bundle path to " + (mainFolder_ / "Base.lproj").string(),
                            "LANG: Setting bundle path to " + libraryFolder("Base.lproj").string()));
    EXPECT_EQ(mainText(), "Hello from the app");
    EXPECT_EQ(libraryText(), "Cancel");
    ASSERT_NE(NorvalixUIBundle().languageBundle(), nullptr);
    // The code "en" has no folder of that name, so the switch has to map it to Base.lproj.
    EXPECT_EQ(NorvalixUIBundle().languageBundle()->bundlePath().filename(), "Base.lproj");
    EXPECT_EQ(storedLanguages(), platform::Value::Array{"en"});
}

TEST_F(LanguageSwitchTest, SwitchingTwiceRunsTheOneTimeStepOnceAndReplacesTheLanguage) {
    platform::ConsoleCapture console;
    norvalix::setLanguageCode("es");
    EXPECT_EQ(mainText(), "Hola desde la app");
    EXPECT_EQ(libraryText(), "Cancelar");

    norvalix::setLanguageCode("pt-PT");
    EXPECT_EQ(libraryText(), "Cancelar");  // the same word in both languages
    // COMMON_CANCEL reads the same in Spanish and Portuguese, so a second key is needed to show
    // that the language was replaced.
    EXPECT_EQ(LocalizationMacro::Localize("COMMON_ERROR"), "Erro");
    norvalix::setLanguageCode("en");

    EXPECT_EQ(countLines(console.lines(), "LANG: setting 'once'"), 1);
    EXPECT_EQ(countLines(console.lines(), "LANG: Changing language to "), 3);
    EXPECT_EQ(mainText(), "Hello from the app");
    EXPECT_EQ(libraryText(), "Cancel");
    // The array holds the latest code alone: each of the three switches replaces the stored value
    // and does not add to it.
    EXPECT_EQ(storedLanguages(), platform::Value::Array{"en"});
}

TEST_F(LanguageSwitchTest, CodeOnlyTheLibraryHasLeavesTheMainBundlesLanguage) {
    struct Case {
        const char* name;
        const char* earlier;  // a switch before the one under test, or none
        const char* expectedMainText;
    };
    // The first row shows that an unknown code leaves an earlier switch in force and does not drop
    // the main bundle back to the preferred language.
    const Case cases[] = {
        {"after a switch to Spanish", "es", "Hola desde la app"},
        {"without an earlier switch", nullptr, "Hello from the app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows share one fixture. Without this reset the second would start with Spanish
        // still attached and read "Hola desde la app".
        norvalix::resetLanguageSwitchForTesting();
        if (c.earlier != nullptr) norvalix::setLanguageCode(c.earlier);
        // Kept to compare by identity later: the attached bundle must be the same object, not just
        // one with the same texts.
        const platform::Bundle* mainBefore = platform::Bundle::main().languageBundle();

        // Opened after the earlier switch, so that only the lines of the switch to Hebrew are
        // counted.
        platform::ConsoleCapture console;
        norvalix::setLanguageCode("he");

        EXPECT_EQ(countLines(console.lines(), "LANG: Could not find bundle path for "), 1);
        EXPECT_TRUE(console.contains("LANG: Could not find bundle path for he.lproj"));
        EXPECT_TRUE(console.contains("LANG: Setting bundle path to " + libraryFolder("he.lproj").string()));
        EXPECT_EQ(platform::Bundle::main().languageBundle(), mainBefore);
        EXPECT_EQ(mainText(), c.expectedMainText);
        EXPECT_EQ(libraryText(), "ביטול");
        EXPECT_EQ(storedLanguages(), platform::Value::Array{"he"});
    }
}

TEST_F(LanguageSwitchTest, CodeNoBundleHasChangesNoTextButIsStored) {
    norvalix::setLanguageCode("es");
    // A code is a name and not a path. With ".lproj" added, "es/../he" would normalise to
    // "he.lproj", a folder the library does have, yet it must be reported as not found.
    for (const std::string& code : std::vector<std::string>{"fr", "../es", "es/../he", ""}) {
        SCOPED_TRACE(code);
        platform::ConsoleCapture console;
        norvalix::setLanguageCode(code);
        // Two lines, one for the main bundle and one for the library's.
        EXPECT_EQ(countLines(console.lines(), "LANG: Could not find bundle path for " + code + ".lproj"), 2);
        EXPECT_EQ(countLines(console.lines(), "LANG: Setting bundle path"), 0);
        EXPECT_EQ(mainText(), "Hola desde la app");
        EXPECT_EQ(libraryText(), "Cancelar");
        EXPECT_EQ(storedLanguages(), platform::Value::Array{code});
    }
}

TEST_F(LanguageSwitchTest, BundleObjectsObtainedLaterForTheSamePathSeeTheSwitch) {
    norvalix::setLanguageCode("es");
    EXPECT_EQ(norvalix::Localize("GREETING", platform::Bundle::atPath(mainFolder_.path()), ""), "Hola desde la app");
    EXPECT_EQ(norvalix::Localize("COMMON_OK", platform::Bundle::atPath(NorvalixUIBundle().bundlePath()), ""),
              "Aceptar");
    EXPECT_EQ(LocalizationMacro::Localize("COMMON_OK"), "Aceptar");
}

TEST_F(LanguageSwitchTest, CurrentLanguageIdentifierChangesOnlyAtTheNextLaunch) {
    norvalix::setLanguageCode("es");
    // The identifier follows the main bundle's preferred localization, which SetUp fixed to
    // English. The switch only redirects text lookups and stores the code, so this stays "en"
    // while texts are already Spanish.
    EXPECT_EQ(norvalix::Language::currentLanguageIdentifier(), "en");
}

TEST_F(LanguageSwitchTest, ConcurrentFirstSwitchesRunTheOneTimeStepOnce) {
    constexpr int threadCount = 4;
    platform::ConsoleCapture console;
    // Holds every thread until all four have arrived, so that they race for the first switch and
    // do not run one after another.
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            norvalix::setLanguageCode("es");
        });
    }
    // The threads use the latch by reference and write to the captured console, so they must all
    // end before the lines are read.
    for (auto& thread : threads) thread.join();

    const auto lines = console.lines();
    EXPECT_EQ(countLines(lines, "LANG: setting 'once'"), 1);
    ASSERT_FALSE(lines.empty());
    // The one-time line must also come first: no thread may announce its change of language before
    // that step has run.
    EXPECT_EQ(lines.front(), "LANG: setting 'once'");
    // Losing the race skips only the one-time step; each thread still carries out its own switch.
    EXPECT_EQ(countLines(lines, "LANG: Changing language to es"), threadCount);
    EXPECT_EQ(libraryText(), "Cancelar");
}

}  // namespace
