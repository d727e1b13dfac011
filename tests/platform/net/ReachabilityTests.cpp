// The reachability manager: changes only reach the listener, on the main queue, while
// listening; the test factory; and the Linux manager for a loopback host.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/net/Reachability.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace platform;
using Status = ReachabilityStatus;

// A manager the test drives: `drive` reports a status as a real manager's watcher would.
class FakeReachability final : public ReachabilityManager {
public:
    explicit FakeReachability(std::string host) : ReachabilityManager(std::move(host)) {}
    // Stops here and not in the base class: once this destructor has finished, a virtual call no
    // longer reaches this class's `endObserving`, so a later stop would miss it.
    ~FakeReachability() override { stopListening(); }
    void drive(Status status) { report(status); }
    // How often observing was begun and ended, which shows whether a repeated start or a stop
    // really reached the subclass.
    std::atomic<int> begins{0}, ends{0};
    bool refuseToStart = false;

private:
    bool beginObserving() override {
        ++begins;
        // A refused start is still counted in `begins`. The false returned here is what makes
        // `startListening` fail.
        return !refuseToStart;
    }
    void endObserving() override { ++ends; }
};

// What a listener heard, in order. The listener writes here through a reference, so this must
// still exist whenever the main queue runs a delivery that is pending.
struct Listened {
    std::vector<Status> statuses;
    bool allOnMain = true;
};

// Replaces the manager's listener with one that appends to `into`. It does not start the manager,
// so tests can look at what happens before the start.
void listen(ReachabilityManager& manager, Listened& into) {
    manager.setListener([&into](Status status) {
        // Once false it stays false: a single delivery off the main thread is enough to fail the
        // check at the end.
        into.allOnMain = into.allOnMain && isMainThread();
        into.statuses.push_back(status);
    });
}

class ReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // From here on `makeForHost` gets its managers from this lambda. It captures the fixture,
        // so it must not outlive the test that set it.
        setReachabilityFactoryForTesting([this](const std::string& host) -> std::unique_ptr<ReachabilityManager> {
            requestedHost = host;
            if (makeNone) return nullptr;
            auto fake = std::make_unique<FakeReachability>(host);
            // Keeps a plain pointer before ownership goes to the caller, since a test needs the
            // fake's own `drive` and counters and `makeForHost` returns the base type.
            made = fake.get();
            return fake;
        });
    }
    // Takes away the factory that points into this fixture, so that the Linux tests below get the
    // real manager.
    void TearDown() override { setReachabilityFactoryForTesting(nullptr); }

    std::string requestedHost;
    bool makeNone = false;
    // Not owning: valid only while the manager last returned by `makeForHost` lives. Each new fake
    // overwrites it.
    FakeReachability* made = nullptr;
};

TEST_F(ReachabilityTest, TheListenerHearsChangesOnlyOnTheMainQueue) {
    // Each case gives the statuses the fake reports and those the listener should hear. In the
    // repeats case five reports become three deliveries, because the second and the fourth equal
    // the status before them.
    const struct {
        const char* label;
        std::vector<Status> reported;
        std::vector<Status> heard;
    } cases[] = {
        {"starts offline", {Status::notReachable}, {Status::notReachable}},
        {"the first determined status is a change", {Status::reachableViaEthernetOrWiFi}, {Status::reachableViaEthernetOrWiFi}},
        {"repeats are not changes",
         {Status::reachableViaEthernetOrWiFi, Status::reachableViaEthernetOrWiFi, Status::reachableViaCellular,
          Status::reachableViaCellular, Status::notReachable},
         {Status::reachableViaEthernetOrWiFi, Status::reachableViaCellular, Status::notReachable}},
        {"not determined first is no change", {Status::notDetermined, Status::notReachable}, {Status::notReachable}},
    };
    for (const auto& c : cases) {
        auto manager = ReachabilityManager::makeForHost("api.example.com");
        ASSERT_TRUE(manager);
        ASSERT_EQ(manager.get(), made);
        Listened listened;
        listen(*manager, listened);
        ASSERT_TRUE(manager->startListening());
        for (Status status : c.reported) made->drive(status);
        // The status is up to date as soon as `drive` returns, before the main queue has run and
        // so before the listener has heard of it.
        EXPECT_EQ(manager->status(), c.reported.back()) << c.label;
        // Waits for at least the expected number. The drain after it then runs whatever is still
        // queued, so that one delivery too many shows up in the comparison.
        ASSERT_TRUE(runMainUntil([&] { return listened.statuses.size() >= c.heard.size(); })) << c.label;
        drainMain();
        EXPECT_EQ(listened.statuses, c.heard) << c.label;
        EXPECT_TRUE(listened.allOnMain) << c.label;
    }
}

