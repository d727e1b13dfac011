// The synchronisation job against the real service client talking to the loopback stand-in and a
// real notebook store in a temporary folder: when it downloads, when it merges and announces, how
// the steps part walks the uncached notes one request at a time, how stop, sign-out and later runs
// act on a run under way, and when a thread waiting for the job is let go.
#include "Classes/Jobs/NotebookSynchronizationJob.hpp"

#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Networking/Networking.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/NotebookSynchronizationJobAccess.hpp"
#include "support/ServiceStandIn.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Access = norvalix::NotebookSynchronizationJobTestAccess;
using norvalix::NotebookSynchronizationJob;
using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::ScriptedReply;

constexpr const char* listPath = "/api/notebookEntriesForMobileAll";
constexpr const char* stepsPath = "/pub_api/steps";
constexpr auto bound = std::chrono::seconds(10);

// A record of the service's notebook; a later `minute` is a newer change.
nlohmann::json record(const std::string& id, const std::string& problem, int minute,
                      const std::string& savedFrom = "Solutions") {
    char date[40];
    std::snprintf(date, sizeof date, "Mar 05, 2019 01:%02d:00 PM", minute);
    return {{"_id", id}, {"problem", problem}, {"savedFrom", savedFrom}, {"lastChange", date}};
}

// Two notes without cached steps, "newest" the newer change.
nlohmann::json twoNotes() { return nlohmann::json::array({record("a", "older", 1), record("b", "newest", 2)}); }

// A thread blocked in waitForCompletion. A waiter that is never let go is left behind (detached,
// holding the job) so that a failing test reports instead of hanging.
class Waiter {
public:
    explicit Waiter(std::shared_ptr<NotebookSynchronizationJob> job)
        : returned_(std::make_shared<std::atomic<bool>>()) {
        thread_ = std::thread([job = std::move(job), returned = returned_] {
            job->waitForCompletion();
            *returned = true;
        });
    }
    ~Waiter() {
        if (*returned_) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    bool returned() const { return *returned_; }

private:
    std::shared_ptr<std::atomic<bool>> returned_;
    std::thread thread_;
};

class NotebookSynchronizationJobTest : public ::testing::Test {
protected:
    NotebookSynchronizationJobTest() {
        app.setDataController(controller.get());
        app.setNotebookSynchronizationJob(job.get());
        app.fakeUserAccountModel().setLoggedIn(true, "user-1");
        auto& center = platform::NotificationCenter::defaultCenter();
        completeObserver = platform::ScopedObserver(
            center, center.addObserver(NotebookSynchronizationJob::NotebookSynchronizationComplete,
                                       [this](const platform::Notification& notification) {
                                           EXPECT_FALSE(notification.object.has_value());
                                           EXPECT_TRUE(notification.userInfo.empty());
                                           ++completes;
                                       }));
    }
    ~NotebookSynchronizationJobTest() override {
        // Let every reply go and wait until the job has nothing left in flight, so that no work
        // of it outlives the store, the client or the job itself.
        job->stopJob();
        apiStandIn.releaseHeld();
        EXPECT_TRUE(platform::runMainUntil([&] { return Access::quiet(*job); }, bound));
    }

    bool waitUntil(const std::function<bool()>& predicate) { return platform::runMainUntil(predicate, bound); }
    bool waitQuiet() { return waitUntil([&] { return Access::quiet(*job); }); }
    bool waitForStepsRequests(std::size_t count) {
        return waitUntil([&] { return apiStandIn.requestCount(stepsPath) >= count; });
    }

    void replyList(const nlohmann::json& list) { apiStandIn.reply("GET", listPath, ScriptedReply::json(list)); }
    // Holds the list reply until the next call of holdList or releaseHeld.
    void holdList() { apiStandIn.holdUntil("GET", listPath, 1000, std::chrono::seconds(60)); }
    // Lets the steps reply now held go, and holds every later one.
    void holdSteps() { apiStandIn.holdUntil("GET", stepsPath, 1000, std::chrono::seconds(60)); }

