/*
 * Finds files, localised strings and Info.json values in resource folders, with one shared object
 * per folder. A string lookup goes from the user's languages to the matching language folder, then
 * to a parsed strings table that stays in memory. Process-wide state (the folder registry and the
 * language list) has its own locks, while a bundle's caches sit behind its own mutex. File reading
 * happens outside these locks, so two threads may do the same work, and the first stored table or
 * Info.json result is the one kept.
 */
#include "platform/foundation/Bundle.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/StringsTable.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/foundation/ValueCoding.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace platform {

namespace {

constexpr std::string_view lprojSuffix = ".lproj";

// One object per folder for the life of the process.
struct Registry {
    std::mutex mutex;
    std::map<std::filesystem::path, std::unique_ptr<Bundle>> bundles;
    std::optional<std::filesystem::path> mainOverride;
};

Registry& registry() {
    static auto* instance = new Registry;  // never destroyed: bundles outlive every static user
    return *instance;
}

struct Languages {
    std::mutex mutex;
    // While set, it hides both the cache and the real settings.
    std::optional<std::vector<std::string>> override;
    std::optional<std::vector<std::string>> cached;
    // Bumped whenever the languages may change, so bundles recompute their preferred localisations.
    std::uint64_t generation = 1;
};

Languages& languages() {
    static auto* instance = new Languages;
    return *instance;
}

// Produces the registry key, so different spellings of one folder must end up equal.
// weakly_canonical also accepts paths whose tail does not exist. A trailing slash leaves an empty
// file name, so "/a/b/" is reduced to "/a/b"; the root path is left alone.
std::filesystem::path normalizedFolder(const std::filesystem::path& folder) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(folder, error);
    if (error) absolute = folder;
    auto resolved = std::filesystem::weakly_canonical(absolute, error);
    auto result = error ? absolute.lexically_normal() : resolved;
    if (!result.has_filename() && result.has_parent_path() && result != result.root_path()) {
        result = result.parent_path();
    }
    return result;
}

// Uses the executable's folder as Linux reports it, or the current directory when the link cannot
// be read.
std::filesystem::path defaultMainFolder() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    std::filesystem::path folder = error ? std::filesystem::current_path(error) : executable.parent_path();
    auto resources = folder / "Resources";
    if (std::filesystem::is_directory(resources, error)) return resources;
    return folder;
}

// Gives language ids one form for comparison: "es_ES" and "es-ES" both become "es-es".
std::string lowercase(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '_') c = '-';
    }
    return out;
}

// "es_ES.UTF-8" -> "es-ES"; nothing for "C", "POSIX" and empty values.
std::optional<std::string> localeLanguage() {
    // The first variable that is set and not empty decides. If it says "C", the result is nothing,
    // and the later variables are not consulted.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* raw = std::getenv(variable);
        if (raw == nullptr || *raw == '\0') continue;
        std::string value(raw);
        // Cuts off the encoding and the modifier: "de_DE@euro" leaves "de_DE". With neither
        // present, find_first_of returns npos and the whole value stays.
        value = value.substr(0, value.find_first_of(".@"));
        if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
        std::replace(value.begin(), value.end(), '_', '-');
        return value;
    }
    return std::nullopt;
}

std::vector<std::string> readUserLanguages() {
    std::vector<std::string> result;
    // Stored languages go in first, so the locale only ranks after them. Elements that are not
    // text or are empty are skipped.
    if (auto stored = UserDefaults::standard().array("AppleLanguages")) {
        for (const auto& element : *stored) {
            if (auto text = element.asString(); text && !text->empty()) result.push_back(*text);
        }
    }
    if (auto locale = localeLanguage()) result.push_back(*locale);
    return result;
}

std::string languagePart(const std::string& normalizedId) { return normalizedId.substr(0, normalizedId.find('-')); }

// The index in `present` (normalised ids) that best answers `asked`, by the rules in the header.
std::optional<std::size_t> bestMatch(const std::string& asked, const std::vector<std::string>& present) {
    std::string wanted = lowercase(asked);
    for (;;) {
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (present[i] == wanted) return i;
        }
        auto cut = wanted.rfind('-');
        if (cut == std::string::npos) break;
        // Drops the last part and tries again: "zh-hant-tw", then "zh-hant", then "zh".
        wanted.resize(cut);
    }
    std::string language = languagePart(lowercase(asked));
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (languagePart(present[i]) == language) return i;
    }
    return std::nullopt;
}

