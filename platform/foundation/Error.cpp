/*
 * Builds error values and renders them as text. The text methods read the user info at the time of
 * the call, and the long form quotes the short one.
 */
#include "platform/foundation/Error.hpp"

namespace platform {

Error::Error(std::string domain_, long code_, nlohmann::json userInfo_)
    : domain(std::move(domain_)), code(code_), userInfo(std::move(userInfo_)) {
    // Null, an array or a scalar becomes an empty object, so members can then be added by key.
    if (!userInfo.is_object()) userInfo = nlohmann::json::object();
}

Error Error::withDescription(std::string domain, long code, std::string description) {
    return Error(std::move(domain), code, {{localizedDescriptionKey, std::move(description)}});
}

std::string Error::localizedDescription() const {
    auto found = userInfo.find(localizedDescriptionKey);
    // A value under the key that is not a string falls through to the generic sentence, because
    // get<std::string> would throw on it.
    if (found != userInfo.end() && found->is_string()) return found->get<std::string>();
    return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

std::string Error::description() const {
    // The replace handler substitutes invalid UTF-8, on which dump would otherwise throw.
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription() +
           "\" UserInfo=" + userInfo.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool Error::operator==(const Error& other) const {
    return domain == other.domain && code == other.code && userInfo == other.userInfo;
}

}  // namespace platform
