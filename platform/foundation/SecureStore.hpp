#pragma once
// A keychain-like store for secrets (access tokens and the like), apart from the user defaults:
// one text per (service, account). The standard store is "<dataFolder()>/SecureStore.json", a
// file of mode 0600 in a folder closed to group and others (made with 0700; an existing folder
// loses only those bits, so one that its owner made read-only stays so), written atomically on
// every change; a damaged file is reported, read as empty and set aside (see
// PersistentDictionary.hpp).
// No secret ever reaches a console line or an error text: lines name only the file and the fault.
//
// Thread: any; the store locks internally.
// Ownership: standard() is owned by the process; a store made on a path belongs to its maker.
#include "platform/foundation/PersistentDictionary.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class SecureStore {
public:
    // The process's store. Its file is resolved from dataFolder() on the first call.
    static SecureStore& standard();
    // Forgets the standard store so the next standard() opens the file under the data folder that
    // is current then. Old references stay valid until exit. Tests only.
    static void resetStandardForTesting();

    // A store on `file`; reads it now.
    explicit SecureStore(std::filesystem::path file);
    SecureStore(const SecureStore&) = delete;
    SecureStore& operator=(const SecureStore&) = delete;

    const std::filesystem::path& filePath() const { return storage_.filePath(); }

    // The secret stored for (service, account); nothing when there is none.
    std::optional<std::string> get(const std::string& service, const std::string& account) const;
    // Stores `secret`; true when it is on disk (when false it is kept in memory and reported).
    bool set(const std::string& service, const std::string& account, std::string secret);
    // Removes the secret; true when the file is up to date afterwards.
    bool remove(const std::string& service, const std::string& account);

private:
    PersistentDictionary storage_;  // service -> { account -> secret text }
};

}  // namespace platform
