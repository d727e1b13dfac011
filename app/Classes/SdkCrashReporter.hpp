#pragma once
// The app's crash reporter: forwards the library's error records and log lines to the shared
// crash-report client. No state of its own.
//
// Thread: any (the client is safe from any thread).
#include "Classes/Interfaces/CrashReporterType.hpp"

namespace norvalix {

class SdkCrashReporter final : public CrashReporterType {
public:
    void recordError(const platform::Error& error) override;
    void recordError(const platform::Error& error, const nlohmann::json& additionalUserInfo) override;
    // The formatted line goes to the client's log and to the console.
    void logFormat(const std::string& format, const std::vector<platform::FormatArgument>& arguments) override;
};

}  // namespace norvalix