// Refuses ".." anywhere in the name, so even "a..b" fails. A NUL is refused because the file
// system calls would end the name there.
bool isSafeName(std::string_view name) {
    return name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Unlike a name, a subfolder may contain slashes, and ".." is refused only as a whole part, so
// "a..b/c" passes. An empty subfolder gives an empty path, which adds nothing when joined.
std::optional<std::filesystem::path> safeSubfolder(std::string_view subfolder) {
    if (subfolder.find('\0') != std::string_view::npos) return std::nullopt;
    std::filesystem::path relative{std::string(subfolder)};
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
    for (const auto& part : relative) {
        if (part == "..") return std::nullopt;
    }
    return relative;
}

// Compares whole path parts rather than characters, so "/app/Res2" does not count as inside
// "/app/Res". `folder` must already be resolved, as path_ is by normalizedFolder(); only the
// candidate's links are followed here.
bool isInside(const std::filesystem::path& candidate, const std::filesystem::path& folder) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(candidate, error);
    if (error) return false;
    auto [folderEnd, candidateEnd] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    return folderEnd == folder.end();
}

}  // namespace

// The second initialiser reads path_, which works because path_ is declared first in the class and
// is therefore set first.
Bundle::Bundle(std::filesystem::path path)
    : path_(std::move(path)), isLanguageBundle_(path_.filename().string().ends_with(lprojSuffix)) {}

Bundle::~Bundle() = default;

Bundle& Bundle::main() {
    std::filesystem::path folder;
    {
        // The lock ends with this block because atPath() takes the same mutex, which cannot be
        // locked twice by one thread.
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        if (shared.mainOverride) folder = *shared.mainOverride;
    }
    if (folder.empty()) {
        // Worked out once, so a later change of the current directory does not move the main
        // bundle.
        static const std::filesystem::path defaultFolder = defaultMainFolder();
        folder = defaultFolder;
    }
    return atPath(folder);
}

Bundle& Bundle::atPath(const std::filesystem::path& folder) {
    auto normalized = normalizedFolder(folder);
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // A new key yields an empty slot that is filled before the lock is released. The map holds
    // pointers, so the returned reference stays good as more bundles are added.
    auto& slot = shared.bundles[normalized];
    if (!slot) slot.reset(new Bundle(normalized));
    return *slot;
}

void Bundle::setMainBundlePathForTesting(std::optional<std::filesystem::path> folder) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.mainOverride = std::move(folder);
}

void Bundle::setPreferredLanguagesForTesting(std::optional<std::vector<std::string>> overrideLanguages) {
    auto& state = languages();
    std::lock_guard lock(state.mutex);
    state.override = std::move(overrideLanguages);
    // Dropping the cache forces a fresh read once the override is gone, and the new generation
    // makes the bundles' stored preferred localisations stale.
    state.cached.reset();
    ++state.generation;
}

std::vector<std::string> Bundle::preferredLanguages() {
    auto& state = languages();
    {
        std::lock_guard lock(state.mutex);
        if (state.override) return *state.override;
        if (state.cached) return *state.cached;
    }
    // Read outside the lock: the user defaults have their own, and may print when damaged.
    auto read = readUserLanguages();
    std::lock_guard lock(state.mutex);
    // Another thread may have set an override or filled the cache during the read. Checking again
    // lets the override win and keeps the first cached list for all callers.
    if (state.override) return *state.override;
    if (!state.cached) state.cached = std::move(read);
    return *state.cached;
}

// Scans the disk anew at each call; a missing or unreadable folder gives an empty list. Ids keep
// the spelling of their folders, apart from "Base".
std::vector<Bundle::Localization> Bundle::localizationFolders() const {
    std::vector<Localization> found;
    std::error_code error;
    std::filesystem::directory_iterator entries(path_, error);
    if (error) return found;
    bool hasEnglishFolder = false;
    for (const auto& entry : entries) {
        auto name = entry.path().filename().string();
        // The size test skips a folder called just ".lproj", which would have an empty id.
        if (!name.ends_with(lprojSuffix) || name.size() == lprojSuffix.size()) continue;
        std::error_code typeError;
        if (!entry.is_directory(typeError)) continue;
        auto id = name.substr(0, name.size() - lprojSuffix.size());
        if (id == "en") hasEnglishFolder = true;
        // Both parts are kept because they can differ: "Base.lproj" has the id "en", but files
        // must still be sought under its real name.
        found.push_back({id == "Base" ? "en" : id, name});
    }
    // "en.lproj" wins over "Base.lproj" when both are present.
    if (hasEnglishFolder) {
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [](const Localization& l) { return l.folder == "Base.lproj"; }),
                    found.end());
    }
    // Directory order is unspecified, so sorting makes the results, and the choice of the first
    // localisation as a last resort, repeatable.
    std::sort(found.begin(), found.end(), [](const Localization& a, const Localization& b) { return a.id < b.id; });
    return found;
}

