/*
 * Turns this layer's own failures into the platform's generic error and back: asError flattens a
 * value to domain, code and user info, and from rebuilds it through the same factories, so both
 * must agree on the kind numbers and messageKey.
 */
#include "Classes/Networking/NorvalixNetworkingError.hpp"

#include <utility>

namespace norvalix {

NorvalixNetworkingError NorvalixNetworkingError::failureWithMessage(std::string message) {
    return NorvalixNetworkingError(Kind::failureWithMessage, std::move(message));
}

NorvalixNetworkingError NorvalixNetworkingError::jsonContentFailure() {
    return NorvalixNetworkingError(Kind::jsonContentFailure, "");
}

NorvalixNetworkingError NorvalixNetworkingError::internalRequestFailure() {
    return NorvalixNetworkingError(Kind::internalRequestFailure, "");
}

platform::Error NorvalixNetworkingError::asError() const {
    platform::Error error(domain, static_cast<long>(kind_));
    if (kind_ == Kind::failureWithMessage) {
        // Only this entry is read back by from; the localized description is a copy under the
        // platform's own key.
        error.userInfo[messageKey] = message_;
        error.userInfo[platform::Error::localizedDescriptionKey] = message_;
    }
    return error;
}

std::optional<NorvalixNetworkingError> NorvalixNetworkingError::from(const platform::Error& error) {
    // Codes mean something only within their domain, so this check precedes the switch.
    if (error.domain != domain) return std::nullopt;
    switch (error.code) {
    case static_cast<long>(Kind::failureWithMessage): {
        std::string message;
        auto found = error.userInfo.find(messageKey);
        // A missing or non-string entry keeps the kind with an empty message.
        if (found != error.userInfo.end() && found->is_string()) message = found->get<std::string>();
        return failureWithMessage(std::move(message));
    }
    case static_cast<long>(Kind::jsonContentFailure):
        return jsonContentFailure();
    case static_cast<long>(Kind::internalRequestFailure):
        return internalRequestFailure();
    default:
        return std::nullopt;
    }
}

}  // namespace norvalix
