/*
 * Holds one process-wide set of settings behind a mutex, starting from the values compiled in. A
 * replacement is built in a local copy, checked key by key, and put in force only when every key
 * has passed, so refused input leaves the current settings as they were. Loading from a file only
 * reads and parses, then hands the JSON to the same check. Readers receive copies, so a later
 * replacement does not alter what they already hold.
 */
#include "Classes/Support/BuildSettings.hpp"

#include <fstream>
#include <mutex>

// The service's hosts; the build may set them.
#ifndef NORVALIX_API_HOST
#define NORVALIX_API_HOST "api.norvalix.com"
#endif
#ifndef NORVALIX_OCR_HOST
// Each macro has its own guard, so a build that sets one host keeps the default of the other. The
// value must be a quoted string, since it is assigned to a std::string.
#define NORVALIX_OCR_HOST "ocr.norvalix.com"
#endif
// The store; the build may set them.
#ifndef NORVALIX_STORE_HOST
#define NORVALIX_STORE_HOST "apps.norvalix.example"
#endif
#ifndef NORVALIX_APP_STORE_ID
#define NORVALIX_APP_STORE_ID "1000000000"
#endif

namespace norvalix {

namespace {

// Fills in the texts only; the three flags keep the defaults of the struct, which are debug and
// snapshot off and HTTPS on.
BuildSettingsValues compiledInValues() {
    BuildSettingsValues values;
    values.apiHost = NORVALIX_API_HOST;
    values.ocrHost = NORVALIX_OCR_HOST;
    values.storeHost = NORVALIX_STORE_HOST;
    values.appStoreIdentifier = NORVALIX_APP_STORE_ID;
    return values;
}

std::mutex settingsMutex;
// Hands out a reference to the shared object, so the caller must hold settingsMutex for as long as
// it uses the result.
BuildSettingsValues& values() {
    static BuildSettingsValues settings = compiledInValues();  // guarded by settingsMutex
    return settings;
}

// A host is a name or address with an optional port: no scheme, path, blanks or query.
bool isPlainHost(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == ':' || c == '[' || c == ']';
        if (!allowed) return false;
    }
    return true;
}

// A store identifier is a number: digits only.
bool isStoreIdentifier(const std::string& identifier) {
    if (identifier.empty()) return false;
    for (char c : identifier) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

BuildSettingsValues BuildSettings::current() {
    std::lock_guard guard(settingsMutex);
    // The copy is made before the guard is released, so it never mixes old and new values.
    return values();
}

// Reports the build's values even while others are in force. The keys are those that use accepts,
// so a new setting has to be added in both places.
nlohmann::json BuildSettings::compiledIn() {
    const BuildSettingsValues defaults = compiledInValues();
    return {{"debugMode", defaults.debugMode},
            {"snapshotMode", defaults.snapshotMode},
            {"httpsProtocol", defaults.httpsProtocol},
            {"apiHost", defaults.apiHost},
            {"ocrHost", defaults.ocrHost},
            {"storeHost", defaults.storeHost},
            {"appStoreIdentifier", defaults.appStoreIdentifier}};
}

std::optional<std::string> BuildSettings::use(const nlohmann::json& settings) {
    if (!settings.is_object()) return "the settings are not a JSON object";
    // Starts from the build's values, not from those in force, so calls do not add up: setting
    // apiHost and then, in a second call, only ocrHost puts apiHost back to the build's host.
    BuildSettingsValues next = compiledInValues();
    for (const auto& [key, value] : settings.items()) {
        if (key == "debugMode" || key == "snapshotMode" || key == "httpsProtocol") {
            if (!value.is_boolean()) return "\"" + key + "\" is not true or false";
            bool flag = value.get<bool>();
            (key == "debugMode" ? next.debugMode : key == "snapshotMode" ? next.snapshotMode : next.httpsProtocol) = flag;
        } else if (key == "apiHost" || key == "ocrHost" || key == "storeHost") {
            // The type is tested first because get would throw on a value that is not a string.
            if (!value.is_string() || !isPlainHost(value.get<std::string>()))
                return "\"" + key + "\" is not a host name with an optional port";
            (key == "apiHost" ? next.apiHost : key == "ocrHost" ? next.ocrHost : next.storeHost) = value.get<std::string>();
        } else if (key == "appStoreIdentifier") {
            if (!value.is_string() || !isStoreIdentifier(value.get<std::string>()))
                return "\"" + key + "\" is not a store identifier (digits)";
            next.appStoreIdentifier = value.get<std::string>();
        } else {
            return "unknown setting \"" + key + "\"";
        }
    }
    // Locks only for the swap, as all checks ran on the local copy.
    std::lock_guard guard(settingsMutex);
    values() = std::move(next);
    return std::nullopt;
}

std::optional<std::string> BuildSettings::useFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return "cannot read " + file.string();
    // With exceptions off, a syntax error or an empty file comes back as a discarded value. Valid
    // JSON that is not an object, such as [1], passes here and is refused by use.
    nlohmann::json settings = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (settings.is_discarded()) return file.string() + " is not valid JSON";
    return use(settings);
}

void BuildSettings::reset() {
    std::lock_guard guard(settingsMutex);
    values() = compiledInValues();
}

}  // namespace norvalix
