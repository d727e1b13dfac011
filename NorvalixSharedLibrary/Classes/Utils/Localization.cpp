#include "Classes/Utils/Localization.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Screen.hpp"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace norvalix {

namespace {

constexpr const char* resourceBundleName = "NorvalixSharedLibrary";
constexpr const char* resourceBundleType = "bundle";

// Its address tells dladdr which loaded object holds the library's code.
const char codeAnchor = 0;

// The folder of the shared object (or executable) that holds this code; empty when unknown.
std::filesystem::path codeFolder() {
    Dl_info info{};
    if (::dladdr(&codeAnchor, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0') return {};
    std::error_code error;
    std::filesystem::path file = std::filesystem::weakly_canonical(info.dli_fname, error);
    if (error) file = info.dli_fname;
    return file.parent_path();
}

std::optional<std::filesystem::path> resourceBundleIn(const std::filesystem::path& folder) {
    if (folder.empty()) return std::nullopt;
    return platform::Bundle::atPath(folder).pathForResource(resourceBundleName, resourceBundleType);
}

// The bundle "NorvalixSharedLibrary.bundle" inside the library's code folder. A build that runs
// from the source tree without the copied resources falls back to the sources' folder.
platform::Bundle& locateResourceBundle() {
    const auto folder = codeFolder();
    if (auto path = resourceBundleIn(folder)) return platform::Bundle::atPath(*path);
#ifdef NORVALIX_LIBRARY_RESOURCES
    if (auto path = resourceBundleIn(NORVALIX_LIBRARY_RESOURCES)) return platform::Bundle::atPath(*path);
#endif
    static std::once_flag reported;
    std::call_once(reported, [&] {
        platform::consolePrint("LANG: the resource bundle NorvalixSharedLibrary.bundle is missing next to " +
                               folder.string() + "; texts show their keys");
    });
    // A folder that does not exist: an empty bundle, so every lookup yields its key.
    return platform::Bundle::atPath(folder / "NorvalixSharedLibrary.bundle");
}

// The guard of the switch's one-time step. Replaced (never while a switch runs) by the test reset.
std::atomic<std::once_flag*>& firstSwitchFlag() {
    static std::atomic<std::once_flag*> flag{new std::once_flag};
    return flag;
}

void attachLanguageBundle(const std::string& languageCode, platform::Bundle& bundle) {
    const std::string folder = languageCode == "en" ? "Base" : languageCode;
    // pathForResource refuses names that would leave the bundle, so a bad code finds nothing.
    auto path = bundle.pathForResource(folder, "lproj");
    if (!path) {
        platform::consolePrint("LANG: Could not find bundle path for " + folder + ".lproj");
        return;
    }
    platform::consolePrint("LANG: Setting bundle path to " + path->string());
    bundle.setLanguageBundle(&platform::Bundle::atPath(*path));
}

}  // namespace

std::string Localize(const std::string& key, const platform::Bundle& bundle, const std::string& /*comment*/) {
    return bundle.localizedString(key, "", "");
}

platform::Bundle& NorvalixUIBundle() {
    static platform::Bundle& bundle = locateResourceBundle();
    return bundle;
}

std::string localized(std::string_view key) { return Localize(std::string(key), NorvalixUIBundle(), ""); }

std::shared_ptr<const platform::Image> bundleImage(std::string_view name, const platform::Bundle& bundle) {
    auto image = platform::Image::named(name, bundle, platform::Screen::main().scale());
    if (!image) return nullptr;
    return std::make_shared<const platform::Image>(std::move(*image));
}

void setLanguageCode(const std::string& languageCode) {
    // Every platform bundle already consults its attached language bundle for strings, so the
    // one-time step has nothing to convert; it stays as the marker of the first switch.
    std::call_once(*firstSwitchFlag().load(), [] { platform::consolePrint("LANG: setting 'once'"); });

    platform::consolePrint("LANG: Changing language to " + languageCode);

    auto& defaults = platform::UserDefaults::standard();
    defaults.set("AppleLanguages", platform::Value::Array{platform::Value(languageCode)});
    defaults.synchronize();

    attachLanguageBundle(languageCode, platform::Bundle::main());
    attachLanguageBundle(languageCode, NorvalixUIBundle());
}

void resetLanguageSwitchForTesting() {
    platform::Bundle::main().setLanguageBundle(nullptr);
    NorvalixUIBundle().setLanguageBundle(nullptr);
    delete firstSwitchFlag().exchange(new std::once_flag);
}

platform::Bundle& NorvalixCodeBundle() {
    static platform::Bundle& bundle = platform::Bundle::atPath(codeFolder());
    return bundle;
}

std::string LocalizationMacro::Localize(const std::string& key) {
    return norvalix::Localize(key, locateResourceBundle(), "");
}

}  // namespace norvalix
