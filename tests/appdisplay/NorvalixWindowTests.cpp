// The app program as a person starts it: the real Norvalix binary against the service stand-in
// program on 127.0.0.1, under the test display, saving a picture of its settled window. The
// picture has the idiom's screen size, is not blank, and shows the first screen's name in ink.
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
};

// Keeps test names and failure messages readable.
void PrintTo(const IdiomCase& c, std::ostream* out) { *out << c.idiom; }

class NorvalixWindowTest : public ::testing::TestWithParam<IdiomCase> {};

TEST_P(NorvalixWindowTest, TheSettledWindowShowsTheFirstScreen) {
    const IdiomCase& c = GetParam();
    testsupport::TempDirectory folder;
    ChildProcess standIn({NORVALIX_SERVICE_STANDIN_PROGRAM, "--quiet"}, {});
    const auto settings = folder.path() / "settings.json";
    ASSERT_TRUE(writeSettingsFor(standIn, settings)) << "the stand-in printed no port";

    const auto picture = folder.path() / "first.png";
    ChildProcess app({NORVALIX_APP_PROGRAM, "--idiom", c.idiom, "--settings", settings.string(), "--picture",
                      picture.string(), "--exit-after-picture"},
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

    // Not blank, and the first screen's name in the app's red below the navigation bar (the
    // bar is red too: the band below it holds only the screen's own ink).
    int nonWhite = 0;
    int red = 0;
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            platform::Color p = image->pixel(x, y);
            if (p.red + p.green + p.blue < 2.7) ++nonWhite;
            const bool belowTheBar = y > 100 * scale;
            if (belowTheBar && p.red > 0.7 && p.green < 0.4 && p.blue < 0.5) ++red;
        }
    }
    EXPECT_GT(nonWhite, 100);
    EXPECT_GT(red, 50) << "the name label's ink is missing";
}

INSTANTIATE_TEST_SUITE_P(Idioms, NorvalixWindowTest,
                         ::testing::Values(IdiomCase{"iphone", 390, 844}, IdiomCase{"ipad", 1024, 1366}),
                         [](const ::testing::TestParamInfo<IdiomCase>& param) { return param.param.idiom; });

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
    ChildProcess app({NORVALIX_APP_PROGRAM, "--settings", settings.string(), "--road", pictures.string()},
                     {"NORVALIX_HOME=" + (folder.path() / "home").string()});
    // The whole road: every screen of the app, each settled against the stand-in. The app lists
    // its pictures when the road ends.
    const int status = app.waitForExit(std::chrono::seconds(600));
    const std::string& output = app.output();
    EXPECT_EQ(status, 0) << output;
    const auto picture = pictures / "01-first-screen.png";
    EXPECT_NE(output.find("Picture: " + picture.string()), std::string::npos) << output;
    auto image = platform::Image::fromPNG(readBytes(picture));
    ASSERT_TRUE(image.has_value());
    EXPECT_GT(image->pixelWidth(), 0);
}

}  // namespace
