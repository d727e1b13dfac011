#pragma once
// The signed-in user's profile as the service sends it in reply to the profile request, and the
// nested settings object. The account model copies the profile fields into the persisted
// settings; `dismissedNotifications` and `settings` are mapped and read by nobody here.
// Plain values; any thread.
#include "Classes/StepOption.hpp"
#include "platform/foundation/Date.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace norvalix {

struct UserSettings {
    long long numDecimalDisplay = 5;
    StepOption steps = StepOption::showSteps;

    // Key by key from a JSON object: a key that is missing or holds a value of another type
    // keeps the default; "steps" outside the raw values of StepOption keeps `showSteps`.
    static UserSettings from(const nlohmann::json& object);
};

struct UserData {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> email;
    std::optional<platform::Date> registrationDate;
    std::vector<std::string> dismissedNotifications;
    std::optional<UserSettings> settings;
    bool hasPassword = false;

    // Key by key from a JSON object, like UserSettings; "registrationDate" through a fresh
    // DateFormatTransform, "settings" only when it holds an object. Anything that is not an
    // object gives the defaults.
    static UserData from(const nlohmann::json& object);
};

}  // namespace norvalix
