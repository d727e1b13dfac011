#pragma once
// The usage-analytics client: started once with its settings, then told of screen views and of
// events (category, action, label, optional value). On this platform the shared client is a
// RecordingAnalyticsClient, which keeps everything in memory and sends nothing anywhere.
//
//   platform::AnalyticsClient::shared()->sendEvent("solution", "search", expression, std::nullopt);
//
// Thread: any; every member may be called from any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct AnalyticsConfiguration {
    std::string trackingId;               // the tracker's identifier, a setting of the build
    bool trackUncaughtExceptions = false;
    double dispatchInterval = 20;          // seconds between sends of queued hits
    int logLevel = 0;                      // the client's own logging; 0 = none

    friend bool operator==(const AnalyticsConfiguration&, const AnalyticsConfiguration&) = default;
};

class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    // The installed client; a RecordingAnalyticsClient until one is installed.
    static std::shared_ptr<AnalyticsClient> shared();
    // Installs `client` as shared(); null goes back to a fresh recording client.
    static void setShared(std::shared_ptr<AnalyticsClient> client);

    // Starts the client and makes its default tracker for the configuration's identifier.
    virtual void start(const AnalyticsConfiguration& configuration) = 0;
    // A screen view: what a tracked screen reports when it appears.
    virtual void sendScreenView(const std::string& screenName) = 0;
    virtual void sendEvent(const std::string& category, const std::string& action, const std::string& label,
                           std::optional<long long> value) = 0;
};

class RecordingAnalyticsClient final : public AnalyticsClient {
public:
    struct Event {
        std::string category;
        std::string action;
        std::string label;
        std::optional<long long> value;
        friend bool operator==(const Event&, const Event&) = default;
    };

    void start(const AnalyticsConfiguration& configuration) override;
    void sendScreenView(const std::string& screenName) override;
    void sendEvent(const std::string& category, const std::string& action, const std::string& label,
                   std::optional<long long> value) override;

    // Every start, in order.
    std::vector<AnalyticsConfiguration> starts() const;
    std::vector<std::string> screenViews() const;
    std::vector<Event> events() const;

private:
    mutable std::mutex mutex_;
    std::vector<AnalyticsConfiguration> starts_;
    std::vector<std::string> screenViews_;
    std::vector<Event> events_;
};

}  // namespace platform
