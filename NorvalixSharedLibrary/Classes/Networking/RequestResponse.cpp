/*
 * Maps a parsed JSON object key by key, so an entry of the wrong type costs only its own field:
 * {"success": 1, "message": "ok"} gives false and "ok".
 */
#include "Classes/Networking/RequestResponse.hpp"

namespace norvalix {

std::optional<RequestResponse> RequestResponse::from(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    RequestResponse response;
    if (auto found = object.find("success"); found != object.end() && found->is_boolean()) {
        response.success = found->get<bool>();
    }
    if (auto found = object.find("message"); found != object.end() && found->is_string()) {
        response.message = found->get<std::string>();
    }
    return response;
}

}  // namespace norvalix
