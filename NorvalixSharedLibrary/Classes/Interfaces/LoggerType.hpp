#pragma once
// The queue of cached-steps logs that failed to send. Main thread only.
#include <optional>
#include <string>

namespace norvalix {

class LoggerType {
public:
    virtual ~LoggerType() = default;

    virtual void resendCachedLogs() = 0;
    virtual void sendNextCachedLogs() = 0;
    virtual void logCachedSteps(const std::string& query, const std::optional<std::string>& topic, bool offline) = 0;
};

}  // namespace norvalix
