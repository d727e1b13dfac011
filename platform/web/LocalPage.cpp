/*
 * Turns file URLs into absolute local paths and decides whether a URL stays among the files that a
 * load granted. Grants and checks both go through `localPathOfFileURL`, so the two sides are
 * compared in one normal form. A grant keeps its path as written and with links resolved; `holds`
 * resolves the candidate's links anew at each call and needs both forms to agree.
 */
#include "platform/web/LocalPage.hpp"

#include "platform/foundation/Files.hpp"
#include "platform/foundation/Url.hpp"

#include <string>
#include <system_error>

namespace platform::web {
namespace {

namespace fs = std::filesystem;

// Resolves links in the part of the path that exists and keeps the rest, so a missing file still
// gets a comparable path. On an error the path comes back unresolved instead of an exception being
// thrown.
fs::path realPathOf(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::weakly_canonical(path, error);
    return error ? path : real;
}

bool isRoot(const fs::path& path) { return path == path.root_path(); }

}  // namespace

std::optional<fs::path> localPathOfFileURL(std::string_view url) {
    const std::optional<Url> parsed = parseUrl(url);
    if (!parsed || parsed->scheme != "file" || !parsed->host || !parsed->host->empty()) return std::nullopt;
    const auto segments = parsed->decodedPathSegments();
    if (!segments) return std::nullopt;
    std::string path;
    for (const std::string& segment : *segments) {
        // A NUL would end the path early in a system call, so the file opened could differ from
        // the path compared.
        if (segment.find('\0') != std::string::npos) return std::nullopt;
        path += "/";
        path += segment;
    }
    if (path.empty()) path = "/";
    // A decoded "/" makes segments of its own, and their ".." go up as the file loader's do.
    fs::path normal = fs::path(path).lexically_normal();
    while (normal.has_parent_path() && normal.filename().empty() && !isRoot(normal)) normal = normal.parent_path();
    // The loop has dropped a trailing separator: "/a/b/" has an empty file name and becomes
    // "/a/b", so a folder compares equal with or without its slash.
    return normal;
}

LocalPageFiles::LocalPageFiles(fs::path path, bool folder)
    : path_(std::move(path)), realPath_(realPathOf(path_)), folder_(folder) {}

std::optional<LocalPageFiles> LocalPageFiles::ofFileLoad(std::string_view fileURL, std::string_view readAccessURL) {
    const auto file = localPathOfFileURL(fileURL);
    const auto access = localPathOfFileURL(readAccessURL);
    if (!file || !access) return std::nullopt;
    std::error_code error;
    // The slash is looked for in the URL because the path has already lost it; with it, a folder
    // that does not exist yet still counts as one.
    const bool folder = readAccessURL.ends_with('/') || fs::is_directory(*access, error);
    return LocalPageFiles(folder ? *access : *file, folder);
}

std::optional<LocalPageFiles> LocalPageFiles::ofRequest(std::string_view url) {
    const auto file = localPathOfFileURL(url);
    if (!file) return std::nullopt;
    const fs::path folder = file->parent_path();
    if (folder.empty() || isRoot(folder)) return LocalPageFiles(*file, false);
    return LocalPageFiles(folder, true);
}

std::optional<LocalPageFiles> LocalPageFiles::ofBase(std::string_view baseURL) {
    const auto base = localPathOfFileURL(baseURL);
    if (!base) return std::nullopt;
    std::error_code error;
    if (baseURL.ends_with('/') || fs::is_directory(*base, error)) {
        if (isRoot(*base)) return LocalPageFiles(*base, false);
        return LocalPageFiles(*base, true);
    }
    const fs::path folder = base->parent_path();
    if (folder.empty() || isRoot(folder)) return LocalPageFiles(*base, false);
    return LocalPageFiles(folder, true);
}

bool LocalPageFiles::holds(std::string_view url) const {
    const auto path = localPathOfFileURL(url);
    if (!path) return false;
    if (!folder_) return *path == path_ && realPathOf(*path) == realPath_;
    // A link inside the folder that points outside it passes the first test and fails the second.
    return isWithinFolder(*path, path_) && isWithinFolder(realPathOf(*path), realPath_);
}

}  // namespace platform::web
