#pragma once
// A folder of resources: the app's main bundle, the library's resource bundle, and the
// "<lang>.lproj" language folders inside them. Finds resources by name, knows which languages the
// folder offers and which of them the user prefers, looks up localised strings and reads the
// bundle's information ("Info.json", a JSON object such as
// {"CFBundleShortVersionString": "8.3", "CFBundleVersion": "1042"}).
//
// - There is one object per folder: atPath() returns the same object for the same folder (after
//   making the path absolute and resolving symbolic links), for the life of the process, so that
//   state attached to a bundle is seen by every later lookup through it.
// - The main bundle is the folder of the running executable, or its "Resources" subfolder when the
//   executable's folder has one. Tests point it elsewhere with setMainBundlePathForTesting.
// - Localisations are the "<id>.lproj" folders present; "Base.lproj" stands for "en" (an "en.lproj"
//   beside it wins). A bundle opened on an ".lproj" folder is a language bundle: it reads its
//   strings tables directly from its own folder.
// - The user's languages are the user-defaults key "AppleLanguages" (an array of language ids)
//   followed by the process locale (LC_ALL, else LC_MESSAGES, else LANG: "es_ES.UTF-8" is
//   "es-ES"), read once per process, like the platform reads them at launch.
//   preferredLocalizations() matches them in order against the localisations present: the same id
//   (ignoring case and "_" versus "-"), else the id with trailing parts dropped ("es-MX" finds
//   "es"), else the same language part ("pt-BR" finds "pt-PT"); then "en". When nothing matches,
//   the first localisation present is used. A bundle without localisations has none.
// - Strings tables and Info.json are read once per bundle and kept. A malformed table keeps the
//   entries before the fault and is reported with one console line.
//
// Thread: any; every member is safe to call concurrently. Ownership: bundles live until the
// process ends; references and pointers to them never dangle.
#include "platform/foundation/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class StringsTable;

class Bundle {
public:
    static Bundle& main();
    // The bundle of `folder` (which need not exist; it then has no resources).
    static Bundle& atPath(const std::filesystem::path& folder);

    // Makes main() the bundle of `folder`; nothing restores the default. Tests only.
    static void setMainBundlePathForTesting(std::optional<std::filesystem::path> folder);
    // Replaces the user's languages (AppleLanguages and the locale) with `languages`; nothing goes
    // back to reading them, afresh, at the next use. Tests only.
    static void setPreferredLanguagesForTesting(std::optional<std::vector<std::string>> languages);
    // The user's languages in order of preference, as described above.
    static std::vector<std::string> preferredLanguages();

    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;
    ~Bundle();

    const std::filesystem::path& bundlePath() const { return path_; }

    // The path of the file or folder "<name>.<type>" (just "<name>" when `type` is empty) in
    // `subfolder` of the bundle, else in that subfolder of the preferred language folders; nothing
    // when absent. A name or type with "/" or "..", an absolute subfolder or one with a ".." part,
    // and a match that resolves outside the bundle (through a symbolic link) yield nothing.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type,
                                                         std::string_view subfolder = "") const;

    // The ids of the language folders present, sorted ("Base" reported as "en").
    std::vector<std::string> localizations() const;
    // The localisations to use, best first (see above).
    std::vector<std::string> preferredLocalizations() const;

    // The text of `key` in `table` ("Localizable" when empty) of the preferred localisation, or of
    // the attached language bundle when there is one; else `value` when not empty; else `key`.
    std::string localizedString(const std::string& key, const std::string& value, const std::string& table) const;
    // The same, in the named localisation (matched like a preferred language), ignoring any
    // attached language bundle.
    std::string localizedString(const std::string& key, const std::string& value, const std::string& table,
                                const std::string& localization) const;

    // Attaches a language bundle (normally one opened on a "<lang>.lproj" folder): from now on the
    // preferred-language string lookups of this bundle are answered by it. Null detaches.
    // Resources other than strings still come from this bundle.
    void setLanguageBundle(const Bundle* languageBundle);
    const Bundle* languageBundle() const;

    // A value of Info.json; nothing when absent (or when the file is missing or malformed).
    std::optional<Value> infoValue(const std::string& key) const;
    // "CFBundleShortVersionString" and "CFBundleVersion" as text.
    std::optional<std::string> shortVersionString() const;
    std::optional<std::string> bundleVersion() const;

private:
    struct Localization {
        std::string id;
        std::string folder;
    };

    explicit Bundle(std::filesystem::path path);

    std::vector<Localization> localizationFolders() const;
    std::optional<std::string> folderForLocalization(const std::string& localization) const;
    std::string lookUp(const std::filesystem::path& tableFile, const std::string& key, const std::string& value) const;
    std::shared_ptr<const StringsTable> table(const std::filesystem::path& file) const;
    std::optional<std::filesystem::path> tableFile(const std::string& folder, const std::string& table) const;
    const Value::Dictionary& info() const;

    const std::filesystem::path path_;
    const bool isLanguageBundle_;

    mutable std::mutex mutex_;
    // Guarded by mutex_:
    mutable std::map<std::filesystem::path, std::shared_ptr<const StringsTable>> tables_;
    mutable std::optional<std::vector<std::string>> preferred_;
    mutable std::uint64_t preferredGeneration_ = 0;
    mutable std::optional<Value::Dictionary> info_;
    const Bundle* languageBundle_ = nullptr;
};

}  // namespace platform
