/*
 * Checks how SettingsPersistence maps preferences, sign-in data and tokens onto two stores: the
 * user defaults, and a secure store that holds the access token. A test writes through a setter or
 * straight into a store, then compares the getter's answer with the raw value or the file's bytes.
 * Calling forgetStores() and building a new SettingsPersistence imitates a relaunch, so whatever
 * is still there must have come from the files. The last tests follow the access token from an
 * older entry in the defaults into the secure store and, on logout, into a copy kept in memory.
 */
#include "Classes/SettingsPersistence.hpp"

#include "platform/foundation/Files.hpp"
#include "platform/foundation/SecureStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using norvalix::LoginType;
using norvalix::SettingsPersistence;
using norvalix::StepOption;

// Each test gets its own data folder, so the standard defaults and secure store start empty and
// their files can be inspected.
class SettingsPersistenceTest : public ::testing::Test {
protected:
    // The folder is set before the stores are dropped, so whatever is loaded next comes from this
    // test's folder and not from the one used before.
    void SetUp() override {
        platform::setDataFolder(folder_.path());
        forgetStores();
    }
    // Runs before the fixture's members are destroyed, so the stores are dropped and the path is
    // cleared while the temporary directory still exists.
    void TearDown() override {
        forgetStores();
        platform::setDataFolder({});
    }

    // What a new process would see: the stores are read again from their files.
    static void forgetStores() {
        platform::UserDefaults::resetStandardForTesting();
        platform::SecureStore::resetStandardForTesting();
    }

    // Asks for the standard store on each call instead of keeping a reference, so a test that has
    // called forgetStores() works with the store as it is afterwards.
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