    std::vector<std::string> stepsQueries() const {
        std::vector<std::string> queries;
        for (const auto& request : apiStandIn.requests(stepsPath)) {
            queries.push_back(request.queryValue("query").value_or(""));
        }
        return queries;
    }
    std::optional<std::string> stepsOf(const std::string& problem) {
        auto entry = repository().getNotebookEntry(problem);
        if (!entry) return std::nullopt;
        auto found = entry->find("stepsData");
        if (found == entry->end()) return std::nullopt;
        return found->second.asString();
    }
    norvalix::NotebookEntryRepositoryType& repository() { return controller->notebookEntryRepository(); }
    // Writes notes straight through the store's context, one save for all.
    void seed(int count, const std::string& prefix, bool cached) {
        auto& context = controller->managedObjectContext();
        context.performAndWait([&] {
            for (int i = 0; i < count; ++i) {
                auto note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(
                    context.insertNewObject(norvalix::NotebookEntry::EntityName));
                note->setProblem(prefix + std::to_string(i));
                note->setRemoteID(prefix + std::to_string(i));
                note->setSavedFrom(std::string("Solutions"));
                note->setLastChange(platform::Date{static_cast<double>(i)});
                if (cached) {
                    note->setStepsData(std::string("steps"));
                    note->setLastCached(platform::Date{1});
                }
            }
            auto error = context.save();
            ASSERT_FALSE(error) << error->description();
        });
    }
    // A run whose list holds `records` and whose first steps request is held at the stand-in.
    void startRunWithHeldSteps(const nlohmann::json& records) {
        replyList(records);
        apiStandIn.replySequence("GET", stepsPath,
                                 {ScriptedReply::text("steps 1"), ScriptedReply::text("steps 2"),
                                  ScriptedReply::text("steps 3")});
        holdSteps();
        job->runSynchronizationJob();
        ASSERT_TRUE(waitForStepsRequests(1));
        ASSERT_TRUE(Access::stepJobRunning(*job));
    }

    platform::ConsoleCapture console;  // the store's and the client's lines stay out of the output
    testsupport::ServiceStandIn apiStandIn;
    testsupport::ServiceStandIn ocrStandIn;
    testsupport::FakeApplication app;
    std::shared_ptr<testsupport::FakeConstants> constants =
        testsupport::FakeConstants::forStandIns(apiStandIn, ocrStandIn);
    norvalix::Networking& networking = app.makeNetworking<norvalix::Networking>(constants);
    std::unique_ptr<norvalix::DataController> controller = std::make_unique<norvalix::DataController>(app);
    std::shared_ptr<NotebookSynchronizationJob> job = std::make_shared<NotebookSynchronizationJob>(app);
    std::atomic<int> completes{0};
    platform::ScopedObserver completeObserver;
};

// ---- Runs that never reach a merge ---------------------------------------------------------------

TEST_F(NotebookSynchronizationJobTest, WaitingReturnsAtOnceWhileIdleAndDuringTheFirstDownload) {
    {
        Waiter idle(job);
        EXPECT_TRUE(waitUntil([&] { return idle.returned(); }));
    }
    holdList();
    job->runSynchronizationJob();
    ASSERT_TRUE(Access::listJobRunning(*job));
    ASSERT_TRUE(apiStandIn.waitForRequests(1));
    Waiter duringDownload(job);  // no steps part has ever started: nothing to wait on yet
    EXPECT_TRUE(waitUntil([&] { return duringDownload.returned(); }));
    apiStandIn.reply("GET", listPath, ScriptedReply::empty(500));
    apiStandIn.releaseHeld();
    EXPECT_TRUE(waitQuiet());
}

TEST_F(NotebookSynchronizationJobTest, ASignedOutRunSendsNothing) {
    app.fakeUserAccountModel().setLoggedIn(false);
    job->stopJob();
    job->runSynchronizationJob();
    EXPECT_FALSE(Access::listJobRunning(*job));
    EXPECT_FALSE(Access::stepJobRunning(*job));
    EXPECT_FALSE(Access::stopRequested(*job));  // a run clears the stop request even so

    // Signed in, the next run downloads; it is the only request the stand-in ever saw.
    app.fakeUserAccountModel().setLoggedIn(true);
    replyList(nlohmann::json::object());  // a malformed reply: the run ends without a merge
    job->runSynchronizationJob();
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(apiStandIn.requests().size(), 1u);
    EXPECT_EQ(apiStandIn.requestCount(listPath), 1u);
}

TEST_F(NotebookSynchronizationJobTest, ARunDuringADownloadWaitsForItAndKeepsTheStopUntilThen) {
    holdList();
    job->runSynchronizationJob();
    ASSERT_TRUE(apiStandIn.waitForRequests(1));
    job->stopJob();
    job->runSynchronizationJob();
    job->runSynchronizationJob();
    EXPECT_TRUE(Access::stopRequested(*job));  // the ignored runs kept the stop request
    EXPECT_TRUE(Access::listJobRunning(*job));

    apiStandIn.reply("GET", listPath, ScriptedReply::empty(500));
    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(apiStandIn.requestCount(listPath), 2u) << "the runs asked for after the stop follow the download";
    EXPECT_FALSE(Access::stopRequested(*job)) << "the run that followed cleared the stop";
}

// A stop drops the runs asked for before it, as it ends the run under way; a run asked for after
// it (the app active again while the download of before is still out) follows the download and
// clears the stop, as a run does whenever it starts.
TEST_F(NotebookSynchronizationJobTest, AStopDuringADownloadDropsTheRunsAskedBeforeItButNotOneAskedAfter) {
    struct Case {
        const char* name;
        std::vector<std::function<void()>> duringTheDownload;
        std::size_t downloads;
        bool stopStays;
    };
    auto run = [&] { job->runSynchronizationJob(); };
    auto stop = [&] { job->stopJob(); };
    const std::vector<Case> cases = {
        {"run, then stop", {run, stop}, 1, true},
        {"stop, then run", {stop, run}, 2, false},
        {"run, stop, run", {run, stop, run}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apiStandIn.clearRecord();
        holdList();
        replyList(twoNotes());
        apiStandIn.reply("GET", stepsPath, ScriptedReply::text("{}"));
        job->runSynchronizationJob();
        ASSERT_TRUE(apiStandIn.waitForRequests(1));
        for (const auto& step : c.duringTheDownload) step();

        apiStandIn.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return apiStandIn.requestCount(listPath) == c.downloads && Access::quiet(*job); }));
        EXPECT_EQ(apiStandIn.requestCount(listPath), c.downloads);
        EXPECT_EQ(Access::stopRequested(*job), c.stopStays);
        EXPECT_EQ(apiStandIn.requestCount(stepsPath), c.stopStays ? 0u : 2u) << "the steps part runs unless stopped";
        // The next case starts with every note uncached again.
        replyList(nlohmann::json::array());
        job->runSynchronizationJob();
        ASSERT_TRUE(waitQuiet());
    }
}

