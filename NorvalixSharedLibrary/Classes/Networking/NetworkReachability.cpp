#include "Classes/Networking/NetworkReachability.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/NotificationCenter.hpp"

// The service's API host; the build may set it.
#ifndef NORVALIX_API_HOST
#define NORVALIX_API_HOST "api.norvalix.com"
#endif

namespace norvalix {

const char* NetworkReachability::watchedHost() { return NORVALIX_API_HOST; }

NetworkReachability::NetworkReachability()
    : reachabilityManager_(platform::ReachabilityManager::makeForHost(watchedHost())) {
    // Without a manager the state stays disconnected.
    if (!reachabilityManager_) return;
    // The manager is ours and stops delivering when destroyed, so `this` outlives every call.
    reachabilityManager_->setListener([this](platform::ReachabilityStatus status) { statusChanged(status); });
    reachabilityManager_->startListening();
}

NetworkReachability::~NetworkReachability() {
    if (reachabilityManager_) reachabilityManager_->stopListening();
}

void NetworkReachability::statusChanged(platform::ReachabilityStatus status) {
    platform::consolePrint(std::string("Reachability: ") + platform::reachabilityStatusText(status));
    const bool offline = !platform::isReachable(status) || snapshot_.load();
    // Only the listener writes the state, one status at a time, so read-then-write is safe.
    if (offline != hasInternetConnection_.load()) return;
    hasInternetConnection_.store(!offline);
    platform::NotificationCenter::defaultCenter().post(InternetConnectionNotification, std::any(!offline));
}

}  // namespace norvalix
