#pragma once
// Reports to the service each use of solution steps taken from the notebook's offline cache, and
// keeps the reports whose sending failed in a first-in, first-out queue stored in the standard
// user defaults under "QueryLogCache" (an array of {"query", "topic" when present, "offline":
// "true"/"false"}), so they go out later: the application object asks for a resend when
// connectivity returns and each time the app becomes active. The queue drains one report at a
// time, each after the service accepted the previous one; a failure puts the report at the back
// and stops until the next resend. Every outcome is only written to the console.
//
// The stored queue is read once per process, before the queue is first changed or saved, so
// reports left by an earlier process are never written over before they have been read.
//
// Thread: main thread only (the service client completes there); no lock.
// Ownership: the application object creates one and keeps it for the process; the logger keeps
// a reference to the application, which outlives it. A completion that arrives after the logger
// is gone is dropped.
//
//   application.logger().logCachedSteps("x^2=4", std::string("Quadratics"), false);
//   // later, on the main queue: "Successfully sent log." and the next queued report is sent
#include "Classes/Interfaces/LoggerType.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace norvalix {

class IApplication;

class Logger final : public LoggerType {
public:
    explicit Logger(IApplication& application);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Reads the stored queue if that has not happened in this process, then sends the oldest report.
    void resendCachedLogs() override;
    // Takes the oldest report off the queue (and out of the store) and sends it.
    void sendNextCachedLogs() override;
    // Sends one report now; a failed one is queued.
    void logCachedSteps(const std::string& query, const std::optional<std::string>& topic, bool offline) override;

private:
    struct QueryLog {
        std::string query;
        std::optional<std::string> topic;
        bool offline = false;
    };

    void loadCache();
    void saveCache();

    IApplication& application_;
    bool hasBeenLoaded_ = false;
    static constexpr const char* QueryLogCacheKey = "QueryLogCache";
    std::deque<QueryLog> offlineQueryLogCache_;  // the oldest report first
    // Completions hold a weak reference to it, so none reaches a destroyed logger.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace norvalix
