#pragma once
// The service client's own errors: the service refused an operation with a text for the user,
// the reply had the wrong shape, or the reply said the operation did not succeed. They travel in
// tasks as `platform::Error` values of the domain "NorvalixNetworkingError"; receivers turn them
// back with `from` to read the message. Plain value; any thread.
//
//   source.trySetError(NorvalixNetworkingError::failureWithMessage(alert).asError());
//   if (auto failure = NorvalixNetworkingError::from(error); failure && failure->isFailureWithMessage()) show(failure->message());
#include "platform/foundation/Error.hpp"

#include <optional>
#include <string>

namespace norvalix {

class NorvalixNetworkingError {
public:
    static constexpr const char* domain = "NorvalixNetworkingError";
    // The user-info key of the service's message.
    static constexpr const char* messageKey = "message";

    // Codes in the order of the cases.
    enum class Kind { failureWithMessage = 0, jsonContentFailure = 1, internalRequestFailure = 2 };

    static NorvalixNetworkingError failureWithMessage(std::string message);
    static NorvalixNetworkingError jsonContentFailure();
    static NorvalixNetworkingError internalRequestFailure();

    Kind kind() const { return kind_; }
    bool isFailureWithMessage() const { return kind_ == Kind::failureWithMessage; }
    // The service's text for `failureWithMessage`; "" for the other cases.
    const std::string& message() const { return message_; }

    // The error value: the domain above, the kind as code, the message under `messageKey` and as
    // the localized description (for `failureWithMessage`).
    platform::Error asError() const;
    // The client error an Error value carries; nothing for an error of another domain or code.
    static std::optional<NorvalixNetworkingError> from(const platform::Error& error);

    bool operator==(const NorvalixNetworkingError&) const = default;

private:
    NorvalixNetworkingError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

}  // namespace norvalix
