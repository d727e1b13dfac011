// The account and sign-in endpoints. Not built yet: every operation fails on the main queue, so
// the client links and callers see a plain failure.
#include "Classes/Networking/Networking.hpp"
#include "Classes/Networking/NorvalixNetworkingError.hpp"
#include "platform/dispatch/Dispatch.hpp"

namespace norvalix {
namespace {

platform::Task<void> failedTask() {
    return platform::Task<void>::fromError(NorvalixNetworkingError::internalRequestFailure().asError());
}

void failSignInLater(NetworkingType::SignInBlock completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] { completionBlock(false, nlohmann::json::object()); });
}

}  // namespace

void Networking::getUserData(UserDataBlock completionBlock) {
    platform::DispatchQueue::main().async([completionBlock] { completionBlock(false, std::nullopt); });
}

platform::Task<void> Networking::deleteAccount() { return failedTask(); }

platform::Task<void> Networking::updateEmail(const std::string&, const std::string&, const Text&) {
    return failedTask();
}

platform::Task<void> Networking::updateUserField(UserField, const std::string&) { return failedTask(); }

platform::Task<void> Networking::changePassword(const std::string&, const std::string&, const std::string&) {
    return failedTask();
}

void Networking::logOut() {}

platform::Task<void> Networking::resetPasswordWith(const std::string&) { return failedTask(); }

void Networking::microsoftAuthWith(const std::string&, const std::string&, const std::string&,
                                   SignInBlock completionBlock) {
    failSignInLater(completionBlock);
}

void Networking::facebookAuthWith(const nlohmann::json&, SignInBlock completionBlock) {
    failSignInLater(completionBlock);
}

void Networking::signupWith(const std::string&, const std::string&, const std::string&, const std::string&,
                            SignInBlock completionBlock) {
    failSignInLater(completionBlock);
}

void Networking::logInWith(const std::string&, const std::string&, SignInBlock completionBlock) {
    failSignInLater(completionBlock);
}

}  // namespace norvalix
