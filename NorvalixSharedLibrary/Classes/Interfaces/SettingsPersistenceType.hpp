/*
 * Gives the rest of the library one abstract view of the stored settings, mostly as getter and
 * setter pairs over single values. Values that may be missing travel as std::optional, where
 * nullopt is distinct from an empty text; the flags, enums and numbers have no such state, so
 * their getters must always produce a value. Each call covers one value, so a thread that reads
 * two related ones can see a change made between the two calls.
 */
#pragma once
// The user's persisted preferences and sign-in state. Any thread: the settings live in the
// user defaults, which are thread-safe; see the implementation for the one in-memory value.
#include "Classes/LoginType.hpp"
#include "Classes/StepOption.hpp"
#include "platform/foundation/Date.hpp"

#include <optional>
#include <string>

namespace norvalix {

class SettingsPersistenceType {
public:
    virtual ~SettingsPersistenceType() = default;

    virtual std::optional<std::string> connectedID() const = 0;
    virtual void setConnectedID(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> accessToken() const = 0;
    virtual void setAccessToken(const std::optional<std::string>& value) = 0;
    // Read-only through this interface: unlike accessToken it has no setter, so callers cannot
    // replace it.
    virtual std::optional<std::string> logoutAccessToken() const = 0;
    virtual std::optional<std::string> firstName() const = 0;
    virtual void setFirstName(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> lastName() const = 0;
    virtual void setLastName(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> userEmail() const = 0;
    virtual void setUserEmail(const std::optional<std::string>& value) = 0;
    virtual StepOption steps() const = 0;
    virtual void setSteps(StepOption value) = 0;
    virtual long long numDecimalDisplay() const = 0;
    virtual void setNumDecimalDisplay(long long value) = 0;
    virtual bool suggestionPreference() const = 0;
    virtual void setSuggestionPreference(bool value) = 0;
    virtual std::optional<platform::Date> registrationDate() const = 0;
    virtual void setRegistrationDate(const std::optional<platform::Date>& value) = 0;
    virtual bool userHasPassword() const = 0;
    virtual void setUserHasPassword(bool value) = 0;
    virtual LoginType loginType() const = 0;
    virtual void setLoginType(LoginType value) = 0;
    // Not const, unlike the other getters, so an implementation may change its own state while
    // answering, and callers need a non-const reference. The plain string leaves no way to report
    // a missing id.
    virtual std::string installationID() = 0;
    virtual std::optional<std::string> currentGraphJson() const = 0;
    virtual void setCurrentGraphJson(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> userChosenLanguage() const = 0;
    virtual void setUserChosenLanguage(const std::optional<std::string>& value) = 0;
    // Stored apart from the subject below: between the two setter calls a reader can see the new
    // topic with the old subject.
    virtual std::optional<std::string> lastSelectedTopicIdentifier() const = 0;
    virtual void setLastSelectedTopicIdentifier(const std::optional<std::string>& value) = 0;
    virtual std::optional<std::string> lastSelectedSubjectIdentifier() const = 0;
    virtual void setLastSelectedSubjectIdentifier(const std::optional<std::string>& value) = 0;
    virtual void logout() = 0;
};

}  // namespace norvalix
