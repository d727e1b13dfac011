#pragma once
// The reply of the e-mail change, password change and reset-mail calls: the service refuses one
// of them by sending a text for the user under "alert". Plain value; any thread.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace norvalix {

struct MobileResponse {
    std::optional<std::string> alert;  // key "alert"; present means the request failed

    // Any JSON object maps; a key that is missing or not a text leaves the field empty.
    // Nothing for a value that is not an object.
    static std::optional<MobileResponse> from(const nlohmann::json& object);
};

}  // namespace norvalix