std::vector<std::string> Bundle::localizations() const {
    std::vector<std::string> ids;
    for (auto& localization : localizationFolders()) ids.push_back(std::move(localization.id));
    return ids;
}

// Matches the user's languages against the folders present and remembers the answer until the
// language generation changes. Folders added after that are not noticed here before then. With
// "en" and "es" present, a user asking for "es-MX" and "fr" gets "es", then "en".
std::vector<std::string> Bundle::preferredLocalizations() const {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(languages().mutex);
        // Read before the languages themselves. If they change during the work below, the result
        // is stored under the old number and the next call computes it again.
        generation = languages().generation;
    }
    {
        std::lock_guard lock(mutex_);
        if (preferred_ && preferredGeneration_ == generation) return *preferred_;
    }
    auto present = localizations();
    // Runs parallel to `present`, so an index found here also selects the original spelling.
    std::vector<std::string> normalized;
    for (const auto& id : present) normalized.push_back(lowercase(id));

    auto asked = preferredLanguages();
    asked.push_back("en");
    std::vector<std::string> chosen;
    for (const auto& language : asked) {
        if (auto index = bestMatch(language, normalized)) {
            // Several languages can lead to one folder: "es-MX" and "es-ES" both find "es", which
            // is listed once at its best rank.
            if (std::find(chosen.begin(), chosen.end(), present[*index]) == chosen.end()) {
                chosen.push_back(present[*index]);
            }
        }
    }
    if (chosen.empty() && !present.empty()) chosen.push_back(present.front());

    std::lock_guard lock(mutex_);
    preferred_ = chosen;
    preferredGeneration_ = generation;
    return chosen;
}

// Returns the folder's name on disk, which for "en" may be "Base.lproj".
std::optional<std::string> Bundle::folderForLocalization(const std::string& localization) const {
    auto folders = localizationFolders();
    std::vector<std::string> normalized;
    for (const auto& folder : folders) normalized.push_back(lowercase(folder.id));
    if (auto index = bestMatch(localization, normalized)) return folders[*index].folder;
    return std::nullopt;
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                             std::string_view subfolder) const {
    // Lets callers pass "png" or ".png" alike.
    if (type.starts_with('.')) type.remove_prefix(1);
    if (name.empty() || !isSafeName(name) || !isSafeName(type)) return std::nullopt;
    auto relative = safeSubfolder(subfolder);
    if (!relative) return std::nullopt;
    std::string fileName(name);
    if (!type.empty()) fileName += "." + std::string(type);

    // The order is the search order: the bundle's own folder first, then the language folders from
    // best to worst. A language bundle searches only its own folder.
    std::vector<std::filesystem::path> candidates{path_ / *relative / fileName};
    if (!isLanguageBundle_) {
        for (const auto& localization : preferredLocalizations()) {
            if (auto folder = folderForLocalization(localization)) {
                candidates.push_back(path_ / *folder / *relative / fileName);
            }
        }
    }
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (!std::filesystem::exists(candidate, error) || error) continue;
        // A match that links out of the bundle is passed over, and the search goes on with the
        // next candidate.
        if (!isInside(candidate, path_)) continue;
        return candidate.lexically_normal();
    }
    return std::nullopt;
}

// An empty `folder` means the table lies directly in the bundle's own folder. Nothing is returned
// for a table name that isSafeName() refuses.
std::optional<std::filesystem::path> Bundle::tableFile(const std::string& folder, const std::string& table) const {
    std::string name = table.empty() ? "Localizable" : table;
    if (!isSafeName(name)) return std::nullopt;
    name += ".strings";
    return folder.empty() ? path_ / name : path_ / folder / name;
}

// Returns the stored table or parses the file and stores it, and never returns null. A missing
// file is stored as an empty table too, so a file created later is not picked up by this bundle.
std::shared_ptr<const StringsTable> Bundle::table(const std::filesystem::path& file) const {
    {
        std::lock_guard lock(mutex_);
        if (auto found = tables_.find(file); found != tables_.end()) return found->second;
    }
    std::error_code error;
    std::shared_ptr<const StringsTable> parsed;
    bool fresh = false;
    if (std::filesystem::is_regular_file(file, error)) {
        parsed = std::make_shared<const StringsTable>(StringsTable::load(file));
    } else {
        parsed = std::make_shared<const StringsTable>();  // a missing table is normal: no report
    }
    {
        std::lock_guard lock(mutex_);
        // emplace leaves an existing entry alone, so if another thread stored its table first,
        // that one is used and this copy is dropped.
        auto [slot, inserted] = tables_.emplace(file, parsed);
        fresh = inserted;
        parsed = slot->second;
    }
    // Only the thread whose table was kept reports, so a malformed file gives one line.
    if (fresh && !parsed->ok()) {
        consolePrint("Bundle: the strings table " + file.string() + " is malformed (" + parsed->error() +
                     "); using the " + std::to_string(parsed->entries().size()) + " entries before the fault.");
    }
    return parsed;
}

