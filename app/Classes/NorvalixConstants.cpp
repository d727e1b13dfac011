#include "Classes/NorvalixConstants.hpp"

#include <fstream>
#include <mutex>

#ifndef NORVALIX_API_HOST
#define NORVALIX_API_HOST "api.norvalix.com"
#endif
#ifndef NORVALIX_OCR_HOST
#define NORVALIX_OCR_HOST "ocr.norvalix.com"
#endif

namespace norvalix {

namespace {

struct Settings {
    bool debugMode = false;
    bool snapshotMode = false;
    bool httpsProtocol = true;
    std::string apiHost = NORVALIX_API_HOST;
    std::string ocrHost = NORVALIX_OCR_HOST;
};

std::mutex settingsMutex;
Settings& current() {
    static Settings settings;
    return settings;
}

Settings read() {
    std::lock_guard guard(settingsMutex);
    return current();
}

// A host is a name with an optional port: no scheme, path, blanks or query.
bool isPlainHost(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == ':' || c == '[' || c == ']';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

bool NorvalixConstants::debugMode() const { return read().debugMode; }
bool NorvalixConstants::snapshotMode() const { return read().snapshotMode; }
bool NorvalixConstants::httpsProtocol() const { return read().httpsProtocol; }
std::string NorvalixConstants::ocrHost() const { return read().ocrHost; }
std::string NorvalixConstants::apiHost() const { return read().apiHost; }

nlohmann::json NorvalixConstants::buildSettings() {
    Settings defaults;
    return {{"debugMode", defaults.debugMode},
            {"snapshotMode", defaults.snapshotMode},
            {"httpsProtocol", defaults.httpsProtocol},
            {"apiHost", defaults.apiHost},
            {"ocrHost", defaults.ocrHost}};
}

std::optional<std::string> NorvalixConstants::useSettings(const nlohmann::json& settings) {
    if (!settings.is_object()) return "the settings are not a JSON object";
    Settings next;
    for (const auto& [key, value] : settings.items()) {
        if (key == "debugMode" || key == "snapshotMode" || key == "httpsProtocol") {
            if (!value.is_boolean()) return "\"" + key + "\" is not true or false";
            bool flag = value.get<bool>();
            (key == "debugMode" ? next.debugMode : key == "snapshotMode" ? next.snapshotMode : next.httpsProtocol) = flag;
        } else if (key == "apiHost" || key == "ocrHost") {
            if (!value.is_string() || !isPlainHost(value.get<std::string>()))
                return "\"" + key + "\" is not a host name with an optional port";
            (key == "apiHost" ? next.apiHost : next.ocrHost) = value.get<std::string>();
        } else {
            return "unknown setting \"" + key + "\"";
        }
    }
    std::lock_guard guard(settingsMutex);
    current() = std::move(next);
    return std::nullopt;
}

std::optional<std::string> NorvalixConstants::useSettingsFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return "cannot read " + file.string();
    nlohmann::json settings = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (settings.is_discarded()) return file.string() + " is not valid JSON";
    return useSettings(settings);
}

void NorvalixConstants::resetSettings() {
    std::lock_guard guard(settingsMutex);
    current() = Settings{};
}

}  // namespace norvalix
