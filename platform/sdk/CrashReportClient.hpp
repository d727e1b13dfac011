#pragma once
// The crash-report client: non-fatal error records, log lines and custom values that go with a
// crash report. The app's crash reporter forwards to shared(); on this platform the shared client
// is a RecordingCrashReportClient, which keeps everything in memory and sends nothing anywhere.
//
//   platform::CrashReportClient::shared()->recordError(error);
//
// Thread: any; every member may be called from any thread.
#include "platform/foundation/Error.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class CrashReportClient {
public:
    virtual ~CrashReportClient() = default;

    // The installed client; a RecordingCrashReportClient until one is installed.
    static std::shared_ptr<CrashReportClient> shared();
    // Installs `client` as shared(); null goes back to a fresh recording client.
    static void setShared(std::shared_ptr<CrashReportClient> client);

    virtual void start() = 0;
    virtual void recordError(const Error& error) = 0;
    // `userInfo`: a JSON object of extra information kept with the record.
    virtual void recordError(const Error& error, const nlohmann::json& userInfo) = 0;
    // One line of the report's log, already formatted.
    virtual void log(const std::string& line) = 0;
    virtual void setCustomValue(const std::string& value, const std::string& key) = 0;
};

// Keeps what it is told. Tests read it back; the app runs on it where no real client exists.
class RecordingCrashReportClient final : public CrashReportClient {
public:
    struct Record {
        Error error;
        std::optional<nlohmann::json> userInfo;  // for the second form of recordError
    };

    void start() override;
    void recordError(const Error& error) override;
    void recordError(const Error& error, const nlohmann::json& userInfo) override;
    void log(const std::string& line) override;
    void setCustomValue(const std::string& value, const std::string& key) override;

    int startCount() const;
    std::vector<Record> records() const;
    std::vector<std::string> lines() const;
    // The value last set for `key`.
    std::optional<std::string> customValue(const std::string& key) const;

private:
    mutable std::mutex mutex_;
    int starts_ = 0;
    std::vector<Record> records_;
    std::vector<std::string> lines_;
    std::vector<std::pair<std::string, std::string>> customValues_;
};

}  // namespace platform