// A note edited while the download is out: the list on its way predates the edit, so the runs
// asked for meanwhile make one more run once it has been handled, whatever became of it.
TEST_F(NotebookSynchronizationJobTest, RunsAskedForDuringADownloadMakeOneMoreRunAfterIt) {
    struct Case {
        const char* name;
        ScriptedReply first;
        int merges;
    };
    auto noted = [](const std::string& notes, int minute) {
        nlohmann::json note = record("a", "x+1=2", minute);
        note["notes"] = notes;
        return nlohmann::json::array({note});
    };
    auto notesOf = [&]() -> std::optional<std::string> {
        auto entry = repository().getNotebookEntry("x+1=2");
        if (!entry || !entry->count("notes")) return std::nullopt;
        return entry->at("notes").asString();
    };
    const std::vector<Case> cases = {
        {"merged", ScriptedReply::json(noted("before the edit", 1)), 2},
        {"refused", ScriptedReply::empty(500), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apiStandIn.clearRecord();
        completes = 0;
        apiStandIn.replySequence(
            "GET", listPath, {c.first, ScriptedReply::json(noted(std::string("after the edit, ") + c.name, 2))});
        holdList();
        job->runSynchronizationJob();
        ASSERT_TRUE(apiStandIn.waitForRequests(1));
        job->runSynchronizationJob();
        job->runSynchronizationJob();
        EXPECT_EQ(apiStandIn.requestCount(listPath), 1u);

        apiStandIn.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return apiStandIn.requestCount(listPath) == 2 && Access::quiet(*job); }));
        EXPECT_EQ(apiStandIn.requestCount(listPath), 2u) << "one more run, however many were asked";
        EXPECT_EQ(completes, c.merges);
        EXPECT_EQ(notesOf(), std::optional<std::string>(std::string("after the edit, ") + c.name));
    }
}

