#pragma once
// The rules of the signed-in state: takes over the service's reply to a sign-in or sign-up,
// refreshes the profile into the persisted settings, signs out (always locally first, then on
// the service when the user asked), and changes the user's name on the service and locally. It
// keeps no copy of the account: the state and the profile live in the persisted settings.
//
// Threads: main thread only, except `connectedID` and `isLoggedIn` (any thread: they only read the
// persisted settings, which guard themselves); the completions it waits for arrive on main.
// It has no lock and no mutable state of its own.
// Ownership: the application object owns the one model; the model keeps `IApplication&`, which
// outlives it, and reaches every other service through it.
//
//   model.updateAccountInfo("Ada", "Byron").continueWith([](const platform::Task<void>& done) { ... });
//   model.logOut();  // local sign-out at once, then the logout request with the old token
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Model/UserData.hpp"
#include "Classes/Support/IApplication.hpp"

#include <string>

namespace norvalix {

class UserAccountModel final : public UserAccountModelType {
public:
    static constexpr const char* CONNECTED_ID_RESPONSE_KEY = "connected";
    static constexpr const char* ACCESS_TOKEN_RESPONSE_KEY = "jwt";
    static constexpr const char* stateUpdateName = "UserAccountStateUpdate";
    static constexpr const char* infoUpdatedName = "UserAccountInfoUpdatedNotification";

    explicit UserAccountModel(IApplication& application);

    std::string UserAccountStateUpdate() const override { return stateUpdateName; }
    std::string UserAccountInfoUpdated() const override { return infoUpdatedName; }
    // The stored id, or "" when there is none.
    std::string connectedID() const override;
    bool isLoggedIn() const override;
    // Takes over a sign-in reply holding texts under "jwt" and "connected": stores the token,
    // then the id, posts UserAccountStateUpdate and refreshes the profile. Anything else is
    // ignored silently.
    void consume(const nlohmann::json& loginOrSignupResponseObject) override;
    void refreshUserData() override;
    void logOut() override;
    // The service refused to refresh the token: local sign-out, then the app prompts. No
    // logout request (the token is already refused).
    void logoutUserAndPromptForLogin() override;
    // First name on the service, then locally; then the last name likewise. The first failure
    // ends the chain and fails the task with that error.
    platform::Task<void> updateAccountInfo(const std::string& firstName, const std::string& lastName) override;

private:
    void handleUserInfo(const UserData& userData);
    // Stop the job, clear the sign-in and profile keys (the token set aside), empty the notebook
    // store through the application's data controller, post the state notification: in this
    // order, and always to the end.
    void prepareLogout();

    IApplication& application_;
};

}  // namespace norvalix
