// The user-account model over the real service client and settings: what a sign-in reply
// changes, the profile refresh, the order of the sign-out, and the name change chain.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Interfaces/NotebookSynchronizationJobType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/UserAccountModel.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ScriptedReply;
using ::testing::ElementsAre;

// Records, in one list shared with the test, when it was asked to stop.
class RecordingJob final : public norvalix::NotebookSynchronizationJobType {
public:
    explicit RecordingJob(std::function<void(std::string)> record) : record_(std::move(record)) {}
    void runSynchronizationJob() override { record_("run"); }
    void stopJob() override { record_("stop"); }
    // Leaves no entry in the record, so the expected event lists show only when the job was told
    // to stop, not whether it was waited for.
    void waitForCompletion() override {}

private:
    std::function<void(std::string)> record_;
};

class UserAccountModelTest : public networkingtests::NetworkingFixture {
protected:
    // The application gets pointers to the fixture's own model, job and store, so the model's
    // sign-out reaches this recording job and a store whose content can be counted.
    UserAccountModelTest() {
        app.setUserAccountModel(&model);
        app.setNotebookSynchronizationJob(&job);
        // The application's real store, with one note of the signed-in user in it.
        app.setDataController(&store);
        // This single note is what the later counts of 1 before and 0 after a sign-out refer to.
        store.notebookEntryRepository().insertNotebookEntries(
            {{{"_id", "n-1"}, {"problem", "x+1=2"}, {"savedFrom", "Solutions"}, {"lastChange", "Mar 05, 2019 01:02:03 PM"}}});
        // The observers are attached here and not where they are declared, because the
        // notification names come from the finished model.
        stateObserver = platform::ScopedObserver(
            platform::NotificationCenter::defaultCenter(),
            platform::NotificationCenter::defaultCenter().addObserver(model.UserAccountStateUpdate(),
                                                                      [this](const auto&) { record("state"); }));
        infoObserver = platform::ScopedObserver(
            platform::NotificationCenter::defaultCenter(),
            platform::NotificationCenter::defaultCenter().addObserver(model.UserAccountInfoUpdated(),
                                                                      [this](const auto&) { record("info"); }));
    }

    // The client's requests may still consult the model from the network thread; they go first.
    ~UserAccountModelTest() override { app.resetNetworking(); }

    // Every step also notes what was stored, how many notes the store held and which requests had
    // been made by then; makeRequest writes its log line on the calling thread, so the log is an
    // exact record of the order.
    void record(const std::string& step) {
        // The lists grow together, so one index describes one moment: notesAt[1] is the note count
        // when events[1] happened.
        events.push_back(step);
        notesAt.push_back(store.notebookEntryRepository().noteCount());
        // The dash stands for a missing value and so keeps it apart from a stored empty string.
        tokenAt.push_back(app.settings().accessToken().value_or("-"));
        idAt.push_back(app.settings().connectedID().value_or("-"));
        logoutSentAt.push_back(reporter.containsLine("/logout"));
    }
    // Writes the settings directly instead of going through consume, so it posts no notification
    // and starts no profile request that would disturb the record.
    void signIn(const std::string& id = "u-1", const std::string& token = "tok-1") {
        app.settings().setAccessToken(token);
        app.settings().setConnectedID(id);
    }
    bool profileRequested() const { return reporter.containsLine("/api/user/info"); }
    template <class T>
    bool waitTask(const platform::Task<T>& task) {
        // Runs the main queue while waiting, so completions queued there can finish the task.
        // After ten seconds it gives up, and callers must check the result before they use the
        // task.
        return platform::runMainUntil([&] { return task.isCompleted(); }, std::chrono::seconds(10));
    }

    std::vector<std::string> events, tokenAt, idAt;
    std::vector<std::int64_t> notesAt;
    std::vector<bool> logoutSentAt;
    norvalix::DataController store{app};
    // The job's callback writes to the lists and reads the store, all of which are declared, and
    // therefore built, before it.
    RecordingJob job{[this](std::string step) { record(step); }};
    norvalix::UserAccountModel model{app};
    // Declared last so that they are destroyed first: no notification can reach record once the
    // lists start to go.
    platform::ScopedObserver stateObserver, infoObserver;
};

TEST_F(UserAccountModelTest, ConsumeIgnoresRepliesWithoutBothTexts) {
    // Covers a null, a number, an empty object, each key alone, an id that is not a text, and the
    // right texts in an array. One valid half is not enough, so a token without an id must not be
    // stored either.
    const std::vector<nlohmann::json> replies = {
        nullptr,
        17,
        nlohmann::json::object(),
        {{"jwt", "tok"}},
        {{"connected", "u-1"}},
        {{"jwt", "tok"}, {"connected", 5}},
        nlohmann::json::array({"tok", "u-1"}),
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.dump());
        model.consume(reply);
        EXPECT_FALSE(app.settings().accessToken().has_value());
        EXPECT_FALSE(app.settings().connectedID().has_value());
        EXPECT_TRUE(events.empty());
        EXPECT_FALSE(profileRequested());
    }
}

