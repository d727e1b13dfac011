#pragma once
// The signed-in user's profile as the service sends it, and the nested settings object.
// Plain values; any thread.
#include "Classes/StepOption.hpp"
#include "platform/foundation/Date.hpp"

#include <optional>
#include <string>
#include <vector>

namespace norvalix {

struct UserSettings {
    long long numDecimalDisplay = 5;
    StepOption steps = StepOption::showSteps;
};

struct UserData {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> email;
    std::optional<platform::Date> registrationDate;
    std::vector<std::string> dismissedNotifications;
    std::optional<UserSettings> settings;
    bool hasPassword = false;
};

}  // namespace norvalix
