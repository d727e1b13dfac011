/*
 * Tests the settings store that keeps its values in a JSON file: typed reading, persistence, file
 * modes, damaged or oversized files, folders that cannot be written, and use from several threads.
 * The usual pattern is to change one store and then open a second one on the same path, which
 * shows what really reached the disk. Tests that expect a report create the ConsoleCapture before
 * the store, because loading the file can already write one. A file refused on loading stays in
 * place until the next write, which first sets it aside under a ".corrupt-" name.
 */
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "support/TempDirectory.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::writeFile;
using testsupport::modeOf;

using platform::Date;
using platform::UserDefaults;
using platform::Value;

// The files in `folder` whose names start with `prefix`.
std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    // The iteration order is unspecified, so callers count the result or take its front only after
    // checking that there is exactly one. A folder that does not exist makes the iterator throw.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
}

// GoogleTest builds a new fixture object for each test, so stores share a file only within one
// test, through file().
class UserDefaultsTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return folder_ / "UserDefaults.json"; }

    testsupport::TempDirectory folder_;
};

// What every typed reader yields for one stored value.
struct ReadCase {
    const char* label;
    std::optional<Value> stored;  // nothing: the key is absent
    // Only a stored text gives a text; numbers and booleans are not turned into one.
    std::optional<std::string> text;
    std::int64_t integer;
    bool boolean;
    double real;
    // Whether each of these readers returns a value at all; the contents are compared in the
    // persistence test.
    bool isDate, isArray, isDictionary, isData;
};

TEST_F(UserDefaultsTest, TypedReadersFollowTheStoredKind) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Numbers convert among themselves, text does not: "5" reads as integer 0. Doubles are cut
    // toward zero, so 3.9 gives 3 and -3.9 gives -3. Those outside int64 are clamped, so 1e30
    // gives the largest int64 and -1e30 the smallest. A date reads as 0 through the number
    // readers, though it holds 10.
    const ReadCase cases[] = {
        {"absent", std::nullopt, std::nullopt, 0, false, 0, false, false, false, false},
        {"text", Value("5"), "5", 0, false, 0, false, false, false, false},
        {"integer", Value(5), std::nullopt, 5, true, 5, false, false, false, false},
        {"zero integer", Value(0), std::nullopt, 0, false, 0, false, false, false, false},
        {"negative integer", Value(-4), std::nullopt, -4, true, -4, false, false, false, false},
        {"double", Value(3.9), std::nullopt, 3, true, 3.9, false, false, false, false},
        {"negative double", Value(-3.9), std::nullopt, -3, true, -3.9, false, false, false, false},
        {"double beyond int64", Value(1e30), std::nullopt, std::numeric_limits<std::int64_t>::max(), true, 1e30, false,
         false, false, false},
        {"double below int64", Value(-1e30), std::nullopt, std::numeric_limits<std::int64_t>::min(), true, -1e30,
         false, false, false, false},
        {"true", Value(true), std::nullopt, 1, true, 1, false, false, false, false},
        {"false", Value(false), std::nullopt, 0, false, 0, false, false, false, false},
        {"date", Value(Date{10}), std::nullopt, 0, false, 0, true, false, false, false},
        {"array", Value(Value::Array{Value(1)}), std::nullopt, 0, false, 0, false, true, false, false},
        {"dictionary", Value(Value::Dictionary{{"a", Value(1)}}), std::nullopt, 0, false, 0, false, false, true, false},
        {"data", Value(Value::Data{1, 2}), std::nullopt, 0, false, 0, false, false, false, true},
    };
    // One store and one key serve all cases, so each case also shows that nothing of the previous
    // kind shines through after an overwrite.
    UserDefaults defaults(file());
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        if (testCase.stored) {
            defaults.set("key", *testCase.stored);
        } else {
            defaults.remove("key");
        }
        EXPECT_EQ(defaults.object("key").has_value(), testCase.stored.has_value());
        EXPECT_EQ(defaults.string("key"), testCase.text);
        EXPECT_EQ(defaults.integer("key"), testCase.integer);
        EXPECT_EQ(defaults.boolean("key"), testCase.boolean);
        EXPECT_DOUBLE_EQ(defaults.doubleValue("key"), testCase.real);
        EXPECT_EQ(defaults.date("key").has_value(), testCase.isDate);
        EXPECT_EQ(defaults.array("key").has_value(), testCase.isArray);
        EXPECT_EQ(defaults.dictionary("key").has_value(), testCase.isDictionary);
        EXPECT_EQ(defaults.data("key").has_value(), testCase.isData);
    }
    // NaN stands outside the table because it equals nothing, itself included, so the comparison
    // of doubles in the loop could not pass. As an integer it has to read as 0, neither end of the
    // range.
    defaults.set("key", Value(nan));
    EXPECT_EQ(defaults.integer("key"), 0);
}