    // Returns the whole file unparsed, so a test can search for text wherever it may sit. A file
    // that can't be opened gives an empty string, in which no token is found, so a search that
    // expects nothing means something only once the file has been written.
    std::string fileBytes(const std::string& name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Declared before persistence_, so the directory is created first and removed last.
    // persistence_ is built before SetUp() sets the data folder, so it has to reach the stores
    // when a method is called and not in its constructor.
    testsupport::TempDirectory folder_;
    SettingsPersistence persistence_;
};

TEST_F(SettingsPersistenceTest, FreshInstallReadsTheDocumentedDefaults) {
    EXPECT_EQ(persistence_.connectedID(), std::nullopt);
    EXPECT_EQ(persistence_.accessToken(), std::nullopt);
    EXPECT_EQ(persistence_.logoutAccessToken(), std::nullopt);
    EXPECT_EQ(persistence_.firstName(), std::nullopt);
    EXPECT_EQ(persistence_.lastName(), std::nullopt);
    EXPECT_EQ(persistence_.userEmail(), std::nullopt);
    EXPECT_EQ(persistence_.registrationDate(), std::nullopt);
    EXPECT_EQ(persistence_.userChosenLanguage(), std::nullopt);
    EXPECT_EQ(persistence_.currentGraphJson(), std::nullopt);
    EXPECT_EQ(persistence_.steps(), StepOption::showSteps);
    EXPECT_EQ(persistence_.numDecimalDisplay(), 5);
    // Absent counts as on. An explicit off is stored as 2, which keeps it apart from a setting
    // that was never made.
    EXPECT_TRUE(persistence_.suggestionPreference());
    EXPECT_FALSE(persistence_.userHasPassword());
    EXPECT_EQ(persistence_.loginType(), LoginType::email);
}

// Puts raw values into the defaults without going through the setters, so the getters also meet
// numbers that no setter would write.
TEST_F(SettingsPersistenceTest, StoredIntegersReadBackByTheirRules) {
    using Reader = std::function<long long(const SettingsPersistence&)>;
    const Reader steps = [](const SettingsPersistence& p) { return norvalix::rawValue(p.steps()); };
    const Reader decimals = [](const SettingsPersistence& p) { return p.numDecimalDisplay(); };
    const Reader suggestions = [](const SettingsPersistence& p) { return p.suggestionPreference() ? 1LL : 0LL; };
    const Reader login = [](const SettingsPersistence& p) { return norvalix::rawValue(p.loginType()); };
    struct Case {
        const char* key;
        platform::Value stored;
        // Refers to one of the four named readers above, which live as long as the table.
        const Reader& read;
        long long expected;
    };
    // The fallbacks differ by setting. StepOption outside 0 to 2 becomes 0, so 7 reads as
    // showSteps, while LoginType outside 0 to 3 becomes 3, so 9 reads as unknown.
    // NumDecimalDisplay replaces only 0, by 5, and passes -4 or 1000 through. SuggestionPreference
    // is on for 0 and 1 and off for the other numbers, -1 included.
    const Case cases[] = {
        {"StepOption", 0, steps, 0},
        {"StepOption", 1, steps, 1},
        {"StepOption", 2, steps, 2},
        {"StepOption", 3, steps, 0},
        {"StepOption", 7, steps, 0},
        {"StepOption", -1, steps, 0},
        {"StepOption", "2", steps, 0},  // text is not a number
        {"NumDecimalDisplay", 0, decimals, 5},
        {"NumDecimalDisplay", 8, decimals, 8},
        {"NumDecimalDisplay", -4, decimals, -4},
        {"NumDecimalDisplay", 1000, decimals, 1000},
        {"SuggestionPreference", 0, suggestions, 1},
        {"SuggestionPreference", 1, suggestions, 1},
        {"SuggestionPreference", 2, suggestions, 0},
        {"SuggestionPreference", 3, suggestions, 0},
        {"SuggestionPreference", -1, suggestions, 0},
        {"LoginType", 0, login, 0},
        {"LoginType", 1, login, 1},
        {"LoginType", 2, login, 2},
        {"LoginType", 3, login, 3},
        {"LoginType", 9, login, 3},
        {"LoginType", -1, login, 3},
    };
    for (const auto& c : cases) {
        // The loop variable is a reference into the array, so the pointer difference is the row's
        // index. It counts from 0 over the whole table: the first NumDecimalDisplay row is case
        // #7.
        SCOPED_TRACE(std::string(c.key) + " holding case #" + std::to_string(&c - cases));
        defaults().set(c.key, c.stored);
        EXPECT_EQ(c.read(persistence_), c.expected);
        defaults().remove(c.key);
    }
}

TEST_F(SettingsPersistenceTest, AnIntegerOutOfRangeInTheFileLosesOnlyThatSetting) {
    // Each stored integer member in turn holds a number that no setting can be; the member reads as
    // if absent and everything else in the file, the sign-in included, is kept.
    const struct {
        const char* key;
        // Kept as text because the numbers are too big for a signed 64-bit integer:
        // 9223372036854775808 is one more than its maximum, and 18446744073709551615 is the
        // largest unsigned 64-bit value. They go into the JSON without quotes, so the parser meets
        // them as numbers.
        const char* number;
    } cases[] = {
        {"NumDecimalDisplay", "9223372036854775808"},
        {"StepOption", "18446744073709551615"},
        {"SuggestionPreference", "9223372036854775808"},
        {"LoginType", "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        {
            // The inner block closes the stream, and so flushes the file, before the stores are
            // read again. Truncating drops what the previous round left behind.
            std::ofstream out(folder_ / "UserDefaults.json", std::ios::binary | std::ios::trunc);
            // The tested key appears twice in the object, first with a valid value and then with
            // the oversized number. For StepOption the file holds 2 and later
            // 18446744073709551615, and the expected result is the default, so the earlier 2 must
            // not show through.
            out << "{\"connectedID\": \"user-7\", \"userEmail\": \"a@example.org\", \"StepOption\": 2, "
                << "\"NumDecimalDisplay\": 8, \"SuggestionPreference\": 2, \"LoginType\": 1, "
                << "\"" << c.key << "\": " << c.number << "}";
        }
        forgetStores();
        SettingsPersistence relaunched;
        EXPECT_EQ(relaunched.connectedID(), "user-7");
        EXPECT_EQ(relaunched.userEmail(), "a@example.org");
        const std::string key = c.key;
        // Only the tested key falls back to its default; the other three keep the file's values.
        // With LoginType under test, for instance, the decimals stay 8 and the steps stay
        // stepByStep.
        EXPECT_EQ(relaunched.numDecimalDisplay(), key == "NumDecimalDisplay" ? 5 : 8);
        EXPECT_EQ(relaunched.steps(), key == "StepOption" ? StepOption::showSteps : StepOption::stepByStep);
        // True only in the round that spoils this very key: absent reads as on, while the 2 in the
        // file reads as off.
        EXPECT_EQ(relaunched.suggestionPreference(), key == "SuggestionPreference");
        EXPECT_EQ(relaunched.loginType(), key == "LoginType" ? LoginType::email : LoginType::facebook);

        // The next write keeps the file in place instead of setting it aside.
        relaunched.setFirstName("Ada");
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos) << entry.path();
        }
        // Reading from disk once more shows that writing firstName carried along the members it
        // did not touch.
        forgetStores();
        EXPECT_EQ(SettingsPersistence().connectedID(), "user-7");
    }
}

