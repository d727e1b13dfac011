#pragma once
// The reply of the user-field update: whether the service applied the change, and its message
// (mapped, not read by the client). Plain value; any thread.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace norvalix {

struct RequestResponse {
    bool success = false;                // key "success"; false when missing or not a Boolean
    std::optional<std::string> message;  // key "message"

    // Any JSON object maps; nothing for a value that is not an object.
    static std::optional<RequestResponse> from(const nlohmann::json& object);
};

}  // namespace norvalix