TEST_F(NotebookSynchronizationJobTest, AFailedOrMalformedDownloadEndsTheRunAndTheNextRunDownloadsAgain) {
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    const std::vector<Case> cases = {
        {"refused", ScriptedReply::json(nlohmann::json::array({record("r1", "x+1=2", 1)}), 500)},
        {"not JSON", ScriptedReply::text("<html>")},
        {"an object", ScriptedReply::json({{"_id", "r1"}})},
        {"a number among the records", ScriptedReply::json(nlohmann::json::array({record("r1", "x+1=2", 1), 7}))},
    };
    seed(1, "stored ", false);
    std::size_t downloads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apiStandIn.reply("GET", listPath, c.reply);
        job->runSynchronizationJob();
        ++downloads;
        ASSERT_TRUE(waitQuiet());
        EXPECT_EQ(apiStandIn.requestCount(listPath), downloads);  // each run downloaded anew
        EXPECT_FALSE(Access::stepJobRunning(*job));
    }
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(apiStandIn.requestCount(stepsPath), 0u);
    EXPECT_EQ(repository().noteCount(), 1);  // the store was not touched
    EXPECT_EQ(stepsOf("stored 0"), std::nullopt);
}

// The list arrives after its user has gone: merging it would bring the notebook back. A user who
// signed in meanwhile gets their own list in the run that follows.
TEST_F(NotebookSynchronizationJobTest, AListForAUserWhoIsNoLongerSignedInIsDropped) {
    struct Case {
        const char* name;
        bool otherUserSignsIn;
    };
    for (const Case c : {Case{"signed out", false}, Case{"another user signed in", true}}) {
        SCOPED_TRACE(c.name);
        app.fakeUserAccountModel().setLoggedIn(true, "user-1");
        seed(2, "mine ", false);
        apiStandIn.replySequence(
            "GET", listPath,
            {ScriptedReply::json(nlohmann::json::array({record("mine 0", "mine 0", 1), record("new", "new", 2)})),
             ScriptedReply::json(nlohmann::json::array({record("theirs", "theirs", 3)}))});
        holdList();
        apiStandIn.clearRecord();
        job->runSynchronizationJob();
        ASSERT_TRUE(apiStandIn.waitForRequests(1));

        // What a sign-out does while the download is under way, the run it triggers included.
        job->stopJob();
        app.fakeUserAccountModel().setLoggedIn(false);
        controller->logout();
        job->runSynchronizationJob();
        if (c.otherUserSignsIn) {
            app.fakeUserAccountModel().setLoggedIn(true, "user-2");
            job->runSynchronizationJob();  // still downloading: it follows the download
        }
        apiStandIn.releaseHeld();
        ASSERT_TRUE(waitQuiet());
        if (c.otherUserSignsIn) {
            EXPECT_EQ(apiStandIn.requestCount(listPath), 2u);
            EXPECT_EQ(completes, 1) << "only the list of the user now signed in is merged";
            EXPECT_EQ(repository().noteCount(), 1);
            EXPECT_TRUE(repository().getNotebookEntry("theirs").has_value());
        } else {
            EXPECT_EQ(apiStandIn.requestCount(listPath), 1u);
            EXPECT_EQ(completes, 0);
            EXPECT_EQ(repository().noteCount(), 0);
            EXPECT_EQ(apiStandIn.requestCount(stepsPath), 0u);
        }
        // The next case starts with nobody's notes.
        completes = 0;
        controller->logout();
    }
}

// Signed in as seen from the main thread, signed out as seen from anywhere else: the user signs out
// after the list has arrived and before the job's queue merges it.
class SignsOutBeforeTheMerge final : public norvalix::UserAccountModelType {
public:
    std::string UserAccountStateUpdate() const override { return "UserAccountStateUpdate"; }
    std::string UserAccountInfoUpdated() const override { return "UserAccountInfoUpdatedNotification"; }
    std::string connectedID() const override { return platform::isMainThread() ? "user-1" : ""; }
    bool isLoggedIn() const override { return platform::isMainThread(); }
    void consume(const nlohmann::json&) override {}
    void refreshUserData() override {}
    void logOut() override {}
    void logoutUserAndPromptForLogin() override {}
    platform::Task<void> updateAccountInfo(const std::string&, const std::string&) override {
        return platform::Task<void>::completed();
    }
};

TEST_F(NotebookSynchronizationJobTest, AListWhoseUserSignsOutBeforeTheMergeIsDropped) {
    SignsOutBeforeTheMerge account;
    app.setUserAccountModel(&account);
    seed(1, "kept ", false);
    replyList(nlohmann::json::array());  // merged, it would delete the stored note
    job->runSynchronizationJob();
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(apiStandIn.requestCount(listPath), 1u);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(repository().noteCount(), 1);
    EXPECT_EQ(apiStandIn.requestCount(stepsPath), 0u);
    app.setUserAccountModel(nullptr);
}

