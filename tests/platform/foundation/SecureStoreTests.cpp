/*
 * Checks a store that keeps secrets by service and account in a JSON file. Each test works in its
 * own temporary folder, and a second store opened on the same path plays the part of a later
 * process. Besides round trips, the tests check the permission bits of the file and its folder,
 * and that trouble with the file is reported on the console without the secret. The last test
 * covers the shared standard store, which depends on the global data folder.
 */
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/SecureStore.hpp"
#include "support/TempDirectory.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using testsupport::modeOf;

using platform::SecureStore;

class SecureStoreTest : public ::testing::Test {
protected:
    testsupport::TempDirectory folder_;
};

TEST_F(SecureStoreTest, SecretsRoundTripPerServiceAndAccountAcrossProcesses) {
    // The length is given because the text holds a NUL as its 22nd byte, where a plain C string
    // would end. The \xFF before it is not valid UTF-8, so the value also checks that arbitrary
    // bytes survive the JSON file.
    const std::string awkward = std::string("line\nbreak \"quoted\" \xFF\x00 end", 26);
    auto path = folder_ / "SecureStore.json";
    {
        SecureStore store(path);
        EXPECT_FALSE(store.get("api", "user"));
        EXPECT_TRUE(store.set("api", "user", "token-1"));
        EXPECT_TRUE(store.set("api", "other", "token-2"));
        EXPECT_TRUE(store.set("oauth", "user", awkward));
        EXPECT_TRUE(store.set("api", "user", "token-1b"));  // replaces
        EXPECT_TRUE(store.set("gone", "user", "x"));
        EXPECT_TRUE(store.remove("gone", "user"));
        // Removing an entry that was never there counts as success.
        EXPECT_TRUE(store.remove("never", "there"));
    }
    // The first store is gone, so these values can only come from the file.
    SecureStore reopened(path);
    EXPECT_EQ(reopened.get("api", "user"), "token-1b");
    EXPECT_EQ(reopened.get("api", "other"), "token-2");
    EXPECT_EQ(reopened.get("oauth", "user"), awkward);
    EXPECT_FALSE(reopened.get("oauth", "other"));
    EXPECT_FALSE(reopened.get("gone", "user"));
}

TEST_F(SecureStoreTest, FileIsPrivateInAPrivateFolder) {
    auto created = folder_ / "made" / "here" / "SecureStore.json";
    SecureStore store(created);
    ASSERT_TRUE(store.set("api", "user", "t"));
    EXPECT_EQ(modeOf(created), 0600u);
    // The missing parent folders are created by set(), and the one holding the file must be closed
    // to everyone but the owner.
    EXPECT_EQ(modeOf(created.parent_path()), 0700u);

    // A folder that already exists with looser bits is tightened.
    auto loose = folder_ / "loose";
    std::filesystem::create_directory(loose);
    ::chmod(loose.c_str(), 0755);
    SecureStore other(loose / "SecureStore.json");
    ASSERT_TRUE(other.set("api", "user", "t"));
    EXPECT_EQ(modeOf(loose), 0700u);
    EXPECT_EQ(modeOf(loose / "SecureStore.json"), 0600u);
}

TEST_F(SecureStoreTest, AnExistingFolderOnlyEverLosesPermissionBits) {
    // Root can write into a read-only folder, so the bits themselves are what is checked.
    const struct {
        const char* label;
        unsigned before;
        // Equals before & 0700: group and other bits go, and an owner bit that was missing is not
        // added. For example, 0355 becomes 0300 and 0555 becomes 0500.
        unsigned after;
    } cases[] = {
        {"open to everyone", 0777, 0700},
        {"readable by others", 0755, 0700},
        {"readable by the group", 0750, 0700},
        {"read-only for everyone", 0555, 0500},
        {"read-only for the owner, closed to others", 0500, 0500},
        {"owner may write but not list", 0355, 0300},
        {"already private", 0700, 0700},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // The number is written in decimal, so 0777 gives "mode-511"; the names differ because the
        // modes do.
        auto folder = folder_ / ("mode-" + std::to_string(testCase.before));
        std::filesystem::create_directory(folder);
        // Set explicitly, because the mode of a newly created folder depends on the umask of the
        // process.
        ASSERT_EQ(::chmod(folder.c_str(), testCase.before), 0);
        {
            SecureStore store(folder / "SecureStore.json");
            store.set("api", "user", "t");  // may fail for a user other than root: the bits count
        }
        EXPECT_EQ(modeOf(folder), testCase.after);
        ::chmod(folder.c_str(), 0700);  // so that the temp folder can be removed
    }
}

TEST_F(SecureStoreTest, NoSecretReachesTheConsole) {
    const std::string secret = "SECRET-BEARER-9f8e7d";
    {
        // Damaged file holding a secret: reported and set aside, the secret never printed.
        auto path = folder_ / "SecureStore.json";
        {
            std::ofstream stream(path);
            // Both closing braces are left out, so the file cannot be parsed although the secret
            // is readable in it.
            stream << "{\"api\": {\"user\": \"" << secret << "\"";
        }
        platform::ConsoleCapture capture;
        SecureStore store(path);
        EXPECT_FALSE(store.get("api", "user"));
        EXPECT_TRUE(store.set("api", "user", secret));
        // One report covers both the failed read and the later set(), which succeeds because the
        // damaged file no longer stands in the way.
        EXPECT_EQ(capture.lines().size(), 1u);
        for (const auto& line : capture.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    {
        // Unwritable location: reported, kept in memory, not printed.
        {
            // A regular file takes the place of the parent folder, so saving fails even for root,
            // whom permission bits would not stop.
            std::ofstream stream(folder_ / "file");
            stream << "x";
        }
        platform::ConsoleCapture capture;
        SecureStore store(folder_ / "file" / "SecureStore.json");
        // false tells the caller that nothing was saved, yet the value stays available from this
        // store object.
        EXPECT_FALSE(store.set("api", "user", secret));
        EXPECT_EQ(store.get("api", "user"), secret);
        EXPECT_EQ(capture.lines().size(), 1u);
        for (const auto& line : capture.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(SecureStoreTest, StandardStoreLivesApartFromTheDefaultsInTheDataFolder) {
    auto previous = platform::dataFolder();
    platform::setDataFolder(folder_.path());
    // Drops a standard store that an earlier test may have created, so that the next use picks up
    // the new data folder.
    SecureStore::resetStandardForTesting();
    EXPECT_EQ(SecureStore::standard().filePath(), folder_ / "SecureStore.json");
    ASSERT_TRUE(SecureStore::standard().set("api", "user", "token"));
    // Discards the copy in memory; the token read next has to come from the file.
    SecureStore::resetStandardForTesting();
    EXPECT_EQ(SecureStore::standard().get("api", "user"), "token");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "UserDefaults.json"));
    // Done before the folder is restored, so that later code does not get a store still bound to
    // the temporary folder.
    SecureStore::resetStandardForTesting();
    platform::setDataFolder(previous);
}

}  // namespace
