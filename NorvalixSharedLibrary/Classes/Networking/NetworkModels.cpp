/*
 * Maps two kinds of service reply onto structs of optional fields. Each map function checks once
 * that it has an object, then reads key by key, mostly through two helpers that turn a missing or
 * wrongly typed value into an empty field.
 */
#include "Classes/Networking/NetworkModels.hpp"

#include <cstdint>
#include <limits>

namespace norvalix {
namespace {

std::optional<std::string> stringValue(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get_ref<const std::string&>();
}

std::optional<long long> integerValue(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    // Integers stored as unsigned may exceed long long, so they are compared before the
    // conversion: 9223372036854775808 gives nothing, one less is returned unchanged.
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
        return std::nullopt;
    }
    return found->get<long long>();
}

}  // namespace

std::optional<RefreshResponse> RefreshResponse::map(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    RefreshResponse response;
    response.accessToken = stringValue(json, "jwt");
    response.alert = stringValue(json, "alert");
    return response;
}

std::optional<OCRResponse> OCRResponse::map(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    OCRResponse response;
    response.location = stringValue(json, "location");
    // Keeps three outcomes apart: true, false, and empty when the key is missing or holds
    // something like 0 or "true".
    if (auto found = json.find("success"); found != json.end() && found->is_boolean()) {
        response.success = found->get<bool>();
    }
    response.ocrError = stringValue(json, "error");
    response.latex = stringValue(json, "latex");
    response.userMessage = stringValue(json, "user_message");
    response.userMessageCount = integerValue(json, "user_message_count");
    return response;
}

}  // namespace norvalix