// ---- Runs that merge ------------------------------------------------------------------------------

TEST_F(NotebookSynchronizationJobTest, AGoodListIsMergedAnnouncedAndItsNotesCachedOneRequestAtATime) {
    ASSERT_NO_FATAL_FAILURE(startRunWithHeldSteps(nlohmann::json::array(
        {record("a", "older", 1), record("b", "newest", 3), record("g", "graph", 4, "Graphing Calculator")})));
    EXPECT_EQ(completes, 1);  // announced before the steps part began
    EXPECT_EQ(repository().noteCount(), 3);
    EXPECT_THAT(stepsQueries(), ElementsAre("newest"));
    const auto first = apiStandIn.requests(stepsPath).at(0);
    EXPECT_EQ(first.queryValue("origin"), "notebookcache");
    EXPECT_EQ(first.queryValue("userId"), "nolog");
    EXPECT_EQ(first.queryValue("solutionRequest"), std::nullopt);
    EXPECT_EQ(first.queryValue("license"), "Unlimited");

    holdSteps();  // the first reply goes
    ASSERT_TRUE(waitForStepsRequests(2));
    // The next request leaves only after the reply before it was stored.
    EXPECT_EQ(stepsOf("newest"), "steps 1");
    EXPECT_THAT(stepsQueries(), ElementsAre("newest", "older"));

    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(stepsOf("older"), "steps 2");
    EXPECT_EQ(stepsOf("graph"), std::nullopt);  // never cached
    EXPECT_THAT(stepsQueries(), ElementsAre("newest", "older"));
    EXPECT_FALSE(Access::stepJobRunning(*job));
    EXPECT_EQ(completes, 1);
}

TEST_F(NotebookSynchronizationJobTest, AnEmptyListDeletesEveryNoteAndTheStepsPartEndsAtOnce) {
    seed(2, "gone ", false);
    replyList(nlohmann::json::array());
    job->runSynchronizationJob();
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(repository().noteCount(), 0);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(apiStandIn.requestCount(stepsPath), 0u);
    EXPECT_FALSE(Access::stepJobRunning(*job));
    Waiter after(job);
    EXPECT_TRUE(waitUntil([&] { return after.returned(); }));
}

TEST_F(NotebookSynchronizationJobTest, AFailedStepsRequestEndsTheStepsPartAndLeavesTheNoteUncached) {
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    const std::vector<Case> cases = {{"refused", ScriptedReply::text("steps", 500)},
                                     {"the service's null", ScriptedReply::text("null")}};
    replyList(twoNotes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apiStandIn.clearRecord();
        apiStandIn.reply("GET", stepsPath, c.reply);
        job->runSynchronizationJob();
        ASSERT_TRUE(waitQuiet());
        // Every steps part starts with the newest uncached note, so it ends there again.
        EXPECT_THAT(stepsQueries(), ElementsAre("newest"));
        EXPECT_EQ(stepsOf("newest"), std::nullopt);
        EXPECT_EQ(stepsOf("older"), std::nullopt);
        EXPECT_FALSE(Access::stepJobRunning(*job));
    }
}

TEST_F(NotebookSynchronizationJobTest, StopDuringTheStepsPartStoresTheReplyInFlightAndThenStops) {
    struct Case {
        const char* name;
        bool runBeforeTheNextStep;  // cancels the stop: the steps part goes on
    };
    for (const Case c : {Case{"stop", false}, Case{"stop, then a run", true}}) {
        SCOPED_TRACE(c.name);
        controller->logout();
        apiStandIn.clearRecord();
        ASSERT_NO_FATAL_FAILURE(startRunWithHeldSteps(twoNotes()));
        const int completesBefore = completes;
        Waiter waiter(job);
        ASSERT_TRUE(waitUntil([&] { return Access::waiters(*job) == 1; }));

        job->stopJob();
        if (c.runBeforeTheNextStep) {
            job->runSynchronizationJob();
            EXPECT_FALSE(Access::stopRequested(*job));
            // The new download merges while the old steps part waits for its reply; no second
            // steps part starts next to it.
            ASSERT_TRUE(waitUntil([&] { return completes == completesBefore + 1 && !Access::listJobRunning(*job); }));
            EXPECT_EQ(apiStandIn.requestCount(listPath), 2u);
            EXPECT_EQ(apiStandIn.requestCount(stepsPath), 1u);
            EXPECT_FALSE(waiter.returned());
        }
        apiStandIn.releaseHeld();
        ASSERT_TRUE(waitQuiet());
        EXPECT_EQ(stepsOf("newest"), "steps 1");
        if (c.runBeforeTheNextStep) {
            EXPECT_THAT(stepsQueries(), ElementsAre("newest", "older"));
            EXPECT_EQ(stepsOf("older"), "steps 2");
        } else {
            EXPECT_THAT(stepsQueries(), ElementsAre("newest"));
            EXPECT_EQ(stepsOf("older"), std::nullopt);
        }
        EXPECT_FALSE(Access::stepJobRunning(*job));
        EXPECT_TRUE(waitUntil([&] { return waiter.returned(); }));
    }
}

