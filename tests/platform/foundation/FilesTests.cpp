#include "platform/foundation/Files.hpp"

#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for the life of the object, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class FilesTest : public ::testing::Test {
protected:
    // Other suites in this process may leave an override behind.
    void SetUp() override { platform::setDataFolder({}); }
    void TearDown() override { platform::setDataFolder({}); }
    testsupport::TempDirectory temp_;
};

TEST_F(FilesTest, DataFolderFollowsEnvironmentRules) {
    struct Case {
        const char* norvalixHome;
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/srv/nx", "/xdg", "/home/u", "/srv/nx"},
        {nullptr, "/xdg", "/home/u", "/xdg/norvalix"},
        {"", "/xdg", "/home/u", "/xdg/norvalix"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/norvalix"},
        {nullptr, "relative/xdg", "/home/u", "/home/u/.local/share/norvalix"},
    };
    for (const auto& c : cases) {
        ScopedEnvironment norvalix("NORVALIX_HOME", c.norvalixHome);
        ScopedEnvironment xdg("XDG_DATA_HOME", c.xdgDataHome);
        ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(platform::dataFolder(), fs::path(c.expected)) << c.expected;
    }
}

TEST_F(FilesTest, SetDataFolderOverridesEnvironmentUntilCleared) {
    ScopedEnvironment norvalix("NORVALIX_HOME", "/srv/nx");
    platform::setDataFolder(temp_.path());
    EXPECT_EQ(platform::dataFolder(), temp_.path());
    platform::setDataFolder({});
    EXPECT_EQ(platform::dataFolder(), fs::path("/srv/nx"));
}

TEST_F(FilesTest, DocumentsFolderIsCreatedInsideDataFolder) {
    platform::setDataFolder(temp_ / "nested" / "data");
    auto documents = platform::documentsFolder();
    EXPECT_EQ(documents, temp_.path() / "nested" / "data" / "Documents");
    EXPECT_TRUE(fs::is_directory(documents));
}

TEST_F(FilesTest, FileSizeOfRegularFilesOnly) {
    auto file = temp_ / "notes.txt";
    { std::ofstream(file) << "twelve bytes"; }
    auto empty = temp_ / "empty";
    { std::ofstream{empty}; }
    EXPECT_EQ(platform::fileSize(file), std::optional<std::uint64_t>(12));
    EXPECT_EQ(platform::fileSize(empty), std::optional<std::uint64_t>(0));
    EXPECT_EQ(platform::fileSize(temp_ / "missing"), std::nullopt);
    EXPECT_EQ(platform::fileSize(temp_.path()), std::nullopt);
}

TEST_F(FilesTest, CreateFolderMakesParentsAndReportsFailure) {
    EXPECT_TRUE(platform::createFolder(temp_ / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_directory(temp_ / "a" / "b" / "c"));
    EXPECT_TRUE(platform::createFolder(temp_ / "a"));  // already there

    auto file = temp_ / "plain-file";
    { std::ofstream(file) << "x"; }
    EXPECT_FALSE(platform::createFolder(file));
    EXPECT_FALSE(platform::createFolder(file / "child"));
    EXPECT_FALSE(platform::createFolder({}));
}

}  // namespace