TEST_F(UserAccountModelTest, ConsumeStoresTokenThenIdThenPostsThenRequestsTheProfile) {
    model.consume({{"jwt", "tok-9"}, {"connected", "u-9"}, {"alert", "ignored"}});
    ASSERT_THAT(events, ElementsAre("state"));
    // The values noted at the time of the notification, not after consume returned, show that both
    // were in the settings before observers heard of the change.
    EXPECT_EQ(tokenAt[0], "tok-9");
    EXPECT_EQ(idAt[0], "u-9");
    EXPECT_TRUE(model.isLoggedIn());
    EXPECT_EQ(model.connectedID(), "u-9");
    // The request travels on another thread, so its arrival has to be awaited before it can be
    // inspected.
    ASSERT_TRUE(apiStandIn.waitForRequests(1));
    EXPECT_EQ(apiStandIn.requests()[0].path, "/api/user/info");
    // The cookie carries the new token, which must therefore be in place before the profile is
    // requested.
    EXPECT_EQ(apiStandIn.requests()[0].cookie("nx.token"), "tok-9");
}

TEST_F(UserAccountModelTest, AnEmptyIdIsStoredButDoesNotSignIn) {
    // The reply has both texts, so it is consumed and announced. The empty id only keeps the user
    // signed out, and without a signed-in user no profile is requested.
    model.consume({{"jwt", "tok-1"}, {"connected", ""}});
    EXPECT_THAT(events, ElementsAre("state"));
    EXPECT_EQ(app.settings().accessToken(), "tok-1");
    EXPECT_EQ(app.settings().connectedID(), "");
    EXPECT_FALSE(model.isLoggedIn());
    EXPECT_FALSE(profileRequested());
}

TEST_F(UserAccountModelTest, RefreshWhileSignedOutSendsNothing) {
    model.refreshUserData();
    EXPECT_FALSE(profileRequested());
}

TEST_F(UserAccountModelTest, AProfileWithoutEmailRemovesIt) {
    signIn();
    app.settings().setUserEmail("old@example.org");
    app.settings().setLastName("Old");
    // The reply replaces the stored profile as a whole: it names neither email nor last name, so
    // the old values of both are removed instead of being kept.
    apiStandIn.reply("POST", "/api/user/info", ScriptedReply::json({{"firstName", "Ada"}, {"hasPassword", true}}));
    model.refreshUserData();
    ASSERT_TRUE(platform::runMainUntil([&] { return !events.empty(); }, std::chrono::seconds(10)));
    EXPECT_THAT(events, ElementsAre("info"));
    EXPECT_EQ(app.settings().firstName(), "Ada");
    EXPECT_FALSE(app.settings().userEmail().has_value());
    EXPECT_FALSE(app.settings().lastName().has_value());
    EXPECT_TRUE(app.settings().userHasPassword());
}

