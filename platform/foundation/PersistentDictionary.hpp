#pragma once
// The storage under UserDefaults and SecureStore: a dictionary of values kept in memory and
// rewritten whole to one JSON file (ValueCoding form) on every change. Not for use elsewhere.
//
// - The file is read once, at construction. A missing file is an empty dictionary. A file that is
//   damaged, truncated, not a dictionary or unreadable is reported with one console line and read
//   as empty; before the next write it is renamed to "<name>.corrupt-<UTC time>" so its bytes are
//   never overwritten. If it cannot be set aside, nothing is written. A value holding an integer
//   beyond the int64 range is not damage: that value alone is left out (with one console line),
//   as a value of the wrong kind would be ignored by its reader, and the rest is kept.
// - A write goes to a temporary file (mode 0600) in the same folder, is flushed to disk and renamed
//   over the file, so a crash leaves the old or the new file, never a mix. The folder is not
//   flushed after the rename (that would double the cost of every change): a power cut right after
//   a write may bring back the previous file. The file's mode is 0600.
// - A write that fails (folder missing and not creatable, read-only, full) is reported once until a
//   write succeeds again; the values stay in memory and the next change or flush() retries.
// - Console lines name the file and the kind of fault, never a key's value.
//
// Thread: any. Readers take a short lock and never wait for the disk; writers are serialised on a
// second lock, and a writer that finds its change already written by another writer returns at once.
// Ownership: one object per file, owned by the store built on it; two objects on one file would
// overwrite each other's changes.
#include "platform/foundation/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class PersistentDictionary {
public:
    enum class FolderPolicy {
        // Create the folder if needed, leave its mode alone.
        plain,
        // Create the folder with mode 0700; take the group's and others' bits from an existing
        // one, leaving the owner's bits as they are (a read-only folder stays read-only).
        privateFolder,
    };

    // `label` starts every console line ("UserDefaults", "SecureStore").
    PersistentDictionary(std::filesystem::path file, std::string label, FolderPolicy folderPolicy);
    PersistentDictionary(const PersistentDictionary&) = delete;
    PersistentDictionary& operator=(const PersistentDictionary&) = delete;

    const std::filesystem::path& filePath() const { return file_; }

    std::optional<Value> get(const std::string& key) const;
    // Calls `reader` with the dictionary under the lock; `reader` must not call back into this object.
    void read(const std::function<void(const Value::Dictionary&)>& reader) const;

    // Each returns whether the change is on disk; when not, it is kept in memory.
    bool set(const std::string& key, Value value);
    bool remove(const std::string& key);
    // Lets `change` edit the dictionary under the lock (it must not call back into this object),
    // then persists if it returned true.
    bool update(const std::function<bool(Value::Dictionary&)>& change);
    // Writes any change that is not on disk yet.
    bool flush();

private:
    // Makes sure the change numbered `target` (and all before it) is on disk.
    bool persist(std::uint64_t target);
    void load();
    bool writeSnapshot(const Value::Dictionary& values);
    bool setAsideDamagedFile();
    bool prepareFolder(std::string& failure);
    void reportWriteFailure(const std::string& failure);

    const std::filesystem::path file_;
    const std::string label_;
    const FolderPolicy folderPolicy_;

    mutable std::mutex mutex_;
    Value::Dictionary values_;           // guarded by mutex_
    std::uint64_t generation_ = 0;       // guarded by mutex_: bumped by every change
    std::uint64_t writtenGeneration_ = 0;  // guarded by mutex_: the generation last on disk

    std::mutex writeMutex_;  // serialises writes; taken before mutex_, never while holding it
    // Guarded by writeMutex_:
    std::optional<std::filesystem::path> setAsidePath_;  // where the damaged file goes before the next write
    bool writeFailureReported_ = false;
};

}  // namespace platform
