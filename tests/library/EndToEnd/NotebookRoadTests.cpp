// The whole notebook road with the real parts against the loopback stand-in: the service client,
// the account model, the store, the synchronisation job, the steps finder and the cached-steps log
// queue. A user signs in; the notebook downloads and merges; the job caches the steps of each note
// one request at a time; a saved problem opens from the cache with the connection down and its use
// is queued, then sent once the connection is back; a note deleted on the service leaves the store
// at the next run; and a sign-out while a download is in flight leaves the store empty.
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Interfaces/NoteFetchingStrategyType.hpp"
#include "Classes/Jobs/NotebookSynchronizationJob.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/NoteDataFinder.hpp"
#include "Classes/Model/UserAccountModel.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Support/Logger.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using norvalix::SolutionOrigin;
using testing::ElementsAre;
using testsupport::ScriptedReply;

constexpr const char* listPath = "/api/notebookEntriesForMobileAll";
constexpr const char* stepsPath = "/pub_api/steps";
constexpr const char* cachedLogPath = "/logCachedStepsMobile";
constexpr auto bound = std::chrono::seconds(10);

nlohmann::json record(const std::string& id, const std::string& problem, const char* lastChange,
                      const std::string& savedFrom = "Solutions") {
    return {{"_id", id}, {"problem", problem}, {"savedFrom", savedFrom}, {"lastChange", lastChange}};
}

// The app's way of asking for one problem's steps: the client's steps request, and the topic of a
// reply as its metadata.
class ClientStepsStrategy final : public norvalix::NoteFetchingStrategyType {
public:
    explicit ClientStepsStrategy(norvalix::NetworkingType& networking) : networking_(networking) {}

    void fetchSingleNoteDataWithQuery(const std::string& query, bool shouldLogRequest, SolutionOrigin origin,
                                      CompletionBlock completionBlock) override {
        networking_.getSolutionSteps(query, shouldLogRequest, origin, false,
                                     [completionBlock](bool success, bool nullReply, const std::optional<std::string>& text) {
                                         completionBlock(success, nullReply, text);
                                     });
    }
    std::string getMetadataFromDataWithData(const std::string& data) override {
        auto metadata = networking_.parseJsonSteps(data);
        return metadata && metadata->topic ? *metadata->topic : std::string();
    }

private:
    norvalix::NetworkingType& networking_;
};

// Waits for the job from a background thread, as the application's background task does, while
// the test thread keeps the main queue running.
bool waitForJob(norvalix::NotebookSynchronizationJob& job) {
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread waiter([&job, returned] {
        job.waitForCompletion();
        *returned = true;
    });
    const bool ended = platform::runMainUntil([&] { return returned->load(); }, bound);
    if (ended) {
        waiter.join();
    } else {
        waiter.detach();  // reported as a failure instead of hanging the test
    }
    return ended;
}

class NotebookRoadTest : public ::testing::Test {
protected:
    NotebookRoadTest() {
        app.setUserAccountModel(&accountModel);
        app.setDataController(controller.get());
        app.setNotebookSynchronizationJob(job.get());
        app.setLogger(&logger);
        app.setNoteDataFinder(&finder);
        auto& center = platform::NotificationCenter::defaultCenter();
        completeObserver = platform::ScopedObserver(
            center, center.addObserver(norvalix::NotebookSynchronizationJob::NotebookSynchronizationComplete,
                                       [this](const platform::Notification&) { ++completes; }));
    }
    ~NotebookRoadTest() override {
        job->stopJob();
        apiStandIn.releaseHeld();
        EXPECT_TRUE(waitForJob(*job));
        // The client's requests may still consult the account model from the network thread.
        app.resetNetworking();
    }

    std::optional<std::string> stepsOf(const std::string& problem) {
        auto entry = controller->notebookEntryRepository().getNotebookEntry(problem);
        if (!entry) return std::nullopt;
        auto found = entry->find("stepsData");
        return found == entry->end() ? std::nullopt : found->second.asString();
    }
    std::size_t storedLogCount() {
        auto stored = platform::UserDefaults::standard().array("QueryLogCache");
        return stored ? stored->size() : 0;
    }

    platform::ConsoleCapture console;
    testsupport::ServiceStandIn apiStandIn;
    testsupport::ServiceStandIn ocrStandIn;
    testsupport::FakeApplication app;
    std::shared_ptr<testsupport::FakeConstants> constants = testsupport::FakeConstants::forStandIns(apiStandIn, ocrStandIn);
    norvalix::Networking& networking = app.makeNetworking<norvalix::Networking>(constants);
    norvalix::UserAccountModel accountModel{app};
    std::unique_ptr<norvalix::DataController> controller = std::make_unique<norvalix::DataController>(app);
    norvalix::Logger logger{app};
    ClientStepsStrategy strategy{networking};
    norvalix::NoteDataFinder finder{app, strategy};
    std::shared_ptr<norvalix::NotebookSynchronizationJob> job = std::make_shared<norvalix::NotebookSynchronizationJob>(app);
    std::atomic<int> completes{0};
    platform::ScopedObserver completeObserver;
};