TEST_F(UserAccountModelTest, AFailedProfileRequestKeepsTheStoredProfile) {
    signIn();
    app.settings().setUserEmail("old@example.org");
    // The first body holds an email that would be stored if only the body were looked at; the
    // status 500 has to rule it out.
    for (const auto& reply : {ScriptedReply::json({{"email", "x@y.z"}}, 500), ScriptedReply::json({{"e", 1}}, 404)}) {
        SCOPED_TRACE(reply.body);
        // Must come before the refresh: lines left from the previous round would satisfy the wait
        // below at once.
        reporter.clear();
        apiStandIn.reply("POST", "/api/user/info", reply);
        model.refreshUserData();
        // Once the client's hooks saw the reply on the network thread (a logged body or a recorded
        // failure), its completion is queued ahead of any request made afterwards; a second
        // request's completion therefore comes after it.
        ASSERT_TRUE(platform::runMainUntil(
            [&] { return reporter.containsLine("Server response") || !reporter.records().empty(); },
            std::chrono::seconds(10)));
        bool after = false;
        // Its result does not matter. Its callback only marks the point by which the completion of
        // the refresh has run, so the checks below cannot pass merely by being early.
        app.networking().getUserData([&](bool, const auto&) { after = true; });
        ASSERT_TRUE(platform::runMainUntil([&] { return after; }, std::chrono::seconds(10)));
        EXPECT_EQ(app.settings().userEmail(), "old@example.org");
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(UserAccountModelTest, LogOutSignsOutLocallyInOrderThenSendsTheOldToken) {
    signIn("u-1", "tok-old");
    // The local part is over when this returns, so the events can be checked without running the
    // main queue.
    model.logOut();
    ASSERT_THAT(events, ElementsAre("stop", "state"));
    // The job stops while still signed in with the store full; the state posts after the keys
    // went and the store was emptied.
    EXPECT_EQ(idAt[0], "u-1");
    EXPECT_THAT(notesAt, ElementsAre(1, 0));
    EXPECT_EQ(idAt[1], "-");
    EXPECT_EQ(tokenAt[1], "-");
    EXPECT_THAT(logoutSentAt, ElementsAre(false, false));
    EXPECT_FALSE(model.isLoggedIn());
    ASSERT_TRUE(apiStandIn.waitForRequests(1));
    const auto request = apiStandIn.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/logout");
    // The settings had already lost the token when the state was posted, and the request had not
    // been made by then. The old token must therefore be read before the keys are removed and
    // handed to the request.
    EXPECT_EQ(request.cookie("nx.token"), "tok-old");
    // A sign-out the user asked for does not report that the user was logged out; the prompted one
    // below does so once.
    EXPECT_EQ(app.userWasLoggedOutCount(), 0);
}

TEST_F(UserAccountModelTest, PromptedLogoutSignsOutLocallyAndSendsNoRequest) {
    signIn("u-1", "tok-old");
    model.logoutUserAndPromptForLogin();
    EXPECT_THAT(events, ElementsAre("stop", "state"));
    EXPECT_THAT(notesAt, ElementsAre(1, 0));
    EXPECT_EQ(app.userWasLoggedOutCount(), 1);
    EXPECT_FALSE(model.isLoggedIn());
    // The log line would be written on this thread during the call, so its absence now is proof
    // enough.
    EXPECT_FALSE(reporter.containsLine("/logout"));
}

// Both ways of signing out empty the application's store with nothing else set up; the store
// stays open for the next user.
TEST_F(UserAccountModelTest, EverySignOutEmptiesTheApplicationsStore) {
    struct Case {
        const char* name;
        void (norvalix::UserAccountModel::*signOut)();
    };
    const std::vector<Case> cases = {
        {"logOut", &norvalix::UserAccountModel::logOut},
        {"logoutUserAndPromptForLogin", &norvalix::UserAccountModel::logoutUserAndPromptForLogin},
    };
    auto& repository = store.notebookEntryRepository();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each round, because the sign-out of the previous one removed the token and the
        // id.
        signIn();
        // The tag gives the later check on allTagStrings something that has to disappear.
        repository.insertNotebookEntries({{{"_id", "n-2"},
                                           {"problem", "2x=4"},
                                           {"savedFrom", "Solutions"},
                                           {"lastChange", "Mar 06, 2019 09:00:00 AM"},
                                           {"tags", nlohmann::json::array({"algebra"})}}});
        // The first round also holds the fixture's note and has two, the second has one, hence a
        // lower bound instead of an exact count.
        ASSERT_GE(repository.noteCount(), 1);
        (model.*c.signOut)();
        EXPECT_EQ(repository.noteCount(), 0);
        EXPECT_TRUE(repository.allTagStrings().empty());
        EXPECT_FALSE(repository.getNotebookEntry("2x=4").has_value());
        repository.insertNotebookEntries(
            {{{"_id", "n-3"}, {"problem", "y=1"}, {"savedFrom", "Solutions"}, {"lastChange", "Mar 07, 2019 09:00:00 AM"}}});
        EXPECT_EQ(repository.noteCount(), 1);
        // Removes n-3, so the next round starts from an empty store.
        repository.clear();
    }
}

TEST_F(UserAccountModelTest, UpdateAccountInfoStopsAtTheFirstFailure) {
    using Kind = norvalix::NorvalixNetworkingError::Kind;
    // The names are those expected in the settings afterwards, and requests is the number of
    // updates that should have been sent.
    struct Case {
        std::string name;
        std::vector<ScriptedReply> replies;
        bool succeeds;
        std::string firstName, lastName;
        std::size_t requests;
    };
    const auto ok = ScriptedReply::json({{"success", true}});
    const auto refused = ScriptedReply::json({{"success", false}});
    // Each name is stored as soon as its own update is accepted and is not rolled back. With the
    // second refused, Ada is kept while the last name stays Name; with the first refused, the
    // second update is never sent.
    const std::vector<Case> cases = {
        {"both accepted", {ok, ok}, true, "Ada", "Byron", 2},
        {"first refused", {refused}, false, "Old", "Name", 1},
        {"second refused", {ok, refused}, false, "Ada", "Name", 2},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier rounds may have changed the names, so each one starts again from Old and Name.
        app.settings().setFirstName("Old");
        app.settings().setLastName("Name");
        // Keeps the requests of earlier rounds out of the count below.
        apiStandIn.clearRecord();
        apiStandIn.replySequence("POST", "/api/user/updateUserField", c.replies);
        auto task = model.updateAccountInfo("Ada", "Byron");
        ASSERT_TRUE(waitTask(task));
        EXPECT_EQ(task.isFaulted(), !c.succeeds);
        if (!c.succeeds) {
            auto error = norvalix::NorvalixNetworkingError::from(*task.error());
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind(), Kind::internalRequestFailure);
        }
        EXPECT_EQ(app.settings().firstName(), c.firstName);
        EXPECT_EQ(app.settings().lastName(), c.lastName);
        const auto sent = apiStandIn.requests("/api/user/updateUserField");
        // Fatal on a mismatch, since the next check reads the first request.
        ASSERT_EQ(sent.size(), c.requests);
        EXPECT_EQ(sent[0].formValue("field"), "firstName");
        if (sent.size() > 1) {
            EXPECT_EQ(sent[1].formValue("value"), "Byron");
        }
        // The list is not cleared between rounds, so this also shows that no round so far posted a
        // state or info notification.
        EXPECT_TRUE(events.empty());
    }
}

}  // namespace
