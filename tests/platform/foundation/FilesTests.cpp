/*
 * Checks where the program keeps its data and with which permissions folders and files are made.
 * The data folder comes from an override set with setDataFolder or, without one, from environment
 * variables, and the documents folder is created below it. Both the override and the environment
 * belong to the whole process, so the fixture clears the override around each test and small
 * scoped objects put variables and the umask back. Permission tests set the umask or mode first,
 * call the function, then read the mode bits from disk.
 */
#include "platform/foundation/Files.hpp"

#include "support/TempDirectory.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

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
        // The old value is copied into a string because the pointer from getenv may stop being
        // valid once setenv changes the variable.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        // A variable that was unset before is removed again, not set to an empty string, so the
        // two states stay apart.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

using testsupport::modeOf;

// The usual umask, so that a folder or file made with the default mode would be open to others.
class ScopedUmask {
public:
    // umask returns the mask it replaces, which is the only value needed to undo the change.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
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
    // The first variable is used as it stands, while the XDG folder gets a subfolder added. An
    // empty value counts as unset, and a relative XDG path is ignored in favour of the home
    // folder.
    const Case cases[] = {
        {"/srv/nx", "/xdg", "/home/u", "/srv/nx"},
        {nullptr, "/xdg", "/home/u", "/xdg/norvalix"},
        {"", "/xdg", "/home/u", "/xdg/norvalix"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/norvalix"},
        {nullptr, "relative/xdg", "/home/u", "/home/u/.local/share/norvalix"},
    };
    for (const auto& c : cases) {
        // These three live for one pass of the loop, so each case starts from the surrounding
        // environment.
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

TEST_F(FilesTest, TheDataAndDocumentsFoldersAreMadePrivate) {
    // With mask 022 a folder made with the usual 0777 would end up as 0755, so 0700 shows that the
    // code asks for it. The parent folder made on the way is held to the same mode.
    ScopedUmask umask(022);
    platform::setDataFolder(temp_ / "made" / "data");
    auto documents = platform::documentsFolder();
    EXPECT_EQ(modeOf(temp_ / "made"), 0700u);
    EXPECT_EQ(modeOf(temp_ / "made" / "data"), 0700u);
    EXPECT_EQ(modeOf(documents), 0700u);
}

// Existing folders only ever lose bits: a folder that its owner made tighter stays so. Root may
// write into a read-only folder, so the bits themselves are what is checked.
TEST_F(FilesTest, ExistingDataFoldersOnlyEverLosePermissionBits) {
    // Each result is the old mode with the group and other bits removed: 0555 & 0700 is 0500.
    // Nothing is added, so the missing write bit stays missing.
    const struct {
        unsigned before;
        unsigned after;
    } cases[] = {{0777, 0700}, {0755, 0700}, {0750, 0700}, {0700, 0700}, {0555, 0500}, {0500, 0500}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.before);
        auto data = temp_ / ("data-" + std::to_string(testCase.before));
        // Both folders exist before any mode changes, since an ordinary user can't create
        // Documents inside a folder set to 0555 or 0500.
        fs::create_directories(data / "Documents");
        ASSERT_EQ(::chmod((data / "Documents").c_str(), testCase.before), 0);
        ASSERT_EQ(::chmod(data.c_str(), testCase.before), 0);
        platform::setDataFolder(data);
        platform::documentsFolder();
        EXPECT_EQ(modeOf(data), testCase.after);
        EXPECT_EQ(modeOf(data / "Documents"), testCase.after);
        ::chmod(data.c_str(), 0700);  // so that the temp folder can be removed
    }
}

TEST_F(FilesTest, PrivateFilesAreWrittenAs0600OrTheirOwnersTighterMode) {
    // Nothing is masked here, so a file made with the common default would be 0666; the 0600 has
    // to come from the function.
    ScopedUmask umask(0);
    auto made = temp_ / "made.png";
    ASSERT_TRUE(platform::writePrivateFile(made, "bytes"));
    EXPECT_EQ(modeOf(made), 0600u);
    for (unsigned before : {0666u, 0644u, 0400u, 0200u}) {
        SCOPED_TRACE(before);
        auto file = temp_ / ("existing-" + std::to_string(before));
        { std::ofstream(file) << "old content"; }
        ASSERT_EQ(::chmod(file.c_str(), before), 0);
        ASSERT_TRUE(platform::writePrivateFile(file, "new"));
        // 0644 becomes 0600, while 0400 and 0200 stay as they are. The write has to succeed even
        // for 0400, where the owner has no write permission.
        EXPECT_EQ(modeOf(file), before & 0600);
        // Three bytes are the length of the new text, so nothing of the longer old content is
        // left.
        EXPECT_EQ(platform::fileSize(file), std::optional<std::uint64_t>(3));
    }
    // A link is not followed: the file it points at is not replaced.
    auto target = temp_ / "elsewhere";
    { std::ofstream(target) << "keep"; }
    fs::create_symlink(target, temp_ / "link.png");
    EXPECT_FALSE(platform::writePrivateFile(temp_ / "link.png", "x"));
    // Four bytes are the length of the word written to the target, so the refused write did not
    // empty it either.
    EXPECT_EQ(platform::fileSize(target), std::optional<std::uint64_t>(4));
}

TEST_F(FilesTest, FileSizeOfRegularFilesOnly) {
    // Each stream below is a temporary that closes at the end of its statement, so the bytes are
    // in the file before its size is read.
    auto file = temp_ / "notes.txt";
    { std::ofstream(file) << "twelve bytes"; }
    auto empty = temp_ / "empty";
    { std::ofstream{empty}; }
    EXPECT_EQ(platform::fileSize(file), std::optional<std::uint64_t>(12));
    // An empty file gives 0, which differs from the nullopt for a missing path or a folder;
    // callers must test the optional and not the number.
    EXPECT_EQ(platform::fileSize(empty), std::optional<std::uint64_t>(0));
    EXPECT_EQ(platform::fileSize(temp_ / "missing"), std::nullopt);
    EXPECT_EQ(platform::fileSize(temp_.path()), std::nullopt);
}

TEST_F(FilesTest, CreateFolderMakesParentsAndReportsFailure) {
    EXPECT_TRUE(platform::createFolder(temp_ / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_directory(temp_ / "a" / "b" / "c"));
    // Success means that the folder exists afterwards, not that this call made it.
    EXPECT_TRUE(platform::createFolder(temp_ / "a"));  // already there

    auto file = temp_ / "plain-file";
    { std::ofstream(file) << "x"; }
    // A plain file in the way fails both as the folder itself and as a parent, and an empty path
    // fails too.
    EXPECT_FALSE(platform::createFolder(file));
    EXPECT_FALSE(platform::createFolder(file / "child"));
    EXPECT_FALSE(platform::createFolder({}));
}

}  // namespace
