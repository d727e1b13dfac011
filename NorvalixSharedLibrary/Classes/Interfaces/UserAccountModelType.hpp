#pragma once
// Sign-in state and profile of the user. Main thread only, except `connectedID` and `isLoggedIn`,
// which any thread may read (the synchronisation job checks them on its queue); implementations
// read them from the guarded settings.
#include "platform/tasks/Task.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace norvalix {

class UserAccountModelType {
public:
    virtual ~UserAccountModelType() = default;

    // Posted after sign-in and sign-out.
    virtual std::string UserAccountStateUpdate() const = 0;
    // Posted once the user's profile data is stored.
    virtual std::string UserAccountInfoUpdated() const = 0;
    virtual std::string connectedID() const = 0;
    virtual bool isLoggedIn() const = 0;
    virtual void consume(const nlohmann::json& loginOrSignupResponseObject) = 0;
    virtual void refreshUserData() = 0;
    virtual void logOut() = 0;
    virtual void logoutUserAndPromptForLogin() = 0;
    virtual platform::Task<void> updateAccountInfo(const std::string& firstName, const std::string& lastName) = 0;
};

}  // namespace norvalix
