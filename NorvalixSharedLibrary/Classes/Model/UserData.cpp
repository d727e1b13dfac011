/*
 * Reads a profile and its nested settings from JSON, starting from default values and overwriting
 * a field only when its key holds something usable. No single field can reject the whole object.
 * UserData::from passes the nested object on to UserSettings::from, which follows the same
 * pattern.
 */
#include "Classes/Model/UserData.hpp"

#include "Classes/Utils/DateFormatTransform.hpp"

namespace norvalix {
namespace {

// An empty string counts as present and is returned as it is; a missing key, null or any other
// type gives nothing.
std::optional<std::string> textAt(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

UserSettings UserSettings::from(const nlohmann::json& object) {
    UserSettings settings;
    if (!object.is_object()) return settings;
    if (auto found = object.find("numDecimalDisplay"); found != object.end() && found->is_number_integer()) {
        settings.numDecimalDisplay = found->get<long long>();
    }
    if (auto found = object.find("steps"); found != object.end() && found->is_number_integer()) {
        if (auto option = fromRaw<StepOption>(found->get<long long>())) settings.steps = *option;
    }
    return settings;
}

UserData UserData::from(const nlohmann::json& object) {
    UserData data;
    if (!object.is_object()) return data;
    data.firstName = textAt(object, "firstName");
    data.lastName = textAt(object, "lastName");
    data.email = textAt(object, "email");
    if (auto found = object.find("registrationDate"); found != object.end()) {
        DateFormatTransform transform;
        // The value is handed over whatever its JSON type; the transform alone decides whether it
        // is a date.
        data.registrationDate = transform.readDate(*found);
    }
    if (auto found = object.find("dismissedNotifications"); found != object.end() && found->is_array()) {
        // A list with a value that is not text does not have the field's type: keep it empty.
        std::vector<std::string> keys;
        bool allTexts = true;
        for (const auto& item : *found) {
            if (!item.is_string()) {
                allTexts = false;
                break;
            }
            keys.push_back(item.get<std::string>());
        }
        // The list is moved over only when complete: ["a", 3, "b"] stops at 3 and leaves the field
        // empty, not holding "a".
        if (allTexts) data.dismissedNotifications = std::move(keys);
    }
    // Without this key the optional stays empty, whereas an empty object gives settings that hold
    // the defaults, 5 decimals and showSteps.
    if (auto found = object.find("settings"); found != object.end() && found->is_object()) {
        data.settings = UserSettings::from(*found);
    }
    if (auto found = object.find("hasPassword"); found != object.end() && found->is_boolean()) {
        data.hasPassword = found->get<bool>();
    }
    return data;
}

}  // namespace norvalix
