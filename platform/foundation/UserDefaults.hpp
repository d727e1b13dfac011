#pragma once
// The user's preferences store: a dictionary of Values by key that outlives the process. The
// standard store lives in "<dataFolder()>/UserDefaults.json"; other stores can be opened on any
// file. Every set and remove is on disk when it returns (written atomically, file mode 0600); a
// damaged file is reported, read as empty and set aside before the next write (see
// PersistentDictionary.hpp for the file rules).
//
// Thread: any; the store locks internally. Readers never wait for a disk write.
// Ownership: standard() is owned by the process; a store made on a path belongs to its maker.
#include "platform/foundation/Date.hpp"
#include "platform/foundation/PersistentDictionary.hpp"
#include "platform/foundation/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class UserDefaults {
public:
    // The process's store. Its file is resolved from dataFolder() on the first call.
    static UserDefaults& standard();
    // Forgets the standard store so the next standard() opens the file under the data folder that
    // is current then. References handed out before stay valid (the old store is kept until exit)
    // but should no longer be used. Tests only.
    static void resetStandardForTesting();

    // A store on `file`; reads it now. The folder is created on the first write if missing.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& filePath() const { return storage_.filePath(); }

    // The stored value of any kind; nothing when absent.
    std::optional<Value> object(const std::string& key) const;
    // Text only; nothing when absent or of another kind.
    std::optional<std::string> string(const std::string& key) const;
    // Numbers and Booleans are interchangeable, as in the platform's number type: an integer as
    // is, a double truncated toward zero (clamped to the int64 range, NaN gives 0), a Boolean 1/0.
    // 0 when absent or of another kind (text is never parsed).
    std::int64_t integer(const std::string& key) const;
    // A Boolean as is, a number as "not zero"; false when absent or of another kind.
    bool boolean(const std::string& key) const;
    // A double as is, an integer converted, a Boolean 1/0; 0 when absent or of another kind.
    double doubleValue(const std::string& key) const;
    std::optional<Date> date(const std::string& key) const;
    std::optional<Value::Array> array(const std::string& key) const;
    std::optional<Value::Dictionary> dictionary(const std::string& key) const;
    std::optional<Value::Data> data(const std::string& key) const;

    // Stores `value` under `key` and writes the file. A null value removes the key.
    void set(const std::string& key, Value value);
    // Removes `key` and writes the file.
    void remove(const std::string& key);
    // Writes whatever a failed write left in memory only; true when the file is up to date.
    bool synchronize();

private:
    PersistentDictionary storage_;
};

}  // namespace platform
