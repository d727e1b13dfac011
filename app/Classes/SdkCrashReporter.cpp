/*
 * Passes errors straight to the shared crash-report client, and turns a format with its arguments
 * into one line for two outputs.
 */
#include "Classes/SdkCrashReporter.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/sdk/CrashReportClient.hpp"

namespace norvalix {

void SdkCrashReporter::recordError(const platform::Error& error) {
    platform::CrashReportClient::shared()->recordError(error);
}

void SdkCrashReporter::recordError(const platform::Error& error, const nlohmann::json& additionalUserInfo) {
    platform::CrashReportClient::shared()->recordError(error, additionalUserInfo);
}

void SdkCrashReporter::logFormat(const std::string& format, const std::vector<platform::FormatArgument>& arguments) {
    // Formatted once, before either output, so the client's log and the console get the same text.
    std::string line = platform::formatChecked(format, arguments);
    platform::CrashReportClient::shared()->log(line);
    platform::consolePrint(line);
}

}  // namespace norvalix
