#pragma once
// The build's settings of the service: debug and snapshot modes, the scheme and the two service
// hosts, process-wide; and the store's host with the app's identifier there. They start as the values compiled into the build and may be replaced by a
// small JSON settings file (the run command points them at the local stand-in of the service):
//   {"apiHost": "127.0.0.1:8080", "ocrHost": "127.0.0.1:8080", "httpsProtocol": false}
// Keys that the file leaves out keep the build's values. This is the one settings source: the
// app's constants object reads every member from here, and the connectivity monitor takes the
// API host from here when it is made.
//
// Thread: any; the values are guarded and every read is a copy.
//
//   norvalix::BuildSettings::useFile("/tmp/settings.json");
//   std::string host = norvalix::BuildSettings::current().apiHost;
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace norvalix {

struct BuildSettingsValues {
    bool debugMode = false;
    bool snapshotMode = false;
    bool httpsProtocol = true;
    std::string apiHost;
    std::string ocrHost;
    // The store: its host and the app's identifier there (the rating page is built from both).
    std::string storeHost;
    std::string appStoreIdentifier;
};

class BuildSettings {
public:
    // The settings in force.
    static BuildSettingsValues current();
    // The values compiled into the build, as JSON with the keys above.
    static nlohmann::json compiledIn();
    // Lays `settings` over the build's values. Nothing on success, else the reason (not a JSON
    // object, an unknown key, a key of the wrong type, a host that is not a name or address with
    // an optional port, a store identifier that is not all digits); the settings then stay as
    // they were.
    static std::optional<std::string> use(const nlohmann::json& settings);
    // The same for the JSON object in `file` (unreadable or not JSON: the reason).
    static std::optional<std::string> useFile(const std::filesystem::path& file);
    // Back to the build's values.
    static void reset();
};

}  // namespace norvalix
