#pragma once
// Reply models of the service client that are read straight from a JSON object: the token
// refresh's reply and the recognition reply. Mapping never throws: a key that is missing or not of the expected kind
// leaves its field empty, and a value that is not a JSON object does not map. Plain values;
// any thread.
//
//   if (auto refresh = RefreshResponse::map(json); refresh && refresh->accessToken) store(*refresh->accessToken);
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace norvalix {

struct RefreshResponse {
    std::optional<std::string> accessToken;  // "jwt"
    std::optional<std::string> alert;        // "alert"

    // Nothing unless `json` is an object.
    static std::optional<RefreshResponse> map(const nlohmann::json& json);
};

// The recognition endpoint's reply. Types are strict: "success" counts only as a JSON Boolean
// and "user_message_count" only as a JSON integer; anything else leaves the field empty.
struct OCRResponse {
    std::optional<std::string> location;       // "location"
    std::optional<bool> success;               // "success"
    std::optional<std::string> ocrError;       // "error"
    std::optional<std::string> latex;          // "latex"
    std::optional<std::string> userMessage;    // "user_message"
    std::optional<long long> userMessageCount;  // "user_message_count"

    // Nothing unless `json` is an object.
    static std::optional<OCRResponse> map(const nlohmann::json& json);
};

}  // namespace norvalix
