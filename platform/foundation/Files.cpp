/*
 * Finds the process's data folder and does its file work with narrow permissions. A folder set by
 * the caller wins over the environment, which is read again at each call that needs it. The
 * functions report failure through their results, and the permission helpers share one approach:
 * stat first, then clear only the group and other bits that are set.
 */
#include "platform/foundation/Files.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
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
    // sysconf gives -1 when the system states no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both must be checked.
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
    const auto data = dataFolder();
    auto folder = data / "Documents";
    // The outer folder comes first, so Documents is created only once its parent is private. The
    // path is returned even when either step fails, and the caller then learns of it on using the
    // path.
    if (createPrivateFolder(data)) createPrivateFolder(folder);
    return folder;
}

std::optional<std::uint64_t> fileSize(const std::filesystem::path& path) {
    std::error_code error;
    // Folders and devices give nothing here; a symbolic link is judged by its target.
    if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
    auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

// Walks both paths in step: "/a/b/c" is within "/a/b/", but "/a/bc" is not, since "bc" differs
// from "b". An empty outer path contains everything. The file system is not consulted, so links
// and ".." are not resolved.
bool isWithinFolder(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto innerPart = inner.begin();
    for (auto outerPart = outer.begin(); outerPart != outer.end(); ++outerPart) {
        if (outerPart->empty()) continue;  // the empty last element of a path ending in "/"
        if (innerPart == inner.end() || *innerPart != *outerPart) return false;
        ++innerPart;
    }
    return true;
}

bool createFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The result of create_directories is not used, since it is false for a folder that already
    // exists; this check decides.
    return std::filesystem::is_directory(folder, error) && !error;
}

bool createPrivateFolder(const std::filesystem::path& folder, std::string* failure) {
    auto fail = [&](const std::string& reason, int error) {
        if (failure != nullptr) *failure = reason + " (" + std::system_category().message(error) + ")";
        return false;
    };
    if (folder.empty()) return fail("no folder is named", EINVAL);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT) return fail("its folder cannot be read", errno);
        std::filesystem::path made;
        for (const auto& part : folder) {
            made /= part;
            // For "/a/b" this tries "/", "/a" and "/a/b" in turn. EEXIST is accepted because
            // parents usually exist and another process may create one meanwhile. Existing parents
            // keep their modes.
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return fail("its folder cannot be created", errno);
        }
        // The first stat failed and left nothing usable in info, so it is read again for the
        // checks below, which new and existing folders share.
        if (::stat(folder.c_str(), &info) != 0) return fail("its folder cannot be created", errno);
    }
    if (!S_ISDIR(info.st_mode)) return fail("its folder is not a folder", ENOTDIR);
    // Only ever take bits away: a folder that its owner made read-only stays read-only.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), info.st_mode & 07700) != 0) {
        return fail("its folder cannot be made private", errno);
    }
    return true;
}

bool makeFilePrivate(const std::filesystem::path& file) {
    struct stat info {};
    // A file that does not exist has nothing to narrow and counts as success.
    if (::stat(file.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISREG(info.st_mode)) return true;  // not a file of ours to narrow
    return (info.st_mode & 077) == 0 || ::chmod(file.c_str(), info.st_mode & 07700) == 0;
}

std::filesystem::path freeSetAsidePath(const std::filesystem::path& file, std::string_view tag,
                                       std::initializer_list<std::string_view> sideSuffixes) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    const std::string base = file.string() + "." + std::string(tag) + "-" + stamp;
    auto taken = [](const std::string& name) {
        std::error_code error;
        // symlink_status looks at the link itself, so a dangling link also counts as taken.
        return std::filesystem::symlink_status(name, error).type() != std::filesystem::file_type::not_found;
    };
    auto anyTaken = [&](const std::string& name) {
        if (taken(name)) return true;
        for (std::string_view suffix : sideSuffixes) {
            if (taken(name + std::string(suffix))) return true;
        }
        return false;
    };
    std::string candidate = base;
    // The unnumbered name counts as the first, so numbering starts at 2. The name is only chosen,
    // not reserved: nothing is created here.
    for (int suffix = 2; anyTaken(candidate); ++suffix) candidate = base + "-" + std::to_string(suffix);
    return candidate;
}

bool writePrivateFile(const std::filesystem::path& file, std::string_view bytes) {
    // The mode given here applies only to a newly created file. O_TRUNC empties an existing one at
    // once, so a later failure leaves it empty or partly written.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    struct stat info {};
    // An existing file is narrowed before the first byte is written. Working on the descriptor
    // keeps the check and the change on the file that was opened.
    bool written = ::fstat(fd, &info) == 0 && ((info.st_mode & 077) == 0 || ::fchmod(fd, info.st_mode & 07700) == 0);
    std::size_t done = 0;
    while (written && done < bytes.size()) {
        // write may accept fewer bytes than asked, so the loop continues from what is done. An
        // interrupted call is retried; a count of zero ends the loop as a failure instead of
        // spinning.
        ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) written = false;
        else done += static_cast<std::size_t>(count);
    }
    // close comes first in the expression so that the descriptor is released even after a failed
    // write, and its own error also counts as failure.
    return ::close(fd) == 0 && written;
}

}  // namespace platform
