// The app program as a person starts it: the real Norvalix binary against the service stand-in
// program on 127.0.0.1, under the test display, saving a picture of its settled window. The
// picture has the idiom's screen size, is not blank, and shows the main screen's ink.
// The road (--road) walks its steps in the window and leaves one picture a step. The program
// loads the library from its bundle's Frameworks folder, where the library's resources are.
#include "platform/graphics/Image.hpp"

#include "support/ChildProcess.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>


#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testsupport::ChildProcess;

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for the stand-in program's port (alone on its first line) and writes a settings file
// that points the app's hosts at it. False when no port came.
bool writeSettingsFor(ChildProcess& standIn, const std::filesystem::path& settings) {
    const std::string first = standIn.readUntil("\n", std::chrono::seconds(20));
    const auto end = first.find('\n');
    if (end == std::string::npos) return false;
    const std::string port = first.substr(0, end);
    std::ofstream(settings) << "{\"apiHost\": \"127.0.0.1:" << port << "\", \"ocrHost\": \"127.0.0.1:" << port
                            << "\", \"httpsProtocol\": false}";
    return true;
}

struct IdiomCase {
    std::string idiom;
    double width;
    double height;
    // The interface language; empty for the machine's (English here).
    std::string language;
};

// Keeps test names and failure messages readable.
void PrintTo(const IdiomCase& c, std::ostream* out) { *out << c.idiom << (c.language.empty() ? "" : " " + c.language); }

class NorvalixWindowTest : public ::testing::TestWithParam<IdiomCase> {};

TEST_P(NorvalixWindowTest, TheSettledWindowShowsTheMainScreen) {
    const IdiomCase& c = GetParam();
    testsupport::TempDirectory folder;
    ChildProcess standIn({NORVALIX_SERVICE_STANDIN_PROGRAM, "--quiet"}, {});
    const auto settings = folder.path() / "settings.json";
    ASSERT_TRUE(writeSettingsFor(standIn, settings)) << "the stand-in printed no port";

    const auto picture = folder.path() / "first.png";
    std::vector<std::string> arguments = {NORVALIX_APP_PROGRAM, "--idiom", c.idiom, "--settings", settings.string(),
                                          "--picture", picture.string(), "--exit-after-picture"};
    if (!c.language.empty()) arguments.insert(arguments.end(), {"--language", c.language});
    ChildProcess app(arguments,
                     {"NORVALIX_HOME=" + (folder.path() / "home").string(),
                      "LSAN_OPTIONS=suppressions=" NORVALIX_LSAN_SUPPRESSIONS_FILE});
    const std::string output = app.readUntil("Picture: ", std::chrono::seconds(60));
    ASSERT_NE(output.find("Picture: " + picture.string()), std::string::npos) << output;
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(30)), 0);

    auto image = platform::Image::fromPNG(readBytes(picture));
    ASSERT_TRUE(image.has_value());
    const int width = image->pixelWidth();
    const int height = image->pixelHeight();
    ASSERT_GT(width, 0);
    // The idiom's screen, at a whole scale.
    const double scale = width / c.width;
    EXPECT_EQ(scale, std::floor(scale));
    EXPECT_EQ(height, static_cast<int>(c.height * scale));

    // Not blank, and the input tab's ink in the app's red below the navigation bar (the selected
    // subject, the examples' Go buttons; the bar is red too: the band below it holds only the
    // screen's own ink).
    // The selected subject tab, red, is the first of the strip below the input field: at the
    // left, or at the right when the interface runs right to left.
    int nonWhite = 0;
    int red = 0;
    double selectedTabX = 0;
    int selectedTabInk = 0;
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            platform::Color p = image->pixel(x, y);
            if (p.red + p.green + p.blue < 2.7) ++nonWhite;
            const bool belowTheBar = y > 100 * scale;
            const bool isRed = p.red > 0.7 && p.green < 0.4 && p.blue < 0.5;
            if (belowTheBar && isRed) ++red;
            if (isRed && y > 105 * scale && y < 150 * scale) {
                selectedTabX += x;
                ++selectedTabInk;
            }
        }
    }
    EXPECT_GT(nonWhite, 100);
    EXPECT_GT(red, 50) << "the input tab's ink is missing";
    ASSERT_GT(selectedTabInk, 10) << "no selected subject tab";
    const bool selectedTabAtTheRight = selectedTabX / selectedTabInk > width / 2.0;
    EXPECT_EQ(selectedTabAtTheRight, c.language == "he");
}

