/*
 * Loads a dictionary from a JSON file and writes it back whole when a change needs saving. Changes
 * are made under mutex_ and numbered by generation_; persist() then takes writeMutex_, copies the
 * values and hands the copy to writeSnapshot(), so disk work does not hold up readers. Comparing
 * writtenGeneration_ with a change's number shows whether an earlier write already covered it. A
 * file that could not be used at load leaves a path in setAsidePath_, and the next write moves the
 * file there before putting a new one in place.
 */
#include "platform/foundation/PersistentDictionary.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/ValueCoding.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace platform {

namespace {

std::string errnoText(int error) { return std::system_category().message(error); }

// The largest file that is read. No store of settings comes near it, and reading a larger one
// would hold up start-up for seconds: it is treated as a damaged file, read as empty and set aside.
constexpr std::uint64_t maximumFileBytes = 8 * 1024 * 1024;

enum class ReadOutcome { read, missing, failed };

// Appends the content to `bytes`; `failure` is filled in only when the outcome is failed. After a
// failure partway, `bytes` may hold a partial read, which load() does not parse.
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
    // A folder can be opened read-only without error, so the type is checked here rather than left
    // to read().
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        failure = "it is not a regular file";
        return ReadOutcome::failed;
    }
    const auto tooLarge = [&](std::uint64_t size) {
        failure = "it holds " + std::to_string(size) + " bytes, more than the " +
                  std::to_string(maximumFileBytes) + " a settings file may hold";
        return ReadOutcome::failed;
    };
    if (static_cast<std::uint64_t>(info.st_size) > maximumFileBytes) {
        ::close(fd);
        return tooLarge(static_cast<std::uint64_t>(info.st_size));
    }
    char buffer[16384];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            // Saved before close(), which may change errno.
            int error = errno;
            ::close(fd);
            failure = "it cannot be read: " + errnoText(error);
            return ReadOutcome::failed;
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > maximumFileBytes) {  // grew while it was read
            ::close(fd);
            return tooLarge(bytes.size());
        }
    }
    ::close(fd);
    return ReadOutcome::read;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    // write() may take fewer bytes than asked, so each round resumes at `done`; a call interrupted
    // by a signal is repeated.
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
    // Runs without the locks: no other thread can know the object during construction.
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
            // Both generations are still 0, so a flush() before the first change writes nothing,
            // even when values were left out.
            return;
        }
        if (value) failure = "its top level is not a dictionary";
    }
    // Only the destination is chosen here. The file stays where it is until setAsideDamagedFile()
    // runs as part of a write.
    setAsidePath_ = freeSetAsidePath(file_, "corrupt");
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
    // Called after mutex_ is released, since persist() takes writeMutex_ first and then mutex_;
    // holding mutex_ here would reverse that order and lock it twice.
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
        // The return value alone decides whether the edit gets a new number, so `change` must
        // return true whenever it altered something that has to be saved.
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

// Example: two threads make changes 5 and 6. The first to get writeMutex_ copies the values at
// generation 6 and writes them; the second then finds 6 >= its target and returns without touching
// the disk.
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
    // On failure writtenGeneration_ stays behind, so the next change or flush() tries again with
    // the full dictionary.
    if (!writeSnapshot(snapshot)) return false;
    std::lock_guard lock(mutex_);
    // Records the number copied with the snapshot, not the current generation_, which may have
    // moved on during the write.
    writtenGeneration_ = generation;
    return true;
}

bool PersistentDictionary::prepareFolder(std::string& failure) {
    auto folder = file_.parent_path();
    // A bare file name has no parent path; it means the current folder.
    if (folder.empty()) folder = ".";
    if (folderPolicy_ == FolderPolicy::privateFolder) return createPrivateFolder(folder, &failure);
    std::error_code error;
    // For a missing folder, create_directories() replaces the error left by the check, so the test
    // below sees the result of the creation.
    if (!std::filesystem::is_directory(folder, error)) std::filesystem::create_directories(folder, error);
    if (error) {
        failure = "its folder cannot be created (" + error.message() + ")";
        return false;
    }
    return true;
}

bool PersistentDictionary::setAsideDamagedFile() {
    if (!setAsidePath_) return true;
    // ENOENT means the damaged file is already gone and there is nothing to preserve. After any
    // other error setAsidePath_ stays set, so the next write tries the move again.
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

// The caller holds writeMutex_, which guards setAsidePath_ and writeFailureReported_. Each step
// must succeed before the file is replaced, so a failure leaves the previous content in place.
bool PersistentDictionary::writeSnapshot(const Value::Dictionary& values) {
    std::string failure;
    if (!prepareFolder(failure)) {
        reportWriteFailure(failure);
        return false;
    }
    if (!setAsideDamagedFile()) return false;

    std::string bytes = valueJsonText(Value(values));
    bytes += '\n';

    // Made in the same folder because rename() replaces a file atomically only within one file
    // system. mkostemp() fills in the X's in place, so the string then holds the real name.
    std::string temporary = file_.string() + ".tmp-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        reportWriteFailure("no temporary file can be made beside it (" + errnoText(errno) + ")");
        return false;
    }
    // mkostemp asks for 0600, but the umask could have narrowed it further; a file whose owner
    // made it tighter than 0600 keeps that mode.
    struct stat existing {};
    // The rename brings the new file's mode with it, so the old one is carried over: 0644 & 0600
    // gives 0600, while 0400 stays 0400.
    const mode_t mode = ::stat(file_.c_str(), &existing) == 0 ? (existing.st_mode & 0600) : 0600;
    // fsync() comes before the rename, so the name never points to content that has not been
    // flushed. A mode without write permission does not stop writeAll(), as fd is already open.
    bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int writeError = errno;
    // A close() error counts only if all went well so far; otherwise the first error is the one
    // reported.
    if (::close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        // `written` still true means the rename failed, so its errno is taken before unlink() can
        // change it.
        if (written) writeError = errno;
        ::unlink(temporary.c_str());
        reportWriteFailure(errnoText(writeError));
        return false;
    }
    // Clearing the flag lets a later failure be reported anew.
    if (writeFailureReported_) {
        writeFailureReported_ = false;
        consolePrint(label_ + ": " + file_.string() + " is written again.");
    }
    return true;
}

}  // namespace platform