TEST_F(UserDefaultsTest, EveryChangeIsOnDiskForTheNextProcess) {
    // StepOption holds the integer 2 and Ratio the double 2.0. Equality of values compares the
    // kind as well, so the file has to keep the two apart.
    const Value::Dictionary stored{
        {"AccessToken", Value("t")},
        {"StepOption", Value(2)},
        {"Ratio", Value(2.0)},
        {"UserHasPassword", Value(true)},
        {"RegistrationDate", Value(Date{1514984523.25})},
        {"AppleLanguages", Value(Value::Array{Value("es")})},
        {"QueryLogCache", Value(Value::Array{Value(Value::Dictionary{{"query", Value("1+1")}})})},
        {"Blob", Value(Value::Data{0, 255})},
    };
    {
        // The block ends this store before the file is opened again, so the second store can know
        // the values only from disk.
        UserDefaults defaults(file());
        for (const auto& [key, value] : stored) defaults.set(key, value);
        defaults.set("Removed", Value(1));
        defaults.remove("Removed");
        defaults.set("SetToNull", Value(1));
        // Setting a null value works like a removal: the key reads as absent afterwards, not as
        // present with a null.
        defaults.set("SetToNull", Value());
    }
    UserDefaults reopened(file());
    for (const auto& [key, value] : stored) {
        auto read = reopened.object(key);
        ASSERT_TRUE(read.has_value()) << key;
        EXPECT_TRUE(*read == value) << key;
    }
    EXPECT_FALSE(reopened.object("Removed"));
    EXPECT_FALSE(reopened.object("SetToNull"));
}

TEST_F(UserDefaultsTest, FileIsPrivateAndNoTemporaryFileIsLeft) {
    UserDefaults defaults(file());
    defaults.set("a", Value(1));
    defaults.set("b", Value("two"));
    // Mode 0600 lets the owner read and write, and gives group and others nothing.
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(filesStartingWith(folder_.path(), "UserDefaults.json.tmp").size(), 0u);
}

// A file whose owner made it tighter than 0600 keeps that mode when it is written again (root
// may still write it, so the bits are what is checked).
TEST_F(UserDefaultsTest, AWriteKeepsTheOwnersTighterMode) {
    UserDefaults defaults(file());
    defaults.set("a", Value(1));
    ASSERT_EQ(::chmod(file().c_str(), 0400), 0);
    // The file is now read-only, so a user other than root cannot just open it for writing.
    // Replacing it with a new file needs write permission on the folder alone, but the new file
    // must then be given the old mode.
    defaults.set("b", Value(2));
    EXPECT_EQ(modeOf(file()), 0400u);
    EXPECT_EQ(UserDefaults(file()).integer("b"), 2);
}

