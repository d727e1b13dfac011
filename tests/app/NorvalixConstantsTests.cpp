// The constants object and its one settings source: the build's values, a settings file laid
// over them, and files that are refused without changing anything.
#include "Classes/NorvalixConstants.hpp"

#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace apptests {
namespace {

using norvalix::NorvalixConstants;

// The settings are shared by all instances, so a file used in one test would still hold in the
// next one. The destructor puts the build's values back after each test, failed or not, and the
// tests write their files into a folder that the fixture object owns.
class NorvalixConstantsTest : public ::testing::Test {
protected:
    ~NorvalixConstantsTest() override { NorvalixConstants::resetSettings(); }
    std::filesystem::path write(const std::string& name, const std::string& text) {
        auto path = folder.path() / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before anyone gets its path.
        std::ofstream(path) << text;
        return path;
    }
    testsupport::TempDirectory folder;
};

// The hosts this build sets (it gives none of its own, so the library's defaults).
constexpr const char* builtAPIHost = "api.norvalix.com";
constexpr const char* builtOCRHost = "ocr.norvalix.com";

TEST_F(NorvalixConstantsTest, TheBuildsSettingsHoldUntilAFileIsUsed) {
    NorvalixConstants constants;
    EXPECT_FALSE(constants.debugMode());
    EXPECT_FALSE(constants.snapshotMode());
    EXPECT_TRUE(constants.httpsProtocol());
    EXPECT_EQ(constants.apiHost(), builtAPIHost);
    EXPECT_EQ(constants.ocrHost(), builtOCRHost);
    EXPECT_EQ(NorvalixConstants::buildSettings()["apiHost"], builtAPIHost);
    EXPECT_EQ(NorvalixConstants::buildSettings()["ocrHost"], builtOCRHost);

    // std::nullopt means the file was taken; a refused file gives a value instead. The instance
    // made before the file was used is read again below.
    ASSERT_EQ(NorvalixConstants::useSettingsFile(write("settings.json", R"({"apiHost": "127.0.0.1:4567", "debugMode": true})")),
              std::nullopt);
    EXPECT_EQ(constants.apiHost(), "127.0.0.1:4567");
    EXPECT_TRUE(constants.debugMode());
    NorvalixConstants::resetSettings();
    EXPECT_EQ(constants.apiHost(), builtAPIHost) << "a reset brings the build's settings back";
    EXPECT_FALSE(constants.debugMode());
}

TEST_F(NorvalixConstantsTest, AFileIsLaidOverTheBuildsSettingsAndSeenByEveryNewInstance) {
    NorvalixConstants before;
    // ocrHost is left out on purpose: a key the file does not name must keep the build's value.
    auto file = write("settings.json", R"({"apiHost": "127.0.0.1:4567", "httpsProtocol": false})");
    ASSERT_EQ(NorvalixConstants::useSettingsFile(file), std::nullopt);
    NorvalixConstants after;
    EXPECT_EQ(after.apiHost(), "127.0.0.1:4567");
    EXPECT_FALSE(after.httpsProtocol());
    EXPECT_EQ(before.apiHost(), "127.0.0.1:4567") << "no instance keeps state of its own";
    EXPECT_EQ(after.ocrHost(), NorvalixConstants::buildSettings()["ocrHost"].get<std::string>());

    // A second file starts again from the build's settings.
    ASSERT_EQ(NorvalixConstants::useSettingsFile(write("other.json", R"({"ocrHost": "127.0.0.1:9"})")), std::nullopt);
    EXPECT_EQ(after.apiHost(), NorvalixConstants::buildSettings()["apiHost"].get<std::string>());
    EXPECT_TRUE(after.httpsProtocol());
    EXPECT_EQ(after.ocrHost(), "127.0.0.1:9");
}

TEST_F(NorvalixConstantsTest, RefusedSettingsChangeNothing) {
    // A value unlike the build's is laid down first, so a refusal that fell back to the build's
    // settings would show as well.
    ASSERT_EQ(NorvalixConstants::useSettings({{"apiHost", "127.0.0.1:1"}}), std::nullopt);
    // In order: no object at the top, two values of the wrong type, a host with a path, a host
    // with a scheme, an empty host, an unknown key beside a good one, and JSON that breaks off
    // after the colon.
    const std::vector<std::string> refused = {
        R"([1, 2])",
        R"({"apiHost": 5})",
        R"({"httpsProtocol": "no"})",
        R"({"apiHost": "evil.example/path?x=1"})",
        R"({"apiHost": "https://127.0.0.1:1"})",
        R"({"ocrHost": ""})",
        R"({"apiHost": "127.0.0.1:1", "extraKey": true})",
        R"({"apiHost": )",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_NE(NorvalixConstants::useSettingsFile(write("bad.json", text)), std::nullopt);
        EXPECT_EQ(NorvalixConstants().apiHost(), "127.0.0.1:1");
    }
    // A file that cannot be found is reported through the return value too, like bad content.
    EXPECT_NE(NorvalixConstants::useSettingsFile(folder.path() / "missing.json"), std::nullopt);
}

}  // namespace
}  // namespace apptests
