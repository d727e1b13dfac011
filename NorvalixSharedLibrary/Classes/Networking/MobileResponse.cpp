/*
 * Maps a reply object to its optional alert: {} gives a response without one, an array or null
 * gives nothing.
 */
#include "Classes/Networking/MobileResponse.hpp"

namespace norvalix {

std::optional<MobileResponse> MobileResponse::from(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    MobileResponse response;
    if (auto found = object.find("alert"); found != object.end() && found->is_string()) {
        response.alert = found->get<std::string>();
    }
    return response;
}

}  // namespace norvalix