// Compares the raw stored value as well as the getter's answer, because these numbers are the file
// format: renumbering an enum would change the meaning of settings already saved.
TEST_F(SettingsPersistenceTest, SettersStoreTheRawIntegers) {
    persistence_.setSuggestionPreference(false);
    // Off must be 2 and not 0, because 0 is read as on.
    EXPECT_EQ(defaults().object("SuggestionPreference"), platform::Value(2));
    EXPECT_FALSE(persistence_.suggestionPreference());
    persistence_.setSuggestionPreference(true);
    EXPECT_EQ(defaults().object("SuggestionPreference"), platform::Value(1));
    EXPECT_TRUE(persistence_.suggestionPreference());

    persistence_.setSteps(StepOption::hideSteps);
    EXPECT_EQ(defaults().object("StepOption"), platform::Value(1));
    EXPECT_EQ(persistence_.steps(), StepOption::hideSteps);

    persistence_.setLoginType(LoginType::office365);
    EXPECT_EQ(defaults().object("LoginType"), platform::Value(2));
    persistence_.setLoginType(LoginType::unknown);
    EXPECT_EQ(defaults().object("LoginType"), platform::Value(3));
    EXPECT_EQ(persistence_.loginType(), LoginType::unknown);

    // No bound on the number of decimals; only 0 is read as the default.
    persistence_.setNumDecimalDisplay(-3);
    EXPECT_EQ(defaults().object("NumDecimalDisplay"), platform::Value(-3));
    EXPECT_EQ(persistence_.numDecimalDisplay(), -3);
    persistence_.setNumDecimalDisplay(0);
    // The 0 is stored as given and turns into 5 only on reading, so a reader can't tell a stored 0
    // from a missing key.
    EXPECT_EQ(defaults().object("NumDecimalDisplay"), platform::Value(0));
    EXPECT_EQ(persistence_.numDecimalDisplay(), 5);

    persistence_.setUserHasPassword(true);
    // Stored as a real boolean, unlike the suggestion preference, which is stored as 1 or 2.
    EXPECT_EQ(defaults().object("UserHasPassword"), platform::Value(true));
    EXPECT_TRUE(persistence_.userHasPassword());
}