// A settings file far larger than any store of settings would hold up start-up while it is read:
// it is refused like a damaged file, read as empty and set aside, its bytes kept.
TEST_F(UserDefaultsTest, AnOversizedFileIsRefusedAndSetAside) {
    // Must equal the store's own limit: 8 * 1024 * 1024 is the 8388608 that the report below
    // names.
    constexpr std::size_t limit = 8 * 1024 * 1024;
    // The object is 11 characters long and spaces fill the rest. JSON allows white space after the
    // value, so the padding changes the size and not the meaning.
    const std::string atTheLimit = "{\"kept\": 7}" + std::string(limit - 11, ' ');
    ASSERT_EQ(atTheLimit.size(), limit);
    // A file of exactly the limit is still read; the refusal starts one byte later.
    writeFile(file(), atTheLimit);
    EXPECT_EQ(UserDefaults(file()).integer("kept"), 7);

    const std::string oversized = atTheLimit + " ";
    writeFile(file(), oversized);
    platform::ConsoleCapture capture;
    UserDefaults defaults(file());
    EXPECT_FALSE(defaults.object("kept"));
    // Stops the test if there is no report, since the next check indexes the first line.
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains("holds 8388609 bytes, more than the 8388608 a settings file may hold")) << capture.lines()[0];
    // Reading left the oversized file alone; this write is what moves it aside and starts a new
    // file.
    defaults.set("fresh", Value(1));
    auto setAside = filesStartingWith(folder_.path(), "UserDefaults.json.corrupt-");
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(setAside.front()), oversized.size());
    EXPECT_EQ(UserDefaults(file()).integer("fresh"), 1);
}

TEST_F(UserDefaultsTest, MissingFolderIsCreatedOnTheFirstWrite) {
    // Neither "a" nor "b" exists yet, so the write has to create both levels.
    auto nested = folder_ / "a" / "b" / "UserDefaults.json";
    UserDefaults defaults(nested);
    defaults.set("a", Value(1));
    EXPECT_TRUE(std::filesystem::is_regular_file(nested));
}

