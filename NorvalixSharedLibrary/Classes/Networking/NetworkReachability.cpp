#include "Classes/Networking/NetworkReachability.hpp"

#include "Classes/Support/BuildSettings.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace norvalix {

std::string NetworkReachability::watchedHost() { return BuildSettings::current().apiHost; }

NetworkReachability::NetworkReachability()
    : host_(watchedHost()), reachabilityManager_(platform::ReachabilityManager::makeForHost(host_)) {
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