// Runs the same round trip over eight optional text settings through member pointers. The key is
// spelled out in each row, so a getter and setter that agree with each other but use the wrong key
// still fail.
TEST_F(SettingsPersistenceTest, TextMembersStoreUnderTheirKeysAndNothingRemovesTheKey) {
    using Getter = std::optional<std::string> (SettingsPersistence::*)() const;
    using Setter = void (SettingsPersistence::*)(const std::optional<std::string>&);
    struct Case {
        const char* key;
        Getter get;
        Setter set;
    };
    const Case cases[] = {
        {"connectedID", &SettingsPersistence::connectedID, &SettingsPersistence::setConnectedID},
        {"firstName", &SettingsPersistence::firstName, &SettingsPersistence::setFirstName},
        {"lastName", &SettingsPersistence::lastName, &SettingsPersistence::setLastName},
        {"userEmail", &SettingsPersistence::userEmail, &SettingsPersistence::setUserEmail},
        {"CurrentGraphJson", &SettingsPersistence::currentGraphJson, &SettingsPersistence::setCurrentGraphJson},
        {"UserChosenLanguage", &SettingsPersistence::userChosenLanguage, &SettingsPersistence::setUserChosenLanguage},
        {"LastSelectedTopicIdentifier", &SettingsPersistence::lastSelectedTopicIdentifier,
         &SettingsPersistence::setLastSelectedTopicIdentifier},
        {"LastSelectedSubjectIdentifier", &SettingsPersistence::lastSelectedSubjectIdentifier,
         &SettingsPersistence::setLastSelectedSubjectIdentifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        (persistence_.*c.set)(std::string("value of ") + c.key);
        // Reads the store directly before asking the getter, which ties the setter to the exact
        // key.
        EXPECT_EQ(defaults().string(c.key), std::string("value of ") + c.key);
        EXPECT_EQ((persistence_.*c.get)(), std::string("value of ") + c.key);
        // Another object over the same store sees it: nothing is cached per object.
        EXPECT_EQ((SettingsPersistence().*c.get)(), std::string("value of ") + c.key);

        (persistence_.*c.set)(std::nullopt);
        // Uses object() and not string(), so the check is that the key is gone and not merely that
        // it holds no text.
        EXPECT_EQ(defaults().object(c.key), std::nullopt);
        EXPECT_EQ((persistence_.*c.get)(), std::nullopt);
    }
}

TEST_F(SettingsPersistenceTest, RegistrationDateReadsOnlyADate) {
    // The half in the value shows that the fraction survives the round trip.
    const platform::Date date{1'700'000'000.5};
    persistence_.setRegistrationDate(date);
    EXPECT_EQ(persistence_.registrationDate(), date);

    // Neither text that looks like a date nor, below, the same number as a plain integer is
    // converted; only a stored date value counts, and anything else reads as absent.
    defaults().set("RegistrationDate", "Nov 14, 2023 10:13:20 PM");
    EXPECT_EQ(persistence_.registrationDate(), std::nullopt);
    defaults().set("RegistrationDate", 1'700'000'000);
    EXPECT_EQ(persistence_.registrationDate(), std::nullopt);

    // A real date is put back first, so that setting nothing has a date to remove.
    persistence_.setRegistrationDate(date);
    persistence_.setRegistrationDate(std::nullopt);
    EXPECT_EQ(defaults().object("RegistrationDate"), std::nullopt);
}

// The id is created by the first read and stored at once. Later reads, by this object or after a
// relaunch, must return the stored text, and logout must leave its key alone.
TEST_F(SettingsPersistenceTest, InstallationIDIsMadeOnceAndOutlivesLogoutAndRestart) {
    const std::string id = persistence_.installationID();
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t i = 0; i < id.size(); ++i) {
        SCOPED_TRACE(i);
        // Hyphens at 8, 13, 18 and 23 split the 36 characters into groups of 8, 4, 4, 4 and 12.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(id[i], '-');
        } else {
            // Accepts digits and upper-case A to F: a digit passes because islower() is false for
            // it. The cast is needed because these functions are undefined for negative char
            // values.
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i])) &&
                        !std::islower(static_cast<unsigned char>(id[i])));
        }
    }
    EXPECT_EQ(defaults().string("InstallationId"), id);
    EXPECT_EQ(persistence_.installationID(), id);

    persistence_.logout();
    EXPECT_EQ(persistence_.installationID(), id);

    forgetStores();
    EXPECT_EQ(SettingsPersistence().installationID(), id);
}

// Covers the race in making the id: eight threads may all find none stored, yet one id must win
// and be the one every caller gets.
TEST_F(SettingsPersistenceTest, InstallationIDFirstReadsFromManyThreadsAgree) {
    constexpr int threadCount = 8;
    // Holds each thread until all eight have arrived, so their first reads overlap as far as
    // possible and don't run one after the other.
    std::latch start(threadCount);
    // Sized in advance, so each thread writes only its own element and the vector never
    // reallocates. No lock is needed.
    std::vector<std::string> ids(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The index is captured by value because the loop goes on changing it while threads start;
        // the rest is shared by reference.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            ids[i] = persistence_.installationID();
        });
    }
    // Joining comes before the comparison, which makes the threads' writes visible here and the
    // reads free of races.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
    // Agreement among the threads isn't enough: the stored id must be the same one, or a relaunch
    // would see a different id.
    EXPECT_EQ(defaults().string("InstallationId"), ids.front());
}

