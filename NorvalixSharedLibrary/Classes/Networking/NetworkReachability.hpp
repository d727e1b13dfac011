#pragma once
// Whether the service's API host can be reached: keeps the last state and posts
// "InternetConnectionNotification" (object: the new state as a bool) on the default notification
// center each time it changes. The application creates it first of all, without arguments; it
// starts watching at once and never stops. Snapshot mode (for making store screenshots) makes
// every later report count as offline, for good.
//
// Threads: `hasInternetConnection` and `setSnapshotMode` from any thread (atomics). Statuses
// arrive, and the notification is posted, on the reachability manager's listener queue (the
// main queue).
// Ownership: owns its reachability manager; destroying it stops the listening.
//
//   platform::ScopedObserver observer(NetworkReachability::InternetConnectionNotification, ...);
//   if (application.networkReachability().hasInternetConnection()) runJob();
#include "Classes/Interfaces/NetworkReachabilityType.hpp"
#include "platform/net/Reachability.hpp"

#include <atomic>
#include <memory>
#include <string>

namespace norvalix {

class NetworkReachability final : public NetworkReachabilityType {
public:
    static constexpr const char* InternetConnectionNotification = "InternetConnectionNotification";
    // The host that a monitor made now watches: the API host of the build's settings
    // (BuildSettings), which the run may point at a local service. The monitor takes it when it is
    // made and keeps it; it does not read the app's constants object.
    static std::string watchedHost();

    NetworkReachability();
    ~NetworkReachability() override;
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

    bool hasInternetConnection() const override { return hasInternetConnection_.load(); }
    // The host this monitor watches.
    const std::string& host() const { return host_; }
    void setSnapshotMode() override { snapshot_.store(true); }

private:
    void statusChanged(platform::ReachabilityStatus status);

    std::atomic<bool> hasInternetConnection_{false};
    std::atomic<bool> snapshot_{false};
    const std::string host_;
    std::unique_ptr<platform::ReachabilityManager> reachabilityManager_;
};

}  // namespace norvalix
