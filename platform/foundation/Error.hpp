#pragma once
// A failure as a value: domain, code, user info and a readable description. This is what every
// layer hands back instead of throwing. Plain value; any thread.
//
//   platform::Error error{"NorvalixNetworking", 500};
//   error.userInfo["REQUESTED_QUERY"] = query;
#include <nlohmann/json.hpp>

#include <string>

namespace platform {

struct Error {
    // The user-info key whose text, when present, is the error's localized description.
    static constexpr const char* localizedDescriptionKey = "NSLocalizedDescription";

    std::string domain;
    long code = 0;
    nlohmann::json userInfo = nlohmann::json::object();

    Error() = default;
    Error(std::string domain, long code, nlohmann::json userInfo = nlohmann::json::object());
    // An error whose localized description is `description`.
    static Error withDescription(std::string domain, long code, std::string description);

    // The text under `localizedDescriptionKey`, else
    // "The operation couldn't be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;
    // "Error Domain=<domain> Code=<code> \"<localized description>\" UserInfo=<user info as JSON>".
    std::string description() const;

    bool operator==(const Error& other) const;
};

}  // namespace platform
