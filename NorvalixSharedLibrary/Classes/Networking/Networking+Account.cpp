// The account and sign-in endpoints: profile, field update, e-mail and password change, account
// closing, sign-out, reset mail, and sign-up or sign-in by e-mail, Facebook or Microsoft. Each
// builds its form fields, sends them through makeRequest on the session the call needs, and
// turns the JSON reply into the caller's completion or task on the main queue. Nothing here
// keeps state; what a reply means for the stored account is the callers' business.
//
// A sign-in completion that reports failure receives the JSON value null as its dictionary.
#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Networking/MobileResponse.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Networking/NorvalixNetworkingError.hpp"
#include "Classes/Networking/RequestResponse.hpp"
#include "Classes/Utils/Language.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Text.hpp"

namespace norvalix {
namespace {

using JSONResult = platform::ReplyResult<nlohmann::json>;
using VoidSource = platform::TaskCompletionSource<void>;

// Printed to the console only: the caller of getUserData gets a plain false and cannot tell this
// case from a failed request.
constexpr const char* notUserObject = "didn't get user object as JSON from API";
constexpr const char* notResponseObject = "didn't get response object as JSON from API";

// E-mail change, password change and reset mail: an "alert" is the service's refusal.
void handleAccountReply(VoidSource source, const JSONResult& result) {
    // A failed request ends here with its own error passed on unchanged; result.value() below is
    // read only once no error is present.
    if (const platform::Error* error = result.errorIf()) {
        source.trySetError(*error);
        return;
    }
    // An empty response means the JSON arrived but could not be read as a MobileResponse. That is
    // reported as a content failure, apart from a request error and from a refusal by the service.
    auto response = MobileResponse::from(result.value());
    if (!response) {
        platform::consolePrint(notResponseObject);
        source.trySetError(NorvalixNetworkingError::jsonContentFailure().asError());
        return;
    }
    // The presence of an alert alone decides; its wording is not examined. It travels inside the
    // error, so the screen can show the service's own words, unlike in handleFieldUpdateReply.
    if (response->alert) {
        source.trySetError(NorvalixNetworkingError::failureWithMessage(*response->alert).asError());
        return;
    }
    // The source came in by value, yet this completes the task the endpoint has already returned:
    // copies of a source share one task.
    source.trySetResult();
}

// Turns the reply to updateUserField into the task's outcome. Here the reply's success flag
// decides, not an alert, so the two reply handlers are not interchangeable.
void handleFieldUpdateReply(VoidSource source, const JSONResult& result) {
    if (const platform::Error* error = result.errorIf()) {
        source.trySetError(*error);
        return;
    }
    auto response = RequestResponse::from(result.value());
    // An unreadable reply must stop here, since the success flag below is read through the
    // pointer-like response.
    if (!response) {
        platform::consolePrint(notResponseObject);
        source.trySetError(NorvalixNetworkingError::jsonContentFailure().asError());
        return;
    }
    // The service's message is not passed on: the screens show their own text.
    if (response->success) {
        source.trySetResult();
    } else {
        // A readable reply that says no gets a different error from an unreadable one, so callers
        // can still tell the two apart.
        source.trySetError(NorvalixNetworkingError::internalRequestFailure().asError());
    }
}

// Sign-in and sign-up: success for any object whose values are all texts ("alert" included:
// the sign-in screen shows it); anything else is a failure.
void handleSignInReply(const NetworkingType::SignInBlock& completionBlock, const JSONResult& result) {
    // valueIf gives null when the request failed. That case and a reply that is not an object,
    // such as a list, end in the same false with null, so the sign-in screen gets no reason for
    // either.
    const nlohmann::json* reply = result.valueIf();
    if (reply == nullptr || !reply->is_object()) {
        completionBlock(false, nullptr);
        return;
    }
    // One value of another type rejects the whole reply: {"alert":"x"} passes, while
    // {"alert":"x","id":5} fails because 5 is not a text, and so does a null value. An empty
    // object passes, as the loop finds nothing to reject.
    for (const auto& item : reply->items()) {
        if (!item.value().is_string()) {
            completionBlock(false, nullptr);
            return;
        }
    }
    // True means only that the reply had the right shape. A refusal worded as an alert arrives
    // here too, so the completion must look for "alert" before it treats the user as signed in.
    completionBlock(true, *reply);
}

}  // namespace

void Networking::getUserData(UserDataBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/api/user/info", platform::HTTPMethod::post, {},
                               sessionWithPrivateToken());
    request->responseJSON(guarded<nlohmann::json>(
        [completionBlock](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                          const JSONResult& result) {
            // A failed request reports false without a console line here; only a reply of the
            // wrong shape, below, prints one.
            const nlohmann::json* reply = result.valueIf();
            if (reply == nullptr) {
                completionBlock(false, std::nullopt);
                return;
            }
            if (!reply->is_object()) {
                platform::consolePrint(notUserObject);
                completionBlock(false, std::nullopt);
                return;
            }
            // True says that an object arrived; reading its fields is left entirely to
            // UserData::from.
            completionBlock(true, UserData::from(*reply));
        }));
}

