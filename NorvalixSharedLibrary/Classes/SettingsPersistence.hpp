#pragma once
// The user's preferences and sign-in state, kept across launches. Every getter reads the store at
// the moment it is called and every setter writes at once; nothing is copied into this object.
// The settings live in the standard user defaults, except the access token: it is a bearer
// credential, so it lives in the standard secure store (service "norvalix", account
// "AccessToken"), a private file apart from the defaults. A token left under the defaults key
// "AccessToken" by an older build is moved into the secure store the first time it is read.
//
// Thread: any. The stores lock internally; the one in-memory value, `logoutAccessToken`, has a
// lock of its own. Ownership: the application object creates one and keeps it for the process.
#include "Classes/Interfaces/SettingsPersistenceType.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace norvalix {

class SettingsPersistence final : public SettingsPersistenceType {
public:
    // Touches no key; `logoutAccessToken` starts as nothing.
    SettingsPersistence() = default;
    SettingsPersistence(const SettingsPersistence&) = delete;
    SettingsPersistence& operator=(const SettingsPersistence&) = delete;

    std::optional<std::string> connectedID() const override;
    void setConnectedID(const std::optional<std::string>& value) override;
    std::optional<std::string> accessToken() const override;
    void setAccessToken(const std::optional<std::string>& value) override;
    // The token that `logout()` set aside, for the logout request; memory only.
    std::optional<std::string> logoutAccessToken() const override;
    void setLogoutAccessToken(const std::optional<std::string>& value);
    std::optional<std::string> firstName() const override;
    void setFirstName(const std::optional<std::string>& value) override;
    std::optional<std::string> lastName() const override;
    void setLastName(const std::optional<std::string>& value) override;
    std::optional<std::string> userEmail() const override;
    void setUserEmail(const std::optional<std::string>& value) override;
    // The stored choice when it is 0, 1 or 2; `showSteps` otherwise and when absent.
    StepOption steps() const override;
    void setSteps(StepOption value) override;
    // The stored integer, any value; 0 and absent read as 5.
    long long numDecimalDisplay() const override;
    void setNumDecimalDisplay(long long value) override;
    // Stored as 1 (true) or 2 (false); 0, 1 and absent read as true, anything else as false.
    bool suggestionPreference() const override;
    void setSuggestionPreference(bool value) override;
    // Nothing when absent or when the stored value is not a date.
    std::optional<platform::Date> registrationDate() const override;
    void setRegistrationDate(const std::optional<platform::Date>& value) override;
    bool userHasPassword() const override;
    void setUserHasPassword(bool value) override;
    // The stored value when it is 0, 1 or 2; `unknown` for any other; absent reads as `email`.
    LoginType loginType() const override;
    void setLoginType(LoginType value) override;
    // The stored id; on the first read, a new upper-case UUID text that is stored and returned.
    std::string installationID() override;
    std::optional<std::string> currentGraphJson() const override;
    void setCurrentGraphJson(const std::optional<std::string>& value) override;
    std::optional<std::string> userChosenLanguage() const override;
    void setUserChosenLanguage(const std::optional<std::string>& value) override;
    std::optional<std::string> lastSelectedTopicIdentifier() const override;
    void setLastSelectedTopicIdentifier(const std::optional<std::string>& value) override;
    std::optional<std::string> lastSelectedSubjectIdentifier() const override;
    void setLastSelectedSubjectIdentifier(const std::optional<std::string>& value) override;

    // Signs out locally, in this order: removes the signed-in user's id, then the names and the
    // e-mail address, then the registration date; sets the stored access token aside as
    // `logoutAccessToken` (nothing when none is stored) and removes it. Preferences, the
    // installation id and the other keys stay.
    void logout() override;

private:
    // The secure-store token with the legacy defaults key moved over first. Caller holds tokenMutex_.
    std::optional<std::string> migratedAccessTokenLocked() const;

    // Serialises every read and write of the token, so that moving a legacy token never writes
    // back a value that a concurrent setter has just replaced.
    mutable std::mutex tokenMutex_;
    std::optional<std::string> logoutAccessToken_;  // guarded by tokenMutex_

    std::mutex installationIDMutex_;  // makes the first read's create-and-store one step
};

}  // namespace norvalix
