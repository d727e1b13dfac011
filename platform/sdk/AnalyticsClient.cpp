/*
 * Keeps the process-wide analytics client in one slot, and implements the client that records
 * calls in memory. Recording appends to one of three lists under a single mutex, and the readers
 * copy a list out under the same mutex; the lists only grow.
 */
#include "platform/sdk/AnalyticsClient.hpp"

#include "platform/sdk/SharedClient.hpp"

namespace platform {
namespace {

// A function-local static is built on first use, and thread-safely, so calls during static
// initialisation work too.
sdkdetail::SharedClient<AnalyticsClient, RecordingAnalyticsClient>& analyticsClientSlot() {
    static sdkdetail::SharedClient<AnalyticsClient, RecordingAnalyticsClient> shared;
    return shared;
}

}  // namespace

std::shared_ptr<AnalyticsClient> AnalyticsClient::shared() { return analyticsClientSlot().get(); }
void AnalyticsClient::setShared(std::shared_ptr<AnalyticsClient> client) { analyticsClientSlot().set(std::move(client)); }

void RecordingAnalyticsClient::start(const AnalyticsConfiguration& configuration) {
    std::lock_guard guard(mutex_);
    starts_.push_back(configuration);
}

void RecordingAnalyticsClient::sendScreenView(const std::string& screenName) {
    std::lock_guard guard(mutex_);
    screenViews_.push_back(screenName);
}

// Does not look for an earlier `start`; an event sent before it is kept all the same.
void RecordingAnalyticsClient::sendEvent(const std::string& category, const std::string& action,
                                         const std::string& label, std::optional<long long> value) {
    std::lock_guard guard(mutex_);
    events_.push_back({category, action, label, value});
}

// The copy is made before the guard releases, so the caller can walk it while other threads
// record.
std::vector<AnalyticsConfiguration> RecordingAnalyticsClient::starts() const {
    std::lock_guard guard(mutex_);
    return starts_;
}

std::vector<std::string> RecordingAnalyticsClient::screenViews() const {
    std::lock_guard guard(mutex_);
    return screenViews_;
}

std::vector<RecordingAnalyticsClient::Event> RecordingAnalyticsClient::events() const {
    std::lock_guard guard(mutex_);
    return events_;
}

}  // namespace platform
