#include "platform/foundation/Files.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace {

std::mutex& folderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by folderMutex(); empty means "follow the environment".
std::filesystem::path& overriddenDataFolder() {
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    // No HOME (a service account, a stripped environment): ask the password database.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && *result->pw_dir != '\0') {
        return result->pw_dir;
    }
    std::error_code ignored;
    return std::filesystem::temp_directory_path(ignored);
}

std::filesystem::path environmentDataFolder() {
    if (const char* home = std::getenv("NORVALIX_HOME"); home != nullptr && *home != '\0') return home;
    // The base-directory rules ignore a relative XDG_DATA_HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / "norvalix";
    }
    return homeFolder() / ".local" / "share" / "norvalix";
}

}  // namespace

std::filesystem::path dataFolder() {
    {
        std::lock_guard lock(folderMutex());
        if (!overriddenDataFolder().empty()) return overriddenDataFolder();
    }
    return environmentDataFolder();
}

void setDataFolder(std::filesystem::path folder) {
    std::lock_guard lock(folderMutex());
    overriddenDataFolder() = std::move(folder);
}

std::filesystem::path documentsFolder() {
    auto folder = dataFolder() / "Documents";
    createFolder(folder);
    return folder;
}

std::optional<std::uint64_t> fileSize(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
    auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

bool createFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error) && !error;
}

}  // namespace platform