// Asks the service to disable the signed-in account. The task finishes when the reply comes, and
// nothing stored on the device is changed here, so signing out locally is a separate step for the
// caller.
platform::Task<void> Networking::deleteAccount() {
    VoidSource source;
    auto request = makeRequest(fullHostName() + "/api/user/disableAccount", platform::HTTPMethod::post, {},
                               sessionWithPrivateToken());
    // The service gives no failure shape for this call: any JSON reply counts as done.
    request->responseJSON([source](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                   const JSONResult& result) mutable {
        // The outcome is set directly on the captured source, which is why this lambda is mutable;
        // the other task endpoints pass a copy to a shared handler instead.
        if (const platform::Error* error = result.errorIf()) {
            source.trySetError(*error);
        } else {
            source.trySetResult();
        }
    });
    // Returned before any reply has arrived. The lambda holds its own copy of the source, so the
    // task can still be completed after this method's local one is gone.
    return source.task();
}

platform::Task<void> Networking::updateEmail(const std::string& email, const std::string& password1,
                                             const Text& password2) {
    platform::Parameters parameters = {{"newEmail", email}, {"password", password1}};
    // A missing second password leaves the key out of the form, while an empty text is still sent
    // as an empty field. Whether the two passwords match is not checked here.
    if (password2) parameters.emplace_back("password2", *password2);
    VoidSource source;
    auto request = makeRequest(fullHostName() + "/api/user/updateEmail", platform::HTTPMethod::post, parameters,
                               sessionWithPrivateToken());
    request->responseJSON([source](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                   const JSONResult& result) { handleAccountReply(source, result); });
    return source.task();
}

platform::Task<void> Networking::updateUserField(UserField field, const std::string& value) {
    VoidSource source;
    // fieldName turns the enum into the name the service expects, so a new UserField value needs
    // its name there before it can be sent. The value goes out as given.
    auto request = makeRequest(fullHostName() + "/api/user/updateUserField", platform::HTTPMethod::post,
                               {{"field", fieldName(field)}, {"value", value}}, sessionWithPrivateToken());
    request->responseJSON([source](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                   const JSONResult& result) { handleFieldUpdateReply(source, result); });
    return source.task();
}

// Sends all three passwords without comparing the new one with its confirmation; a refusal comes
// back as an alert and fails the task with that message.
platform::Task<void> Networking::changePassword(const std::string& currentPassword, const std::string& newPassword,
                                                const std::string& confirmPassword) {
    VoidSource source;
    auto request = makeRequest(fullHostName() + "/api/user/changePassword", platform::HTTPMethod::post,
                               {{"currentPassword", currentPassword},
                                {"password", newPassword},
                                {"password2", confirmPassword},
                                {"force", "false"}},
                               sessionWithPrivateToken());
    request->responseJSON([source](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                   const JSONResult& result) { handleAccountReply(source, result); });
    return source.task();
}

// The adapter compares the URL's path with exactly "/logout", so the query does not disturb the
// match, but "/logout/" would carry the current token instead. The local sign-out must have set
// the old token aside before this call, or no token cookie is sent. With no reply handler
// attached, the request is started by an explicit resume().
void Networking::logOut() {
    // "/logout" in the URL makes the adapter send the token set aside by the local sign-out.
    // The reply, whatever it is, is not read.
    makeRequest(fullHostName() + "/logout?isMobile=true", platform::HTTPMethod::get, {}, sessionWithPrivateToken())
        ->resume();
}