INSTANTIATE_TEST_SUITE_P(Idioms, NorvalixWindowTest,
                         ::testing::Values(IdiomCase{"iphone", 390, 844, ""}, IdiomCase{"ipad", 1024, 1366, ""},
                                           IdiomCase{"iphone", 390, 844, "he"}),
                         [](const ::testing::TestParamInfo<IdiomCase>& param) {
                             return param.param.idiom + (param.param.language.empty() ? "" : "_" + param.param.language);
                         });

TEST(NorvalixProgramTest, LoadsTheLibraryFromTheBundlesFrameworksFolder) {
    // The dynamic loader lists what it resolved and stops before the program runs.
    ChildProcess loader({NORVALIX_APP_PROGRAM}, {"LD_TRACE_LOADED_OBJECTS=1"});
    const std::string listing = loader.readUntil("\x01", std::chrono::seconds(20));
    loader.waitForExit(std::chrono::seconds(20));
    const auto line = listing.find("libNorvalixSharedLibrary.so =>");
    ASSERT_NE(line, std::string::npos) << listing;
    const std::string resolved = listing.substr(line, listing.find('\n', line) - line);
    EXPECT_NE(resolved.find("/Norvalix.app/Frameworks/libNorvalixSharedLibrary.so"), std::string::npos) << resolved;
}

TEST(NorvalixRoadTest, TheRoadLeavesAPictureOfEachStepAndExitsZero) {
    testsupport::TempDirectory folder;
    ChildProcess standIn({NORVALIX_SERVICE_STANDIN_PROGRAM, "--quiet"}, {});
    const auto settings = folder.path() / "settings.json";
    ASSERT_TRUE(writeSettingsFor(standIn, settings)) << "the stand-in printed no port";

    // A folder that does not exist yet: the road makes it.
    const auto pictures = folder.path() / "road" / "pictures";
    // The whole road is what this test checks; leaks are the unit suites' concern (a walk through
    // every screen leaves GLib's and WebKit's one-time allocations, whose stacks are not ours).
    // (The child inherits this process's environment after its own entries, so the setting goes
    // into the environment itself; this process read its options when it started.)
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    // A user of its own, so that everything the app and its libraries write is found below.
    const auto user = folder.path() / "user";
    ChildProcess app({NORVALIX_APP_PROGRAM, "--settings", settings.string(), "--road", pictures.string()},
                     {"NORVALIX_HOME=" + (folder.path() / "home").string(), "HOME=" + user.string(),
                      "XDG_DATA_HOME=" + (user / "data").string(), "XDG_CACHE_HOME=" + (user / "cache").string(),
                      "XDG_CONFIG_HOME=" + (user / "config").string()});
    // The whole road: every screen of the app, each settled against the stand-in. The app lists
    // its pictures when the road ends.
    const int status = app.waitForExit(std::chrono::seconds(840));
    const std::string& output = app.output();
    EXPECT_EQ(status, 0) << output;
    const auto picture = pictures / "01-main-screen.png";
    EXPECT_NE(output.find("Picture: " + picture.string()), std::string::npos) << output;
    auto image = platform::Image::fromPNG(readBytes(picture));
    ASSERT_TRUE(image.has_value());
    EXPECT_GT(image->pixelWidth(), 0);

    // No other user of the machine can read or list anything the walk wrote: the app's data, the
    // road's pictures, the page engine's own stores and caches.
    std::vector<std::string> open;
    for (const auto& top : {folder.path() / "home", folder.path() / "road", user}) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
            if (it->is_symlink()) continue;
            const auto permissions = it->symlink_status().permissions();
            using std::filesystem::perms;
            if ((permissions & (perms::group_all | perms::others_all)) != perms::none) open.push_back(it->path().string());
        }
    }
    EXPECT_TRUE(open.empty()) << testing::PrintToString(open);
}

}  // namespace
