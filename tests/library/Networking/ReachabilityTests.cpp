// The connectivity monitor over a reachability manager that the test drives through the
// platform's factory hook.
#include "Classes/Networking/NetworkReachability.hpp"
#include "Classes/Support/BuildSettings.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace {

using norvalix::NetworkReachability;
using platform::ReachabilityStatus;

// Drives NetworkReachability with statuses chosen by the test and checks its connected state and
// the notifications it posts. The fixture installs a factory that hands the monitor one of these
// managers and keeps a raw pointer to it, so a status given to send goes through report to the
// monitor's listener once the main queue is drained. An observer turns each notification into text
// in posts, which the tests compare in order. The factory must be in place before a monitor is
// constructed, because that is when the manager is made.
class DrivenReachabilityManager final : public platform::ReachabilityManager {
public:
    explicit DrivenReachabilityManager(std::string host) : ReachabilityManager(std::move(host)) {}
    // Stopping here, while the derived part still exists, lets a virtual call made during the stop
    // reach this class's endObserving.
    ~DrivenReachabilityManager() override { stopListening(); }
    void send(ReachabilityStatus status) const { report(status); }

protected:
    // Claims success without watching anything, so the statuses come from send alone.
    bool beginObserving() override { return true; }
    void endObserving() override {}
};

class ReachabilityTest : public ::testing::Test {
protected:
    ReachabilityTest() {
        platform::setReachabilityFactoryForTesting([this](const std::string& host) {
            // Recorded before the null check, so a host is noted even when no manager is handed
            // out.
            hosts.push_back(host);
            if (!makeManager) return std::unique_ptr<platform::ReachabilityManager>();
            auto manager = std::make_unique<DrivenReachabilityManager>(host);
            // The pointer is taken before the move and does not own the manager. It dangles once
            // the monitor that received the manager is gone.
            driven = manager.get();
            return std::unique_ptr<platform::ReachabilityManager>(std::move(manager));
        });
        token = platform::NotificationCenter::defaultCenter().addObserver(
            NetworkReachability::InternetConnectionNotification, [this](const platform::Notification& notification) {
                // The pointer form of any_cast gives null on a type mismatch instead of throwing,
                // so a wrong payload shows up in posts as "not a bool".
                const bool* value = std::any_cast<bool>(&notification.object);
                posts.push_back(value != nullptr ? (*value ? "true" : "false") : "not a bool");
                EXPECT_TRUE(notification.userInfo.empty());
            });
    }
    // Both callbacks capture this, so they are detached before the fixture's members go away.
    ~ReachabilityTest() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        platform::setReachabilityFactoryForTesting({});
    }
    // Delivers a status and lets the listener (main queue) run.
    void send(ReachabilityStatus status) {
        // Needs a live monitor made through the factory, since driven is null until then.
        driven->send(status);
        platform::drainMain();
    }

    bool makeManager = true;
    DrivenReachabilityManager* driven = nullptr;
    std::vector<std::string> hosts;
    std::vector<std::string> posts;
    platform::ObserverToken token;
};