TEST_F(ReachabilityTest, NothingIsHeardBeforeStartingOrAfterStopping) {
    auto manager = ReachabilityManager::makeForHost("api.example.com");
    Listened listened;
    listen(*manager, listened);
    made->drive(Status::reachableViaEthernetOrWiFi);
    EXPECT_EQ(manager->status(), Status::notDetermined) << "reports before start are not taken";

    ASSERT_TRUE(manager->startListening());
    EXPECT_TRUE(manager->startListening());
    EXPECT_EQ(made->begins, 1) << "starting twice starts once";
    made->drive(Status::reachableViaEthernetOrWiFi);
    // The change was taken, so its delivery is already queued. Stopping must make that delivery
    // come to nothing when the queue runs.
    manager->stopListening();  // before the queued delivery runs
    made->drive(Status::notReachable);
    drainMain();
    EXPECT_TRUE(listened.statuses.empty());
    EXPECT_EQ(made->ends, 1);
    EXPECT_FALSE(manager->isListening());
    // Stopping keeps the last status taken while listening; the `notReachable` driven after the
    // stop did not replace it.
    EXPECT_EQ(manager->status(), Status::reachableViaEthernetOrWiFi);
}

TEST_F(ReachabilityTest, AManagerGoneBeforeDeliveryDeliversNothing) {
    auto manager = ReachabilityManager::makeForHost("api.example.com");
    Listened listened;
    listen(*manager, listened);
    manager->startListening();
    made->drive(Status::notReachable);
    // Destroys the manager while its delivery is still queued. Draining must neither call the
    // listener nor touch the manager that is gone.
    manager.reset();
    drainMain();
    EXPECT_TRUE(listened.statuses.empty());
}

TEST_F(ReachabilityTest, FactoryDecidesWhatIsMadeAndAStartCanFail) {
    // The fixture's factory would make a fake for this too, so the null result comes from
    // `makeForHost` turning down the empty host itself.
    EXPECT_FALSE(ReachabilityManager::makeForHost("")) << "no host, no manager";
    makeNone = true;
    EXPECT_FALSE(ReachabilityManager::makeForHost("api.example.com"));
    // The factory was asked and its null was passed on, so no other manager was put in its place.
    EXPECT_EQ(requestedHost, "api.example.com");

    makeNone = false;
    auto manager = ReachabilityManager::makeForHost("api.example.com");
    made->refuseToStart = true;
    EXPECT_FALSE(manager->startListening());
    EXPECT_FALSE(manager->isListening());
}

TEST_F(ReachabilityTest, StatusTextsAndReachability) {
    EXPECT_STREQ(reachabilityStatusText(Status::notDetermined), "unknown");
    EXPECT_STREQ(reachabilityStatusText(Status::notReachable), "notReachable");
    EXPECT_STREQ(reachabilityStatusText(Status::reachableViaEthernetOrWiFi), "reachable(ethernetOrWiFi)");
    EXPECT_STREQ(reachabilityStatusText(Status::reachableViaCellular), "reachable(cellular)");
    EXPECT_FALSE(isReachable(Status::notDetermined));
    EXPECT_FALSE(isReachable(Status::notReachable));
    EXPECT_TRUE(isReachable(Status::reachableViaEthernetOrWiFi));
    EXPECT_TRUE(isReachable(Status::reachableViaCellular));
}

// The real manager; loopback hosts only, which it never resolves over the network.
TEST(LinuxReachabilityTest, ALoopbackHostIsReachableAtTheFirstPoll) {
    for (const char* host : {"127.0.0.1:8080", "localhost", "[::1]:443"}) {
        auto manager = ReachabilityManager::makeForHost(host);
        ASSERT_TRUE(manager) << host;
        Listened listened;
        listen(*manager, listened);
        ASSERT_TRUE(manager->startListening()) << host;
        ASSERT_TRUE(runMainUntil([&] { return !listened.statuses.empty(); })) << host;
        EXPECT_EQ(listened.statuses, std::vector<Status>{Status::reachableViaEthernetOrWiFi}) << host;
        EXPECT_TRUE(manager->isReachable()) << host;
        EXPECT_TRUE(listened.allOnMain);
    }
}

}  // namespace
