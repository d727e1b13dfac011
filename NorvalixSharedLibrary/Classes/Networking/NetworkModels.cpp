#include "Classes/Networking/NetworkModels.hpp"

namespace norvalix {
namespace {

std::optional<std::string> stringValue(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get_ref<const std::string&>();
}

}  // namespace

std::optional<RefreshResponse> RefreshResponse::map(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    RefreshResponse response;
    response.accessToken = stringValue(json, "jwt");
    response.alert = stringValue(json, "alert");
    return response;
}

}  // namespace norvalix
