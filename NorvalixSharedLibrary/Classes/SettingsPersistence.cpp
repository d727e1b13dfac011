/*
 * Maps typed getters and setters onto text keys in the user defaults and keeps the access token
 * apart in the secure store. Optional texts pass through one read and one write helper, where
 * writing nothing removes the key. An integer key that is absent reads as 0, so the integer
 * getters decide what 0 and out-of-range values mean. Token reads and logout go through one
 * migration step under the token lock; logout then moves the token from the store into memory,
 * where the logout request can still fetch it.
 */
#include "Classes/SettingsPersistence.hpp"

#include "platform/foundation/SecureStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstdint>

namespace norvalix {

namespace {

// These texts are the storage format: after a rename, values stored under the old key read as
// absent.
constexpr const char* connectedIDKey = "connectedID";
// Same text as the secure store's account name, but a different store; this key is only looked up
// to move or delete an old token.
constexpr const char* legacyAccessTokenKey = "AccessToken";
constexpr const char* firstNameKey = "firstName";
constexpr const char* lastNameKey = "lastName";
constexpr const char* userEmailKey = "userEmail";
constexpr const char* stepOptionKey = "StepOption";
constexpr const char* numDecimalDisplayKey = "NumDecimalDisplay";
constexpr const char* suggestionPreferenceKey = "SuggestionPreference";
constexpr const char* registrationDateKey = "RegistrationDate";
constexpr const char* userHasPasswordKey = "UserHasPassword";
constexpr const char* loginTypeKey = "LoginType";
constexpr const char* installationIDKey = "InstallationId";
constexpr const char* currentGraphJsonKey = "CurrentGraphJson";
constexpr const char* userChosenLanguageKey = "UserChosenLanguage";
constexpr const char* lastSelectedTopicIdentifierKey = "LastSelectedTopicIdentifier";
constexpr const char* lastSelectedSubjectIdentifierKey = "LastSelectedSubjectIdentifier";

// Service and account together address the token, so get, set and remove must all use this same
// pair.
constexpr const char* secureService = "norvalix";
constexpr const char* secureAccessTokenAccount = "AccessToken";

constexpr long long defaultNumDecimalDisplay = 5;
// False is stored as 2 and not as 0, because an absent key reads as 0 and would be taken for a
// stored false.
constexpr std::int64_t suggestionsOn = 1;
constexpr std::int64_t suggestionsOff = 2;

// The standard stores are looked up on every access, so a test that points the data folder
// elsewhere and resets them is seen at once.
platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
platform::SecureStore& secureStore() { return platform::SecureStore::standard(); }

std::optional<std::string> readText(const char* key) { return defaults().string(key); }

// An empty text is a value and is stored; only nothing removes the key.
void writeText(const char* key, const std::optional<std::string>& value) {
    if (value) {
        defaults().set(key, *value);
    } else {
        defaults().remove(key);
    }
}

}  // namespace

std::optional<std::string> SettingsPersistence::connectedID() const { return readText(connectedIDKey); }
void SettingsPersistence::setConnectedID(const std::optional<std::string>& value) { writeText(connectedIDKey, value); }

// Although const, this may write to both stores. With no secure token and a legacy "abc", it
// stores "abc" securely, deletes the legacy key and returns "abc"; with a secure "new" and a
// legacy "old", it returns "new" and "old" is deleted. Later calls find no legacy key and just
// read.
std::optional<std::string> SettingsPersistence::migratedAccessTokenLocked() const {
    auto token = secureStore().get(secureService, secureAccessTokenAccount);
    // Asks for any object, not for a text, so that a legacy value that yields no text is removed
    // as well.
    if (defaults().object(legacyAccessTokenKey)) {
        // A token kept in the defaults by an older build. A token already in the secure store was
        // written later, so it wins; either way the defaults must not keep a copy.
        if (!token) {
            token = defaults().string(legacyAccessTokenKey);
            // The secure copy is written before the legacy key is removed below, so a process that
            // ends in between still finds the token on its next read.
            if (token) secureStore().set(secureService, secureAccessTokenAccount, *token);
        }
        defaults().remove(legacyAccessTokenKey);
    }
    return token;
}

std::optional<std::string> SettingsPersistence::accessToken() const {
    // Even a read needs the lock, since it may move the legacy token.
    std::lock_guard lock(tokenMutex_);
    return migratedAccessTokenLocked();
}

void SettingsPersistence::setAccessToken(const std::optional<std::string>& value) {
    std::lock_guard lock(tokenMutex_);
    if (value) {
        secureStore().set(secureService, secureAccessTokenAccount, *value);
    } else {
        secureStore().remove(secureService, secureAccessTokenAccount);
    }
    // Without this, clearing the token would not last: the next read would find the secure store
    // empty and bring the legacy token back.
    if (defaults().object(legacyAccessTokenKey)) defaults().remove(legacyAccessTokenKey);
}

// Takes the lock that logout holds while it moves the token, so a reader sees the value from
// before or after the move.
std::optional<std::string> SettingsPersistence::logoutAccessToken() const {
    std::lock_guard lock(tokenMutex_);
    return logoutAccessToken_;
}

void SettingsPersistence::setLogoutAccessToken(const std::optional<std::string>& value) {
    std::lock_guard lock(tokenMutex_);
    logoutAccessToken_ = value;
}

std::optional<std::string> SettingsPersistence::firstName() const { return readText(firstNameKey); }
void SettingsPersistence::setFirstName(const std::optional<std::string>& value) { writeText(firstNameKey, value); }
std::optional<std::string> SettingsPersistence::lastName() const { return readText(lastNameKey); }
void SettingsPersistence::setLastName(const std::optional<std::string>& value) { writeText(lastNameKey, value); }
std::optional<std::string> SettingsPersistence::userEmail() const { return readText(userEmailKey); }
void SettingsPersistence::setUserEmail(const std::optional<std::string>& value) { writeText(userEmailKey, value); }

StepOption SettingsPersistence::steps() const {
    // fromRaw rejects negative values as well as values above the last case.
    return fromRaw<StepOption>(defaults().integer(stepOptionKey)).value_or(StepOption::showSteps);
}

void SettingsPersistence::setSteps(StepOption value) { defaults().set(stepOptionKey, rawValue(value)); }

long long SettingsPersistence::numDecimalDisplay() const {
    const std::int64_t stored = defaults().integer(numDecimalDisplayKey);
    // Zero cannot be told from an absent key, so setNumDecimalDisplay(0) reads back as 5, while 3
    // reads back as 3. Negative values pass through unchanged, so callers must do their own range
    // check.
    return stored == 0 ? defaultNumDecimalDisplay : static_cast<long long>(stored);
}

void SettingsPersistence::setNumDecimalDisplay(long long value) { defaults().set(numDecimalDisplayKey, value); }

bool SettingsPersistence::suggestionPreference() const {
    // 0 is what an absent key reads as, so absent and a stored true agree.
    const std::int64_t stored = defaults().integer(suggestionPreferenceKey);
    return stored == 0 || stored == suggestionsOn;
}

void SettingsPersistence::setSuggestionPreference(bool value) {
    defaults().set(suggestionPreferenceKey, value ? suggestionsOn : suggestionsOff);
}

std::optional<platform::Date> SettingsPersistence::registrationDate() const { return defaults().date(registrationDateKey); }

// Branches here because writeText takes texts only; the rule is the same, nothing removes the key.
void SettingsPersistence::setRegistrationDate(const std::optional<platform::Date>& value) {
    if (value) {
        defaults().set(registrationDateKey, *value);
    } else {
        defaults().remove(registrationDateKey);
    }
}

bool SettingsPersistence::userHasPassword() const { return defaults().boolean(userHasPasswordKey); }
void SettingsPersistence::setUserHasPassword(bool value) { defaults().set(userHasPasswordKey, value); }

LoginType SettingsPersistence::loginType() const {
    const std::int64_t stored = defaults().integer(loginTypeKey);
    // The range is checked on the full stored integer before the cast, so a large number cannot be
    // narrowed into a valid case. An absent key reads as 0, passes the check and comes out as
    // email.
    if (stored < rawValue(LoginType::email) || stored > rawValue(LoginType::office365)) return LoginType::unknown;
    return static_cast<LoginType>(stored);
}

void SettingsPersistence::setLoginType(LoginType value) { defaults().set(loginTypeKey, rawValue(value)); }

std::string SettingsPersistence::installationID() {
    // The lock covers both the lookup and the store. Otherwise two first callers could each create
    // an id, and one of them would return an id that the other's write had already replaced.
    std::lock_guard lock(installationIDMutex_);
    if (auto stored = defaults().string(installationIDKey)) return *stored;
    std::string created = platform::makeUuidString();
    defaults().set(installationIDKey, created);
    return created;
}

std::optional<std::string> SettingsPersistence::currentGraphJson() const { return readText(currentGraphJsonKey); }
void SettingsPersistence::setCurrentGraphJson(const std::optional<std::string>& value) {
    writeText(currentGraphJsonKey, value);
}
std::optional<std::string> SettingsPersistence::userChosenLanguage() const { return readText(userChosenLanguageKey); }
void SettingsPersistence::setUserChosenLanguage(const std::optional<std::string>& value) {
    writeText(userChosenLanguageKey, value);
}
std::optional<std::string> SettingsPersistence::lastSelectedTopicIdentifier() const {
    return readText(lastSelectedTopicIdentifierKey);
}
void SettingsPersistence::setLastSelectedTopicIdentifier(const std::optional<std::string>& value) {
    writeText(lastSelectedTopicIdentifierKey, value);
}
std::optional<std::string> SettingsPersistence::lastSelectedSubjectIdentifier() const {
    return readText(lastSelectedSubjectIdentifierKey);
}
void SettingsPersistence::setLastSelectedSubjectIdentifier(const std::optional<std::string>& value) {
    writeText(lastSelectedSubjectIdentifierKey, value);
}

void SettingsPersistence::logout() {
    // The id goes first: from here on the user no longer counts as signed in.
    defaults().remove(connectedIDKey);
    defaults().remove(firstNameKey);
    defaults().remove(lastNameKey);
    defaults().remove(userEmailKey);
    defaults().remove(registrationDateKey);

    // The lock is taken only for the token. Another thread can therefore see the user's id already
    // gone while accessToken still returns the token.
    std::lock_guard lock(tokenMutex_);
    // Calls the Locked helper because the mutex is not recursive and accessToken would lock it
    // again. Going through the migration also catches a token still under the legacy key. A second
    // logout with no new token replaces the value set aside with nothing.
    logoutAccessToken_ = migratedAccessTokenLocked();
    // Comes after the copy and under the same lock, so a token set by another thread cannot slip
    // in between and be deleted without being set aside.
    secureStore().remove(secureService, secureAccessTokenAccount);
}

}  // namespace norvalix