TEST_F(SettingsPersistenceTest, LogoutRemovesSignInAndProfileAndSetsTheTokenAside) {
    persistence_.setConnectedID("user-42");
    persistence_.setAccessToken("token-1");
    persistence_.setFirstName("Ada");
    persistence_.setLastName("Lovelace");
    persistence_.setUserEmail("ada@example.org");
    persistence_.setRegistrationDate(platform::Date{1'600'000'000});
    persistence_.setUserHasPassword(true);
    // This value and the preferences set after it differ from their defaults, such as 3 decimals
    // and not 5, so a logout that cleared one of them would show up below.
    persistence_.setLoginType(LoginType::facebook);
    persistence_.setSteps(StepOption::stepByStep);
    persistence_.setNumDecimalDisplay(3);
    persistence_.setSuggestionPreference(false);
    persistence_.setUserChosenLanguage("he");
    persistence_.setCurrentGraphJson("{}");
    persistence_.setLastSelectedTopicIdentifier("topic");
    persistence_.setLastSelectedSubjectIdentifier("subject");
    const std::string id = persistence_.installationID();

    persistence_.logout();

    // AccessToken is checked here too, although the setter puts it in the secure store, because
    // the defaults must not hold a copy either.
    for (const char* key : {"connectedID", "firstName", "lastName", "userEmail", "RegistrationDate", "AccessToken"}) {
        EXPECT_EQ(defaults().object(key), std::nullopt) << key;
    }
    EXPECT_EQ(persistence_.accessToken(), std::nullopt);
    EXPECT_EQ(platform::SecureStore::standard().get("norvalix", "AccessToken"), std::nullopt);
    // The copy has to be taken before the stored token is removed; the checks above show that
    // neither store holds it any longer.
    EXPECT_EQ(persistence_.logoutAccessToken(), "token-1");

    // Preferences and the installation id outlive a sign-out.
    EXPECT_TRUE(persistence_.userHasPassword());
    EXPECT_EQ(persistence_.loginType(), LoginType::facebook);
    EXPECT_EQ(persistence_.steps(), StepOption::stepByStep);
    EXPECT_EQ(persistence_.numDecimalDisplay(), 3);
    EXPECT_FALSE(persistence_.suggestionPreference());
    EXPECT_EQ(persistence_.userChosenLanguage(), "he");
    EXPECT_EQ(persistence_.currentGraphJson(), "{}");
    EXPECT_EQ(persistence_.lastSelectedTopicIdentifier(), "topic");
    EXPECT_EQ(persistence_.lastSelectedSubjectIdentifier(), "subject");
    EXPECT_EQ(persistence_.installationID(), id);

    // Nothing is stored any more, so a second sign-out has no token to set aside.
    persistence_.logout();
    // The second logout replaces the token set aside earlier with nothing; token-1 is not kept
    // from the first one.
    EXPECT_EQ(persistence_.logoutAccessToken(), std::nullopt);
}

TEST_F(SettingsPersistenceTest, LogoutAccessTokenLivesInMemoryOnly) {
    persistence_.setAccessToken("token-2");
    persistence_.logout();
    ASSERT_EQ(persistence_.logoutAccessToken(), "token-2");
    forgetStores();
    // The logout above put the token in persistence_ alone, so a new object over reloaded stores
    // finds none.
    EXPECT_EQ(SettingsPersistence().logoutAccessToken(), std::nullopt);

    persistence_.setLogoutAccessToken(std::nullopt);
    EXPECT_EQ(persistence_.logoutAccessToken(), std::nullopt);
}

TEST_F(SettingsPersistenceTest, AccessTokenLivesInThePrivateSecureStoreNeverInTheDefaults) {
    // Holds only letters, digits, dots and a hyphen, which JSON writes without escapes, so a plain
    // byte search can find it in the file.
    const std::string token = "eyJhbGciOi.secret-payload.signature";
    persistence_.setConnectedID("user-7");  // so the defaults file exists and can be searched
    persistence_.setAccessToken(token);

    EXPECT_EQ(persistence_.accessToken(), token);
    EXPECT_EQ(defaults().object("AccessToken"), std::nullopt);
    EXPECT_EQ(fileBytes("UserDefaults.json").find(token), std::string::npos);
    // Finding the token here also shows that the byte search works, which gives weight to the
    // search above that must find nothing.
    EXPECT_NE(fileBytes("SecureStore.json").find(token), std::string::npos);

    // The struct keyword is required, because the function stat() hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(::stat((folder_ / "SecureStore.json").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new process reads it back from the secure store.
    forgetStores();
    EXPECT_EQ(SettingsPersistence().accessToken(), token);

    persistence_.setAccessToken(std::nullopt);
    EXPECT_EQ(persistence_.accessToken(), std::nullopt);
    // Removing the token must rewrite the file, not just forget the token in memory.
    EXPECT_EQ(fileBytes("SecureStore.json").find(token), std::string::npos);
}

// Reading has a side effect here: accessToken() finds the token under the old key, copies it to
// the secure store and deletes the old entry. The checks cover the defaults in memory, their file,
// the secure store and a relaunch.
TEST_F(SettingsPersistenceTest, LegacyDefaultsTokenMovesToTheSecureStoreOnFirstRead) {
    defaults().set("AccessToken", "legacy-token");

    EXPECT_EQ(persistence_.accessToken(), "legacy-token");
    EXPECT_EQ(defaults().object("AccessToken"), std::nullopt);
    EXPECT_EQ(fileBytes("UserDefaults.json").find("legacy-token"), std::string::npos);
    EXPECT_EQ(platform::SecureStore::standard().get("norvalix", "AccessToken"), "legacy-token");

    forgetStores();
    EXPECT_EQ(SettingsPersistence().accessToken(), "legacy-token");
}

TEST_F(SettingsPersistenceTest, LegacyTokenCasesNeverLeaveATokenInTheDefaults) {
    // One action on a store pair that both hold a token, with the token to be read afterwards and
    // the one logout should have set aside.
    struct Case {
        const char* name;
        std::function<void(SettingsPersistence&)> act;
        std::optional<std::string> expectedToken;
        std::optional<std::string> expectedSetAside;
    };
    const Case cases[] = {
        // The secure store is written by this build, so its token is the newer one.
        {"read with both stored", [](SettingsPersistence&) {}, "secure-token", std::nullopt},
        {"set replaces both", [](SettingsPersistence& p) { p.setAccessToken("new-token"); }, "new-token",
         std::nullopt},
        {"set nothing removes both", [](SettingsPersistence& p) { p.setAccessToken(std::nullopt); }, std::nullopt,
         std::nullopt},
        {"logout sets the secure one aside", [](SettingsPersistence& p) { p.logout(); }, std::nullopt,
         "secure-token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, so a token set aside by one row can't show up in another.
        SettingsPersistence persistence;
        // The two stores get different texts, so the result tells which of them was used.
        defaults().set("AccessToken", "legacy-token");
        platform::SecureStore::standard().set("norvalix", "AccessToken", "secure-token");

        c.act(persistence);

        // This read must come before the checks of the defaults. In the first row the action does
        // nothing, and it is this call that clears the old entry.
        EXPECT_EQ(persistence.accessToken(), c.expectedToken);
        EXPECT_EQ(persistence.logoutAccessToken(), c.expectedSetAside);
        EXPECT_EQ(defaults().object("AccessToken"), std::nullopt);
        EXPECT_EQ(fileBytes("UserDefaults.json").find("legacy-token"), std::string::npos);
        // Empties the secure store for the next row; the defaults were just shown to be empty.
        platform::SecureStore::standard().remove("norvalix", "AccessToken");
    }
}

// With no token in the secure store, logout has to fall back to the old key. If it only cleared
// that key, the token would be lost before it could be set aside.
TEST_F(SettingsPersistenceTest, LogoutSetsAsideATokenOnlyTheLegacyKeyHeld) {
    defaults().set("AccessToken", "legacy-token");
    persistence_.logout();
    EXPECT_EQ(persistence_.logoutAccessToken(), "legacy-token");
    EXPECT_EQ(persistence_.accessToken(), std::nullopt);
    EXPECT_EQ(defaults().object("AccessToken"), std::nullopt);
    EXPECT_EQ(platform::SecureStore::standard().get("norvalix", "AccessToken"), std::nullopt);
}

}  // namespace
