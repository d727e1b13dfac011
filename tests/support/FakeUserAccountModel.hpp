#pragma once
// The user-account model for tests: a settable sign-in state and counters of what was asked of
// it. `logoutUserAndPromptForLogin()` signs out (state and persistence) and asks the application
// to prompt, as the real model does. Header-only.
//
// Threads: any; the state is atomic or guarded (the service client's retrier reads `isLoggedIn`
// on the network thread). Ownership: held by FakeApplication; keeps a reference to it.
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Support/IApplication.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace testsupport {

class FakeUserAccountModel final : public norvalix::UserAccountModelType {
public:
    explicit FakeUserAccountModel(norvalix::IApplication& application) : application_(application) {}

    void setLoggedIn(bool loggedIn, std::string connectedID = "user-1") {
        std::lock_guard guard(mutex_);
        loggedIn_ = loggedIn;
        connectedID_ = loggedIn ? std::move(connectedID) : std::string();
    }

    std::string UserAccountStateUpdate() const override { return "UserAccountStateUpdate"; }
    std::string UserAccountInfoUpdated() const override { return "UserAccountInfoUpdatedNotification"; }
    std::string connectedID() const override {
        std::lock_guard guard(mutex_);
        return connectedID_;
    }
    bool isLoggedIn() const override {
        std::lock_guard guard(mutex_);
        return loggedIn_;
    }
    void consume(const nlohmann::json& loginOrSignupResponseObject) override {
        std::lock_guard guard(mutex_);
        consumed_ = loginOrSignupResponseObject;
    }
    void refreshUserData() override { ++refreshUserDataCount; }
    void logOut() override {
        ++logOutCount;
        setLoggedIn(false);
    }
    void logoutUserAndPromptForLogin() override {
        ++logoutAndPromptCount;
        setLoggedIn(false);
        application_.persistence().logout();
        application_.userWasLoggedOut();
    }
    platform::Task<void> updateAccountInfo(const std::string&, const std::string&) override {
        ++updateAccountInfoCount;
        return platform::Task<void>::completed();
    }

    std::optional<nlohmann::json> consumed() const {
        std::lock_guard guard(mutex_);
        return consumed_;
    }

    std::atomic<int> refreshUserDataCount{0};
    std::atomic<int> logOutCount{0};
    std::atomic<int> logoutAndPromptCount{0};
    std::atomic<int> updateAccountInfoCount{0};

private:
    norvalix::IApplication& application_;
    mutable std::mutex mutex_;
    bool loggedIn_ = false;                 // guarded by mutex_
    std::string connectedID_;               // guarded by mutex_
    std::optional<nlohmann::json> consumed_;  // guarded by mutex_
};

}  // namespace testsupport