TEST_F(UserDefaultsTest, DamagedFileIsReadAsEmptyReportedAndSetAsideBeforeTheNextWrite) {
    const struct {
        const char* label;
        // A std::string and not a C string, because the garbage case begins with a NUL byte. Its
        // length, 20, is passed explicitly; without it the text would end at that first byte and
        // be empty.
        std::string bytes;
    } cases[] = {
        {"garbage", std::string("\x00\x01 not json at all \xFF", 20)},
        {"truncated JSON", "{\n  \"AccessToken\": \"abc\",\n  \"StepOption\": "},
        {"array at the top level", "[1, 2, 3]"},
        {"text at the top level", "\"just text\""},
        {"empty file", ""},
        {"bad tagged value", "{\"RegistrationDate\": {\"$date\": \"yesterday\"}}"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // Each case gets a folder of its own, so the count of files set aside starts from zero
        // every time.
        testsupport::TempDirectory folder;
        auto path = folder / "UserDefaults.json";
        writeFile(path, testCase.bytes);

        platform::ConsoleCapture capture;
        UserDefaults defaults(path);
        // The truncated case has a complete AccessToken before the cut. It still reads as absent:
        // a damaged file gives nothing, not the part before the damage.
        EXPECT_FALSE(defaults.object("AccessToken"));
        EXPECT_FALSE(defaults.object("StepOption"));
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_TRUE(capture.contains(path.string()));
        // Reading alone leaves the damaged file where it is.
        EXPECT_EQ(readFile(path), testCase.bytes);

        // The first write after a refused load sets the old bytes aside unchanged and then creates
        // a healthy file under the usual name.
        defaults.set("fresh", Value(1));
        auto setAside = filesStartingWith(folder.path(), "UserDefaults.json.corrupt-");
        ASSERT_EQ(setAside.size(), 1u);
        EXPECT_EQ(readFile(setAside.front()), testCase.bytes);
        // Setting the file aside adds no second report to the one made on loading.
        EXPECT_EQ(capture.lines().size(), 1u);

        UserDefaults reopened(path);
        EXPECT_EQ(reopened.integer("fresh"), 1);
        EXPECT_FALSE(reopened.object("AccessToken"));
        // The set-aside happens once: the next write replaces the new, healthy file.
        reopened.set("second", Value(2));
        EXPECT_EQ(filesStartingWith(folder.path(), "UserDefaults.json.corrupt-").size(), 1u);
    }
}

// An integer too large for int64 is not treated as damage to the file. 9223372036854775808 is one
// more than the largest int64; the dictionary member nearest to it is dropped and the rest is
// read. Inside an array that member is the whole "list". In the escaped dictionary only the "$d"
// pair goes and "tagged" remains, so that case expects no absent key.
TEST_F(UserDefaultsTest, AnIntegerOutOfRangeLeavesOutItsValueAndKeepsTheRest) {
    const struct {
        const char* label;
        std::string bytes;
        std::vector<std::string> leftOut;  // keys that read as absent
    } cases[] = {
        {"just above int64", R"({"big": 9223372036854775808, "kept": 1, "name": "x"})", {"big"}},
        {"largest unsigned", R"({"big": 18446744073709551615, "kept": 1, "name": "x"})", {"big"}},
        {"inside an array", R"({"list": [1, 18446744073709551615], "kept": 1, "name": "x"})", {"list"}},
        {"two of them", R"({"a": 9223372036854775808, "b": 9223372036854775809, "kept": 1, "name": "x"})",
         {"a", "b"}},
        {"inside an escaped dictionary",
         R"({"kept": 1, "name": "x", "tagged": {"$dictionary": [["$d", 9223372036854775808], ["ok", 2]]}})", {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        testsupport::TempDirectory folder;
        auto path = folder / "UserDefaults.json";
        writeFile(path, testCase.bytes);

        platform::ConsoleCapture capture;
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.integer("kept"), 1);
        EXPECT_EQ(defaults.string("name"), "x");
        for (const auto& key : testCase.leftOut) EXPECT_FALSE(defaults.object(key)) << key;
        // One line covers the whole file, also in the case that drops two values.
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_TRUE(capture.contains(path.string()));
        EXPECT_EQ(capture.lines().front().find("9223372036854775808"), std::string::npos) << "values stay out of the log";

        defaults.set("fresh", Value(2));
        // The file counts as readable, so the next write replaces it without setting it aside.
        EXPECT_TRUE(filesStartingWith(folder.path(), "UserDefaults.json.corrupt-").empty());
        UserDefaults reopened(path);
        EXPECT_EQ(reopened.integer("kept"), 1);
        EXPECT_EQ(reopened.integer("fresh"), 2);
    }
}

TEST_F(UserDefaultsTest, NestedOutOfRangeIntegerLeavesOutOnlyTheInnermostMember) {
    writeFile(file(), R"({"outer": {"big": 18446744073709551615, "small": 3}, "list": [{"big": 9223372036854775808}]})");
    platform::ConsoleCapture capture;
    UserDefaults defaults(file());
    // "outer" loses "big" and keeps "small". In "list" the nearest dictionary is the array's
    // element, so that element becomes an empty dictionary and the array keeps its length of one.
    EXPECT_EQ(defaults.dictionary("outer"), (Value::Dictionary{{"small", Value(3)}}));
    EXPECT_EQ(defaults.array("list"), (Value::Array{Value(Value::Dictionary{})}));
    // The report counts dropped values over the whole file: one under "outer" and one under
    // "list".
    EXPECT_TRUE(capture.contains("2 values"));
}

TEST_F(UserDefaultsTest, ReportOfADamagedFileQuotesNoContent) {
    writeFile(file(), "{\"AccessToken\": \"SECRET-VALUE-42\", ");
    platform::ConsoleCapture capture;
    UserDefaults defaults(file());
    // The constructor alone has produced the report; no reader has been called yet.
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_FALSE(capture.contains("SECRET-VALUE-42"));
}

TEST_F(UserDefaultsTest, UnwritableFolderIsReportedOnceAndValuesStayInMemory) {
    // Root ignores permission bits, so the unwritable folder is a path whose parent is a file.
    writeFile(folder_ / "not-a-folder", "x");
    auto path = folder_ / "not-a-folder" / "UserDefaults.json";

    platform::ConsoleCapture capture;
    UserDefaults defaults(path);
    // A file that is not there is no damage, so loading says nothing. The first failed write is
    // what gets reported.
    EXPECT_TRUE(capture.lines().empty());
    defaults.set("a", Value(1));
    defaults.set("b", Value("two"));
    EXPECT_EQ(defaults.integer("a"), 1);
    EXPECT_EQ(defaults.string("b"), "two");
    EXPECT_FALSE(defaults.synchronize());
    // Both sets and the synchronize failed, yet there is a single line: a failure that lasts is
    // not repeated for each write.
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains(path.string()));
    EXPECT_FALSE(capture.contains("two"));
}

TEST_F(UserDefaultsTest, WritesResumeWhenTheFolderBecomesWritable) {
    // A plain file takes the place of the folder, so the set below cannot reach the disk and its
    // value stays in memory.
    writeFile(folder_ / "later", "x");
    auto path = folder_ / "later" / "UserDefaults.json";
    platform::ConsoleCapture capture;
    UserDefaults defaults(path);
    defaults.set("kept", Value(7));
    std::filesystem::remove(folder_ / "later");
    // With the blocking file gone, synchronize creates the folder and writes the value kept in
    // memory; no further set is needed.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).integer("kept"), 7);
}

TEST_F(UserDefaultsTest, ReadOnlyFolderIsReported) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    // Mode 0500, set below, lets the owner list and enter the folder but create nothing in it.
    auto locked = folder_ / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    platform::ConsoleCapture capture;
    UserDefaults defaults(locked / "UserDefaults.json");
    defaults.set("a", Value(1));
    EXPECT_EQ(defaults.integer("a"), 1);
    EXPECT_EQ(capture.lines().size(), 1u);
    ::chmod(locked.c_str(), 0700);
}

