#include "platform/foundation/PersistentDictionary.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/ValueCoding.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

namespace platform {

namespace {

std::string errnoText(int error) { return std::system_category().message(error); }

// "20240131T235959Z": sorts in time order and is valid in every file system.
std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

std::filesystem::path freeSetAsidePath(const std::filesystem::path& file) {
    auto base = file.string() + ".corrupt-" + utcStamp();
    std::filesystem::path candidate = base;
    std::error_code error;
    auto taken = [&] {
        return std::filesystem::symlink_status(candidate, error).type() != std::filesystem::file_type::not_found;
    };
    for (int suffix = 2; taken(); ++suffix) {
        candidate = base + "-" + std::to_string(suffix);
    }
    return candidate;
}

enum class ReadOutcome { read, missing, failed };

ReadOutcome readWholeFile(const std::filesystem::path& file, std::string& bytes, std::string& failure) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        // A parent that is not a folder means there is no file either; writing will report it.
        if (error == ENOENT || error == ENOTDIR) return ReadOutcome::missing;
        failure = "it cannot be opened: " + errnoText(error);
        return ReadOutcome::failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        failure = "it is not a regular file";
        return ReadOutcome::failed;
    }
    char buffer[16384];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            int error = errno;
            ::close(fd);
            failure = "it cannot be read: " + errnoText(error);
            return ReadOutcome::failed;
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return ReadOutcome::read;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

PersistentDictionary::PersistentDictionary(std::filesystem::path file, std::string label, FolderPolicy folderPolicy)
    : file_(std::move(file)), label_(std::move(label)), folderPolicy_(folderPolicy) {
    load();
}

void PersistentDictionary::load() {
    std::string bytes;
    std::string failure;
    auto outcome = readWholeFile(file_, bytes, failure);
    if (outcome == ReadOutcome::missing) return;
    if (outcome == ReadOutcome::read) {
        std::size_t leftOut = 0;
        auto value = parseValueJsonText(bytes, &failure, &leftOut);
        if (value && value->dictionaryIf() != nullptr) {
            values_ = *value->dictionaryIf();
            if (leftOut > 0) {
                consolePrint(label_ + ": " + file_.string() + " holds " + std::to_string(leftOut) +
                             (leftOut == 1 ? " value" : " values") +
                             " with an integer out of range; left out, the rest is kept.");
            }
            return;
        }
        if (value) failure = "its top level is not a dictionary";
    }
    setAsidePath_ = freeSetAsidePath(file_);
    consolePrint(label_ + ": cannot use " + file_.string() + " (" + failure +
                 "); starting empty. It will be moved to " + setAsidePath_->string() + " before the next write.");
}

std::optional<Value> PersistentDictionary::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void PersistentDictionary::read(const std::function<void(const Value::Dictionary&)>& reader) const {
    std::lock_guard lock(mutex_);
    reader(values_);
}

bool PersistentDictionary::set(const std::string& key, Value value) {
    std::uint64_t change = 0;
    {
        std::lock_guard lock(mutex_);
        values_.insert_or_assign(key, std::move(value));
        change = ++generation_;
    }
    return persist(change);
}

bool PersistentDictionary::remove(const std::string& key) {
    std::uint64_t change = 0;
    {
        std::lock_guard lock(mutex_);
        // Removing an absent key changes nothing, but still reports whether the store is on disk.
        if (values_.erase(key) > 0) ++generation_;
        change = generation_;
    }
    return persist(change);
}

bool PersistentDictionary::update(const std::function<bool(Value::Dictionary&)>& change) {
    std::uint64_t target = 0;
    {
        std::lock_guard lock(mutex_);
        if (change(values_)) ++generation_;
        target = generation_;
    }
    return persist(target);
}

bool PersistentDictionary::flush() {
    std::uint64_t target = 0;
    {
        std::lock_guard lock(mutex_);
        target = generation_;
    }
    return persist(target);
}

bool PersistentDictionary::persist(std::uint64_t target) {
    std::lock_guard writeLock(writeMutex_);
    Value::Dictionary snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // The writer before us may already have written this change along with its own. Newer
        // changes are their makers' to write, so waiting writers never queue up behind each other.
        if (writtenGeneration_ >= target) return true;
        snapshot = values_;
        generation = generation_;
    }
    if (!writeSnapshot(snapshot)) return false;
    std::lock_guard lock(mutex_);
    writtenGeneration_ = generation;
    return true;
}

bool PersistentDictionary::prepareFolder(std::string& failure) {
    auto folder = file_.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        if (folderPolicy_ == FolderPolicy::privateFolder) {
            // Made with 0700 from the start (the umask can only narrow it), so it is never open
            // to others, not even for a moment.
            auto parent = folder.parent_path();
            if (!parent.empty()) std::filesystem::create_directories(parent, error);
            if (!error && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
                error = std::error_code(errno, std::system_category());
            }
        } else {
            std::filesystem::create_directories(folder, error);
        }
        if (error) {
            failure = "its folder cannot be created (" + error.message() + ")";
            return false;
        }
        return true;
    }
    if (folderPolicy_ == FolderPolicy::privateFolder) {
        // Only ever take bits away: a folder that its owner made read-only stays read-only.
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & 077) != 0 &&
            ::chmod(folder.c_str(), info.st_mode & 07700) != 0) {
            failure = "its folder cannot be made private (" + errnoText(errno) + ")";
            return false;
        }
    }
    return true;
}

bool PersistentDictionary::setAsideDamagedFile() {
    if (!setAsidePath_) return true;
    if (::rename(file_.c_str(), setAsidePath_->c_str()) != 0 && errno != ENOENT) {
        reportWriteFailure("the damaged file cannot be moved to " + setAsidePath_->string() + " (" + errnoText(errno) +
                           "), so it is left untouched");
        return false;
    }
    setAsidePath_.reset();
    return true;
}

void PersistentDictionary::reportWriteFailure(const std::string& failure) {
    if (writeFailureReported_) return;
    writeFailureReported_ = true;
    consolePrint(label_ + ": " + file_.string() + " cannot be written: " + failure +
                 "; changes are kept in memory only.");
}

bool PersistentDictionary::writeSnapshot(const Value::Dictionary& values) {
    std::string failure;
    if (!prepareFolder(failure)) {
        reportWriteFailure(failure);
        return false;
    }
    if (!setAsideDamagedFile()) return false;

    std::string bytes = valueJsonText(Value(values));
    bytes += '\n';

    std::string temporary = file_.string() + ".tmp-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        reportWriteFailure("no temporary file can be made beside it (" + errnoText(errno) + ")");
        return false;
    }
    // mkostemp asks for 0600, but the umask could have narrowed it further.
    bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int writeError = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        if (written) writeError = errno;
        ::unlink(temporary.c_str());
        reportWriteFailure(errnoText(writeError));
        return false;
    }
    if (writeFailureReported_) {
        writeFailureReported_ = false;
        consolePrint(label_ + ": " + file_.string() + " is written again.");
    }
    return true;
}

}  // namespace platform
