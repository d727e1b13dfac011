#pragma once
// The app's crash reporter as the library sees it: non-fatal error records and log lines.
// Implemented by the app on its crash-report client. Any thread: the service client, the
// synchronisation job and the memory-pressure handler call it from their own queues.
#include "platform/foundation/Error.hpp"
#include "platform/foundation/Format.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace norvalix {

class CrashReporterType {
public:
    virtual ~CrashReporterType() = default;

    virtual void recordError(const platform::Error& error) = 0;
    virtual void recordError(const platform::Error& error, const nlohmann::json& additionalUserInfo) = 0;
    // Appends one line, `format` filled printf-style from `arguments` in order ("%@" takes a
    // text, "%d" and "%ld" an integer).
    virtual void logFormat(const std::string& format, const std::vector<platform::FormatArgument>& arguments) = 0;
};

}  // namespace norvalix
