#include "platform/desktop/WebKitFileAccess.hpp"

#include "platform/foundation/Files.hpp"
#include "platform/web/LocalPage.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

namespace platform::desktop::fileaccess {
namespace {

namespace fs = std::filesystem;

// The local path of a file URL, read as the file loader reads it (web::localPathOfFileURL);
// nothing for anything else (a host, another scheme, a path that cannot be decoded).
std::optional<fs::path> pathOfFileURL(const std::string& url) { return web::localPathOfFileURL(url); }

std::string fileURLOf(const fs::path& path) {
    gchar* uri = ::g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return {};
    std::string result(uri);
    ::g_free(uri);
    return result;
}

// The URL of `folder` ending in "/"; empty for the file system's root, which no page may read
// as a whole.
std::string folderURLOf(const fs::path& folder) {
    if (folder.empty() || folder == folder.root_path()) return {};
    std::string folderURL = fileURLOf(folder);
    if (!folderURL.empty() && folderURL.back() != '/') folderURL.push_back('/');
    return folderURL;
}

}  // namespace

FileCheck checkFileLoad(const std::string& fileURL, const std::string& readAccessURL) {
    const std::optional<fs::path> file = pathOfFileURL(fileURL);
    const std::optional<fs::path> access = pathOfFileURL(readAccessURL);
    if (!file || !access || !file->is_absolute() || !access->is_absolute()) return {std::nullopt, FileRefusal::notAFileURL};

    const fs::path lexicalFile = file->lexically_normal();
    const fs::path lexicalAccess = access->lexically_normal();
    std::error_code error;
    const fs::path realFile = fs::weakly_canonical(lexicalFile, error);
    if (error) return {std::nullopt, FileRefusal::missing};
    const fs::path realAccess = fs::weakly_canonical(lexicalAccess, error);
    if (error) return {std::nullopt, FileRefusal::outsideFolder};
    if (!isWithinFolder(lexicalFile, lexicalAccess) || !isWithinFolder(realFile, realAccess)) return {std::nullopt, FileRefusal::outsideFolder};
    if (!fs::is_regular_file(realFile, error)) return {std::nullopt, FileRefusal::missing};

    // What the page may read: the access folder, or the file alone when the access URL names it.
    std::string normalisedFileURL = fileURLOf(lexicalFile);
    if (normalisedFileURL.empty()) return {std::nullopt, FileRefusal::notAFileURL};
    if (!fs::is_directory(realAccess, error)) return {FileGrant{normalisedFileURL, normalisedFileURL}, FileRefusal::missing};
    std::string folderURL = fileURLOf(lexicalAccess);
    if (folderURL.empty()) return {std::nullopt, FileRefusal::notAFileURL};
    if (folderURL.back() != '/') folderURL.push_back('/');
    return {FileGrant{std::move(normalisedFileURL), std::move(folderURL)}, FileRefusal::missing};
}

std::string folderURLOfBase(const std::string& baseURL) {
    const std::optional<fs::path> base = pathOfFileURL(baseURL);
    if (!base || !base->is_absolute()) return {};
    fs::path folder = base->lexically_normal();
    std::error_code error;
    const bool namesFolder = baseURL.back() == '/' || fs::is_directory(folder, error);
    if (!namesFolder) folder = folder.parent_path();
    return folderURLOf(folder);
}

std::string readAccessURLOfRequest(const std::string& fileURL) {
    const std::optional<fs::path> file = pathOfFileURL(fileURL);
    if (!file || !file->is_absolute()) return fileURL;
    const std::string folderURL = folderURLOf(file->lexically_normal().parent_path());
    return folderURL.empty() ? fileURL : folderURL;
}

std::string escapeForURLFilter(const std::string& text) {
    static constexpr std::string_view special = "\\.*+?^${}()|[]";
    std::string escaped;
    escaped.reserve(text.size() * 2);
    for (char c : text) {
        if (special.find(c) != std::string_view::npos) escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

std::string fileRules(const std::string& readableURL) {
    nlohmann::json rules = nlohmann::json::array();
    const auto block = [&](const char* filter) {
        rules.push_back({{"trigger", {{"url-filter", filter}}}, {"action", {{"type", "block"}}}});
    };
    block("^file:");
    if (!readableURL.empty()) {
        const bool folder = readableURL.back() == '/';
        const std::string filter = "^" + escapeForURLFilter(readableURL) + (folder ? "" : "$");
        rules.push_back({{"trigger", {{"url-filter", filter},
                                      {"url-filter-is-case-sensitive", true}}},
                         {"action", {{"type", "ignore-previous-rules"}}}});
    }
    // The rules see a URL's text, the file loader its decoded path: a file URL whose escapes
    // could make that path another one than the text says is blocked wherever it points (after
    // the folder's rule, which would lift the blocks before it). An escaped "/" or "." (a "."
    // never needs one), an escaped NUL, and a "%" that starts no escape.
    block("^file:.*%2[fF]");
    block("^file:.*%2[eE]");
    block("^file:.*%00");
    block("^file:.*%[^0-9a-fA-F]");
    block("^file:.*%[0-9a-fA-F][^0-9a-fA-F]");
    block("^file:.*%[0-9a-fA-F]?$");
    return rules.dump();
}

}  // namespace platform::desktop::fileaccess
