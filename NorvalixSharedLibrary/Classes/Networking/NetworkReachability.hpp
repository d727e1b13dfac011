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

namespace norvalix {

class NetworkReachability final : public NetworkReachabilityType {
public:
    static constexpr const char* InternetConnectionNotification = "InternetConnectionNotification";
    // The watched host: the service's API host as set for the build (not read from the app's
    // constants).
    static const char* watchedHost();

    NetworkReachability();
    ~NetworkReachability() override;
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

    bool hasInternetConnection() const override { return hasInternetConnection_.load(); }
    void setSnapshotMode() override { snapshot_.store(true); }

private:
    void statusChanged(platform::ReachabilityStatus status);

    std::atomic<bool> hasInternetConnection_{false};
    std::atomic<bool> snapshot_{false};
    std::unique_ptr<platform::ReachabilityManager> reachabilityManager_;
};

}  // namespace norvalix