TEST_F(NotebookRoadTest, SignInSyncCacheServeOfflineDeleteAndSignOut) {
    // Sign in.
    apiStandIn.reply("POST", "/mobileLogin", ScriptedReply::json({{"connected", "user-7"}, {"jwt", "tok-7"}}));
    bool signedIn = false;
    networking.logInWith("ada@example.org", "Pa55-word", [&](bool success, const nlohmann::json& reply) {
        ASSERT_TRUE(success);
        accountModel.consume(reply);
        signedIn = true;
    });
    ASSERT_TRUE(platform::runMainUntil([&] { return signedIn; }, bound));
    ASSERT_TRUE(accountModel.isLoggedIn());

    // The first run: download, merge, announce, then the steps of each note, newest first; the
    // graphing calculator's note is never asked for.
    apiStandIn.reply("GET", listPath,
                     ScriptedReply::json(nlohmann::json::array(
                         {record("n1", "x+1=2", "Mar 05, 2019 01:02:03 PM"), record("n2", "2x=4", "Mar 06, 2019 09:00:00 AM"),
                          record("n3", "y=x^2", "Mar 07, 2019 09:00:00 AM", "Graphing Calculator")})));
    const std::string newestSteps = R"({"topic":"Linear equations","steps":["divide by 2"]})";
    const std::string olderSteps = R"({"topic":"Arithmetic","steps":["subtract 1"]})";
    apiStandIn.replySequence("GET", stepsPath, {ScriptedReply::text(newestSteps), ScriptedReply::text(olderSteps)});
    job->runSynchronizationJob();
    ASSERT_TRUE(platform::runMainUntil([&] { return completes == 1 && stepsOf("x+1=2").has_value(); }, bound));
    ASSERT_TRUE(waitForJob(*job));

    const auto stepsRequests = apiStandIn.requests(stepsPath);
    ASSERT_EQ(stepsRequests.size(), 2u);
    EXPECT_EQ(stepsRequests[0].queryValue("query"), "2x=4");
    EXPECT_EQ(stepsRequests[1].queryValue("query"), "x+1=2");
    for (const auto& request : stepsRequests) EXPECT_EQ(request.queryValue("origin"), "notebookcache");
    EXPECT_EQ(stepsOf("2x=4"), newestSteps);
    EXPECT_EQ(stepsOf("x+1=2"), olderSteps);
    EXPECT_EQ(stepsOf("y=x^2"), std::nullopt);
    EXPECT_EQ(controller->notebookEntryRepository().noteCount(), 3);

    // The connection goes down: the saved problem opens from the cache before findData returns,
    // without a request, and its use is queued because the log cannot be sent.
    const int portlessHost = testsupport::closedLoopbackPort();
    const std::string serviceHost = constants->apiHost();
    constants->setApiHost("127.0.0.1:" + std::to_string(portlessHost));
    app.fakeReachability().connected = false;
    logger.resendCachedLogs();  // the app's launch-time resend: reads the empty stored queue
    std::optional<std::pair<std::string, std::string>> served;
    finder.findData("2x=4", "2x=4", false, SolutionOrigin::notebook,
                    [&](const std::string& steps, const std::string& metadata) { served.emplace(steps, metadata); },
                    [&](const std::string& message) { ADD_FAILURE() << "unexpected failure: " << message; });
    ASSERT_TRUE(served.has_value()) << "served from the cache at once";
    EXPECT_EQ(served->first, newestSteps);
    EXPECT_EQ(served->second, "Linear equations");
    ASSERT_TRUE(platform::runMainUntil([&] { return storedLogCount() == 1; }, bound));
    EXPECT_EQ(apiStandIn.requestCount(stepsPath), 2u) << "no request for a cached problem";

    // The connection is back: the queued use is sent and the stored queue empties.
    constants->setApiHost(serviceHost);
    app.fakeReachability().connected = true;
    apiStandIn.reply("POST", cachedLogPath, ScriptedReply::empty());
    logger.resendCachedLogs();
    ASSERT_TRUE(platform::runMainUntil([&] { return apiStandIn.requestCount(cachedLogPath) == 1; }, bound));
    ASSERT_TRUE(platform::runMainUntil([&] { return storedLogCount() == 0; }, bound));
    const auto sentLog = apiStandIn.requests(cachedLogPath).at(0);
    EXPECT_EQ(sentLog.formValue("query"), "2x=4");
    EXPECT_EQ(sentLog.formValue("topic"), "Linear equations");

    // A note deleted on the service leaves the store at the next run; the cached steps of the
    // notes that stay are kept, and nothing new is asked for.
    apiStandIn.reply("GET", listPath,
                     ScriptedReply::json(nlohmann::json::array(
                         {record("n2", "2x=4", "Mar 06, 2019 09:00:00 AM"),
                          record("n3", "y=x^2", "Mar 07, 2019 09:00:00 AM", "Graphing Calculator")})));
    job->runSynchronizationJob();
    ASSERT_TRUE(platform::runMainUntil([&] { return completes == 2; }, bound));
    ASSERT_TRUE(waitForJob(*job));
    EXPECT_FALSE(controller->notebookEntryRepository().getNotebookEntry("x+1=2").has_value());
    EXPECT_EQ(stepsOf("2x=4"), newestSteps);
    EXPECT_EQ(apiStandIn.requestCount(stepsPath), 2u);

    // Sign-out while a download is in flight: the late list is dropped and the store stays empty.
    apiStandIn.reply("GET", "/logout", ScriptedReply::empty());
    apiStandIn.holdUntil("GET", listPath, 1000, std::chrono::seconds(60));
    job->runSynchronizationJob();
    ASSERT_TRUE(platform::runMainUntil([&] { return apiStandIn.requestCount(listPath) == 3; }, bound));
    accountModel.logOut();
    EXPECT_FALSE(accountModel.isLoggedIn());
    EXPECT_EQ(controller->notebookEntryRepository().noteCount(), 0);
    apiStandIn.releaseHeld();
    ASSERT_TRUE(waitForJob(*job));
    EXPECT_EQ(controller->notebookEntryRepository().noteCount(), 0);
    EXPECT_EQ(completes, 2) << "a dropped list is not announced";
    ASSERT_TRUE(platform::runMainUntil([&] { return apiStandIn.requestCount("/logout") == 1; }, bound));
}

}  // namespace