TEST_F(ReachabilityTest, StatusSequenceTable) {
    using S = ReachabilityStatus;
    struct Step {
        S status;
        // When true, setSnapshotMode is called just before this step's status is sent.
        bool snapshotBefore = false;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> posts;
        bool connected;
    };
    // Posts follow changes of the connected state, not reports. In the lost connection case Wi-Fi
    // posts "true", notReachable posts "false", and notDetermined adds nothing because the state
    // is already false. After a snapshot call even a cellular report counts as offline, and the
    // later Wi-Fi report does not bring the connection back.
    const std::vector<Case> cases = {
        {"starts offline, posts nothing", {{S::notReachable}}, {}, false},
        {"first reachable posts true", {{S::reachableViaEthernetOrWiFi}}, {"true"}, true},
        {"Wi-Fi then cellular posts once", {{S::reachableViaEthernetOrWiFi}, {S::reachableViaCellular}}, {"true"}, true},
        {"lost connection posts false",
         {{S::reachableViaEthernetOrWiFi}, {S::notReachable}, {S::notDetermined}},
         {"true", "false"},
         false},
        {"snapshot turns the next report offline",
         {{S::reachableViaEthernetOrWiFi}, {S::reachableViaCellular, true}, {S::reachableViaEthernetOrWiFi}},
         {"true", "false"},
         false},
        {"snapshot before any report never connects",
         {{S::reachableViaEthernetOrWiFi, true}, {S::reachableViaCellular}},
         {},
         false},
    };
    for (const Case& c : cases) {
        posts.clear();
        platform::ConsoleCapture console;
        // A fresh monitor for each case starts disconnected and carries no snapshot mode over from
        // the case before.
        NetworkReachability monitor;
        ASSERT_NE(driven, nullptr);
        EXPECT_FALSE(monitor.hasInternetConnection());
        for (const Step& step : c.steps) {
            if (step.snapshotBefore) monitor.setSnapshotMode();
            send(step.status);
        }
        EXPECT_EQ(posts, c.posts) << c.name;
        EXPECT_EQ(monitor.hasInternetConnection(), c.connected) << c.name;
        EXPECT_TRUE(console.contains("Reachability: ")) << c.name;
        // Cleared so that the next round's null check proves a new manager was made, not that an
        // old pointer was left behind.
        driven = nullptr;
    }
    EXPECT_EQ(hosts.front(), NetworkReachability::watchedHost());
}

TEST_F(ReachabilityTest, WatchesTheApiHostOfTheSettingsInForceWhenItIsMade) {
    // The settings are shared by the whole process. A destructor resets them even when an ASSERT
    // leaves the test early, and as the first local it runs after the monitors are destroyed.
    struct Restore {
        ~Restore() { norvalix::BuildSettings::reset(); }
    } restore;
    const std::string compiledIn = norvalix::BuildSettings::current().apiHost;
    {
        NetworkReachability monitor;
        EXPECT_EQ(monitor.host(), compiledIn);
    }
    // The two hosts differ only in port, so a monitor that picked the recognition host would be
    // caught by the comparisons below.
    ASSERT_EQ(norvalix::BuildSettings::use({{"apiHost", "127.0.0.1:4567"}, {"ocrHost", "127.0.0.1:4568"}}), std::nullopt);
    NetworkReachability local;
    EXPECT_EQ(local.host(), "127.0.0.1:4567");
    EXPECT_EQ(hosts.back(), "127.0.0.1:4567") << "the manager watches the API host, not the recognition host";

    // It keeps the host it was made with: later settings do not move it.
    ASSERT_EQ(norvalix::BuildSettings::use({{"apiHost", "127.0.0.1:9"}}), std::nullopt);
    EXPECT_EQ(local.host(), "127.0.0.1:4567");
    // driven now belongs to local, the last monitor made, so this shows it still works after the
    // settings changed.
    send(ReachabilityStatus::reachableViaEthernetOrWiFi);
    EXPECT_TRUE(local.hasInternetConnection());
}

TEST_F(ReachabilityTest, ALoopbackServiceCountsAsReachableWithTheRealManager) {
    struct Restore {
        ~Restore() { norvalix::BuildSettings::reset(); }
    } restore;
    // Removes the fixture's factory, so driven stays null and send cannot be used in this test.
    platform::setReachabilityFactoryForTesting({});
    ASSERT_EQ(norvalix::BuildSettings::use({{"apiHost", "127.0.0.1:4567"}}), std::nullopt);
    NetworkReachability monitor;
    // The status arrives through the main queue at a time the test does not control, so it waits
    // up to ten seconds. The test starts no server on that port.
    EXPECT_TRUE(platform::runMainUntil([&] { return monitor.hasInternetConnection(); }, std::chrono::seconds(10)));
    EXPECT_EQ(posts, std::vector<std::string>{"true"});
}

TEST_F(ReachabilityTest, WithoutAManagerStaysDisconnected) {
    // Has to be set before the monitor exists, because the factory reads it during construction.
    makeManager = false;
    NetworkReachability monitor;
    // Gives any queued notification the chance to run, so that empty posts means none was sent.
    platform::drainMain();
    EXPECT_FALSE(monitor.hasInternetConnection());
    EXPECT_TRUE(posts.empty());
}

}  // namespace