TEST_F(UserDefaultsTest, ConcurrentSetsFromSeveralThreadsAllReachTheFile) {
    // Six threads with ten keys each make 60 distinct keys, besides the one they all share.
    constexpr int threads = 6;
    constexpr int keysPerThread = 10;
    {
        UserDefaults defaults(file());
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // The store is captured by reference and has to outlive the threads. The thread number
            // is copied, because the loop goes on changing it.
            workers.emplace_back([&defaults, t] {
                for (int k = 0; k < keysPerThread; ++k) {
                    auto key = "k" + std::to_string(t) + "-" + std::to_string(k);
                    // The value names its key: thread 3 writes 3007 for its key 7, so values that
                    // got mixed up between threads would show.
                    defaults.set(key, Value(t * 1000 + k));
                    // Readers run alongside writers and always see their own write.
                    EXPECT_EQ(defaults.integer(key), t * 1000 + k);
                    defaults.set("shared", Value(k));
                }
            });
        }
        // Joining comes before the end of the block, which destroys the store the workers are
        // using.
        for (auto& worker : workers) worker.join();
    }
    UserDefaults reopened(file());
    for (int t = 0; t < threads; ++t) {
        for (int k = 0; k < keysPerThread; ++k) {
            EXPECT_EQ(reopened.integer("k" + std::to_string(t) + "-" + std::to_string(k)), t * 1000 + k);
        }
    }
    // Each thread writes 0 to 9 in order, so whichever thread writes last of all, its final value
    // is 9.
    EXPECT_EQ(reopened.integer("shared"), keysPerThread - 1);
}

TEST_F(UserDefaultsTest, StandardStoreFollowsTheDataFolderAfterAReset) {
    // The data folder is a setting of the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    auto previous = platform::dataFolder();
    platform::setDataFolder(folder_.path());
    // Widens the folder on purpose, so that the 0700 checked further down can only come from the
    // store.
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
    // Drops a standard store that an earlier test may have created for another folder; the next
    // call to standard() builds one for the folder just set.
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(UserDefaults::standard().filePath(), folder_ / "UserDefaults.json");
    EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::standard());
    UserDefaults::standard().set("AppleLanguages", Value(Value::Array{Value("he")}));
    EXPECT_EQ(modeOf(folder_.path()), 0700u) << "the data folder is the user's alone";

    // Forgets the values in memory, so the languages read next have to come from the file.
    UserDefaults::resetStandardForTesting();
    auto languages = UserDefaults::standard().array("AppleLanguages");
    ASSERT_TRUE(languages.has_value());
    EXPECT_TRUE(*languages == Value::Array{Value("he")});

    // The reset leaves no standard store behind that still points into this test's folder.
    UserDefaults::resetStandardForTesting();
    platform::setDataFolder(previous);
}

}  // namespace
