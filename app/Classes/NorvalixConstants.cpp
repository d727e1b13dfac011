/*
 * Passes each call straight to BuildSettings and keeps no copy, so an instance made earlier also
 * sees settings laid later. Two getters read the source separately and may straddle a change.
 */
#include "Classes/NorvalixConstants.hpp"

#include "Classes/Support/BuildSettings.hpp"

namespace norvalix {

bool NorvalixConstants::debugMode() const { return BuildSettings::current().debugMode; }
bool NorvalixConstants::snapshotMode() const { return BuildSettings::current().snapshotMode; }
bool NorvalixConstants::httpsProtocol() const { return BuildSettings::current().httpsProtocol; }
std::string NorvalixConstants::ocrHost() const { return BuildSettings::current().ocrHost; }
std::string NorvalixConstants::apiHost() const { return BuildSettings::current().apiHost; }

// Reads the compiled-in values, not the current ones, so settings laid by useSettings do not show
// up here.
nlohmann::json NorvalixConstants::buildSettings() { return BuildSettings::compiledIn(); }

std::optional<std::string> NorvalixConstants::useSettings(const nlohmann::json& settings) {
    return BuildSettings::use(settings);
}

std::optional<std::string> NorvalixConstants::useSettingsFile(const std::filesystem::path& file) {
    return BuildSettings::useFile(file);
}

void NorvalixConstants::resetSettings() { BuildSettings::reset(); }

}  // namespace norvalix