// An entry found in the table is returned even if its text is empty; the fallbacks apply only when
// the key is absent.
std::string Bundle::lookUp(const std::filesystem::path& file, const std::string& key, const std::string& value) const {
    if (auto text = table(file)->lookup(key)) return *text;
    return value.empty() ? key : value;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value,
                                    const std::string& tableName) const {
    // languageBundle() releases the lock before the call goes on. The attached bundle then applies
    // the whole method itself, including any bundle attached to it.
    if (const Bundle* attached = languageBundle()) return attached->localizedString(key, value, tableName);
    std::string folder;
    if (!isLanguageBundle_) {
        // Only the best localisation is consulted. A key absent there falls back to `value` or the
        // key, not to the next language. Without localisations the folder stays empty and the
        // table is read from the bundle's top level.
        auto preferred = preferredLocalizations();
        if (!preferred.empty()) {
            auto found = folderForLocalization(preferred.front());
            if (found) folder = *found;
        }
    }
    auto file = tableFile(folder, tableName);
    if (!file) return value.empty() ? key : value;
    return lookUp(*file, key, value);
}

std::string Bundle::localizedString(const std::string& key, const std::string& value, const std::string& tableName,
                                    const std::string& localization) const {
    std::optional<std::filesystem::path> file;
    // A language bundle has one language, so `localization` is not looked at. Otherwise an id that
    // matches no folder leaves `file` empty and gives the fallback text.
    if (isLanguageBundle_) {
        file = tableFile("", tableName);
    } else if (auto folder = folderForLocalization(localization)) {
        file = tableFile(*folder, tableName);
    }
    if (!file) return value.empty() ? key : value;
    return lookUp(*file, key, value);
}

// The pointer is held without ownership. That is enough because bundles are created only by
// atPath(), whose registry is never destroyed.
void Bundle::setLanguageBundle(const Bundle* attached) {
    std::lock_guard lock(mutex_);
    // A bundle answering through itself would never end.
    languageBundle_ = attached == this ? nullptr : attached;
}

const Bundle* Bundle::languageBundle() const {
    std::lock_guard lock(mutex_);
    return languageBundle_;
}

// The reference is used after the lock is released. This relies on info_ being set once and never
// replaced or reset; any code that reloads it would break callers still holding the reference.
const Value::Dictionary& Bundle::info() const {
    {
        std::lock_guard lock(mutex_);
        if (info_) return *info_;
    }
    Value::Dictionary parsed;
    std::string fault;
    auto file = path_ / "Info.json";
    std::error_code error;
    // Without the file, `parsed` and `fault` stay empty, so an empty dictionary is stored and
    // nothing is printed.
    if (std::filesystem::is_regular_file(file, error)) {
        std::ifstream stream(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        // With exceptions off, a syntax error gives a discarded value, which is not an object and
        // so ends in the fault branch.
        auto json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
        if (json.is_object()) {
            parsed = *valueFromPlainJson(json).dictionaryIf();
        } else {
            fault = json.is_discarded() ? "is not valid JSON" : "does not hold a JSON object";
        }
    }
    bool fresh = false;
    const Value::Dictionary* result = nullptr;
    {
        std::lock_guard lock(mutex_);
        // If another thread stored its result first, that one is kept, and `fresh` stays false so
        // that a fault is printed once.
        if (!info_) {
            info_ = std::move(parsed);
            fresh = true;
        }
        result = &*info_;
    }
    // Printed after the lock is released, so console output does not hold up other users of this
    // bundle.
    if (fresh && !fault.empty()) consolePrint("Bundle: " + file.string() + " " + fault + "; it is ignored.");
    return *result;
}

// Hands out a copy, so the caller does not depend on the stored dictionary.
std::optional<Value> Bundle::infoValue(const std::string& key) const {
    const auto& values = info();
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> Bundle::shortVersionString() const {
    auto value = infoValue("CFBundleShortVersionString");
    return value ? value->asString() : std::nullopt;
}

std::optional<std::string> Bundle::bundleVersion() const {
    auto value = infoValue("CFBundleVersion");
    return value ? value->asString() : std::nullopt;
}

}  // namespace platform