TEST_F(NotebookSynchronizationJobTest, ASignedOutRunDuringTheStepsPartReleasesTheWaiterAndTheReplyIsStillStored) {
    ASSERT_NO_FATAL_FAILURE(startRunWithHeldSteps(twoNotes()));
    Waiter waiter(job);
    ASSERT_TRUE(waitUntil([&] { return Access::waiters(*job) == 1; }));

    app.fakeUserAccountModel().setLoggedIn(false);
    job->runSynchronizationJob();
    EXPECT_FALSE(Access::stepJobRunning(*job));
    EXPECT_TRUE(waitUntil([&] { return waiter.returned(); }));
    EXPECT_EQ(apiStandIn.requestCount(listPath), 1u);

    // The request in flight completes, is stored, and the loop goes on: nobody asked it to stop.
    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(stepsOf("newest"), "steps 1");
    EXPECT_EQ(stepsOf("older"), "steps 2");
}

TEST_F(NotebookSynchronizationJobTest, SigningBackInWhileAStepsRequestIsInFlightStartsNoSecondLoop) {
    ASSERT_NO_FATAL_FAILURE(startRunWithHeldSteps(twoNotes()));
    app.fakeUserAccountModel().setLoggedIn(false);
    job->runSynchronizationJob();  // the steps part counts as idle, its request is still out
    app.fakeUserAccountModel().setLoggedIn(true, "user-1");
    job->runSynchronizationJob();
    ASSERT_TRUE(waitUntil([&] { return completes == 2 && !Access::listJobRunning(*job); }));
    EXPECT_TRUE(Access::stepJobRunning(*job));  // the loop still out is this run's steps part

    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitQuiet());
    EXPECT_THAT(stepsQueries(), ElementsAre("newest", "older"));  // each note asked for once
    EXPECT_FALSE(Access::stepJobRunning(*job));
}

TEST_F(NotebookSynchronizationJobTest, PassingTheCacheLimitEndsTheStepsPartWithoutARequest) {
    ASSERT_NO_FATAL_FAILURE(startRunWithHeldSteps(twoNotes()));
    // With the reply in flight stored, 20001 notes hold steps: one more than the limit.
    seed(20000, "cached ", true);
    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(stepsOf("newest"), "steps 1");
    EXPECT_THAT(stepsQueries(), ElementsAre("newest"));
    EXPECT_EQ(stepsOf("older"), std::nullopt);
}

TEST_F(NotebookSynchronizationJobTest, EveryWaiterOfARunIsReleasedWhenItEndsAndALaterRunHasItsOwnEvent) {
    ASSERT_NO_FATAL_FAILURE(startRunWithHeldSteps(nlohmann::json::array({record("a", "only", 1)})));
    Waiter first(job), second(job);
    ASSERT_TRUE(waitUntil([&] { return Access::waiters(*job) == 2; }));

    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitQuiet());
    // A later run starts at once, before the waiters may have woken; they belong to the run that
    // ended and go all the same.
    holdList();
    job->runSynchronizationJob();
    EXPECT_TRUE(waitUntil([&] { return first.returned() && second.returned(); }));

    // The later run is waited for: the earlier run's end does not let its waiter through.
    Waiter later(job);
    ASSERT_TRUE(waitUntil([&] { return Access::waiters(*job) == 1; }));
    EXPECT_FALSE(later.returned());
    apiStandIn.reply("GET", listPath, ScriptedReply::empty(500));
    apiStandIn.releaseHeld();
    EXPECT_TRUE(waitUntil([&] { return later.returned(); }));
    EXPECT_TRUE(waitQuiet());
}

}  // namespace
