/*
 * Keeps the process-wide crash-report client in one slot, and implements the client that holds its
 * reports in memory. One mutex guards the start count and the lists of errors, log lines and
 * custom values; writers append under it and readers return copies, so no reference to guarded
 * data gets out.
 */
#include "platform/sdk/CrashReportClient.hpp"

#include "platform/sdk/SharedClient.hpp"

namespace platform {
namespace {

sdkdetail::SharedClient<CrashReportClient, RecordingCrashReportClient>& crashReportClientSlot() {
    static sdkdetail::SharedClient<CrashReportClient, RecordingCrashReportClient> shared;
    return shared;
}

}  // namespace

std::shared_ptr<CrashReportClient> CrashReportClient::shared() { return crashReportClientSlot().get(); }
void CrashReportClient::setShared(std::shared_ptr<CrashReportClient> client) { crashReportClientSlot().set(std::move(client)); }

void RecordingCrashReportClient::start() {
    std::lock_guard guard(mutex_);
    ++starts_;
}

// Stores no user info at all, which stays distinct from an empty JSON value passed to the other
// overload.
void RecordingCrashReportClient::recordError(const Error& error) {
    std::lock_guard guard(mutex_);
    records_.push_back({error, std::nullopt});
}

void RecordingCrashReportClient::recordError(const Error& error, const nlohmann::json& userInfo) {
    std::lock_guard guard(mutex_);
    records_.push_back({error, userInfo});
}

void RecordingCrashReportClient::log(const std::string& line) {
    std::lock_guard guard(mutex_);
    lines_.push_back(line);
}

void RecordingCrashReportClient::setCustomValue(const std::string& value, const std::string& key) {
    std::lock_guard guard(mutex_);
    // The arguments come value first, but the pair is stored key first. An earlier entry for the
    // same key stays in the list.
    customValues_.emplace_back(key, value);
}

int RecordingCrashReportClient::startCount() const {
    std::lock_guard guard(mutex_);
    return starts_;
}

std::vector<RecordingCrashReportClient::Record> RecordingCrashReportClient::records() const {
    std::lock_guard guard(mutex_);
    return records_;
}

std::vector<std::string> RecordingCrashReportClient::lines() const {
    std::lock_guard guard(mutex_);
    return lines_;
}

std::optional<std::string> RecordingCrashReportClient::customValue(const std::string& key) const {
    std::lock_guard guard(mutex_);
    // Searched from the newest entry back, so the last value set wins: after "a" and then "b" for
    // one key, this gives "b".
    for (auto it = customValues_.rbegin(); it != customValues_.rend(); ++it) {
        if (it->first == key) return it->second;
    }
    return std::nullopt;
}

}  // namespace platform
