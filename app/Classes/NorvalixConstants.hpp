#pragma once
// The build's constants object: debug and snapshot modes, the scheme and the two service hosts.
// It has no state of its own: every member reads the library's process-wide settings source
// (BuildSettings), which starts as the build's settings and may be pointed once at a small JSON
// settings file (the run command points it at the local stand-in of the service), e.g.
//   {"apiHost": "127.0.0.1:8080", "ocrHost": "127.0.0.1:8080", "httpsProtocol": false}
// Keys that the file leaves out keep the build's values. The connectivity monitor watches the
// API host of the same source, so the settings are set before the application object is made.
//
// Thread: any; the settings source is guarded. Every reader makes a fresh instance.
//
//   NorvalixConstants::useSettingsFile("/tmp/settings.json");
//   auto constants = std::make_shared<NorvalixConstants>();
#include "Classes/Interfaces/INorvalixConstants.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace norvalix {

class NorvalixConstants final : public INorvalixConstants {
public:
    bool debugMode() const override;
    bool snapshotMode() const override;
    bool httpsProtocol() const override;
    std::string ocrHost() const override;
    std::string apiHost() const override;

    // The build's settings, as JSON with the keys above.
    static nlohmann::json buildSettings();
    // Reads `file` and lays its keys over the build's settings. Nothing on success, else the
    // reason (unreadable, not a JSON object, a key of the wrong type); the settings then stay as
    // they were.
    static std::optional<std::string> useSettingsFile(const std::filesystem::path& file);
    // Lays `settings` over the build's settings; the same checks as for a file.
    static std::optional<std::string> useSettings(const nlohmann::json& settings);
    // Back to the build's settings.
    static void resetSettings();
};

}  // namespace norvalix