// Goes out on the session without a token, so it works when nobody is signed in. The language is
// sent along with the address.
platform::Task<void> Networking::resetPasswordWith(const std::string& email) {
    VoidSource source;
    auto request = makeRequest(fullHostName() + "/resetRequest", platform::HTTPMethod::post,
                               {{"lang", Language::currentLanguageIdentifier()}, {"email", email}},
                               sessionWithoutToken());
    request->responseJSON([source](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                   const JSONResult& result) { handleAccountReply(source, result); });
    return source.task();
}

// Under OAuth with PKCE a code can be redeemed only with the verifier and redirect URL it was
// requested with, so the three texts must come from the same sign-in attempt.
void Networking::microsoftAuthWith(const std::string& authCode, const std::string& codeVerifier,
                                   const std::string& redirectUrl, SignInBlock completionBlock) {
    // The language code comes from the fixed language table, so it goes into the URL as it is.
    auto request = makeRequest(fullHostName() + "/microsoftMobileAuth2?lang=" + Language::currentLanguageIdentifier(),
                               platform::HTTPMethod::post,
                               {{"code", authCode}, {"code_verifier", codeVerifier}, {"redirectUrl", redirectUrl}},
                               sessionWithoutToken());
    request->responseJSON([completionBlock](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                            const JSONResult& result) { handleSignInReply(completionBlock, result); });
}

void Networking::facebookAuthWith(const nlohmann::json& object, SignInBlock completionBlock) {
    // Failures found before sending are reported through the main queue, so the completion never
    // runs before this method has returned and arrives on the same queue as a real reply.
    auto failLater = [completionBlock] {
        platform::DispatchQueue::main().async([completionBlock] { completionBlock(false, nullptr); });
    };
    std::string text;
    // dump() throws when a text inside the object is not valid UTF-8. The catch turns that into an
    // ordinary failed sign-in instead of letting the exception reach the caller.
    try {
        text = object.dump();
    } catch (const nlohmann::json::exception&) {
        logLine("Could not serialize facebook response to json");
        failLater();
        return;
    }
    if (!platform::isValidUtf8(text)) {
        logLine("Could not make string from json data");
        failLater();
        return;
    }
    // The whole object travels as JSON text inside one form field, not as a JSON body: {"id":"1"}
    // becomes the value of facebookObj.
    auto request = makeRequest(fullHostName() + "/mobileFacebookAuth", platform::HTTPMethod::post,
                               {{"facebookObj", text}, {"lang", Language::currentLanguageIdentifier()}},
                               sessionWithoutToken());
    request->responseJSON([completionBlock](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                            const JSONResult& result) { handleSignInReply(completionBlock, result); });
}

// Creates an account and reports through the same handler as signing in, so an alert about the
// entered data also arrives as true with the reply.
void Networking::signupWith(const std::string& email, const std::string& firstName, const std::string& lastName,
                            const std::string& password, SignInBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/mobileSignup", platform::HTTPMethod::post,
                               {{"lang", Language::currentLanguageIdentifier()},
                                {"email", email},
                                {"firstName", firstName},
                                {"lastName", lastName},
                                {"password", password}},
                               sessionWithoutToken());
    request->responseJSON([completionBlock](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                            const JSONResult& result) { handleSignInReply(completionBlock, result); });
}

// A login refused with an alert still completes with true; false is left for failed requests and
// replies of the wrong shape.
void Networking::logInWith(const std::string& email, const std::string& password, SignInBlock completionBlock) {
    auto request = makeRequest(fullHostName() + "/mobileLogin", platform::HTTPMethod::post,
                               {{"lang", Language::currentLanguageIdentifier()}, {"email", email}, {"password", password}},
                               sessionWithoutToken());
    request->responseJSON([completionBlock](const platform::DataRequest&, const std::optional<platform::HTTPReply>&,
                                            const JSONResult& result) { handleSignInReply(completionBlock, result); });
}

}  // namespace norvalix
