/*
 * Keeps secrets as a two-level dictionary, service to account to text, and leaves the file work to
 * PersistentDictionary. A read takes the service's entry and looks the account up in it, while a
 * change runs as a callback inside update() that returns false when it left the dictionary alone.
 * The process-wide store sits in a slot guarded by its own mutex and is built on first use.
 */
#include "platform/foundation/SecureStore.hpp"

#include "platform/foundation/Files.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

struct StandardStoreSlot {
    std::mutex mutex;
    std::unique_ptr<SecureStore> current;
    std::vector<std::unique_ptr<SecureStore>> retired;  // kept so that old references never dangle
};

StandardStoreSlot& standardStoreSlot() {
    static StandardStoreSlot slot;
    return slot;
}

}  // namespace

SecureStore& SecureStore::standard() {
    auto& slot = standardStoreSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.current) slot.current = std::make_unique<SecureStore>(dataFolder() / "SecureStore.json");
    return *slot.current;
}

void SecureStore::resetStandardForTesting() {
    auto& slot = standardStoreSlot();
    std::lock_guard lock(slot.mutex);
    // Moving the pointer leaves the store at its address, so references from standard() still
    // work, and leaves current null, so the next standard() builds a new one.
    if (slot.current) slot.retired.push_back(std::move(slot.current));
}

SecureStore::SecureStore(std::filesystem::path file)
    : storage_(std::move(file), "SecureStore", PersistentDictionary::FolderPolicy::privateFolder) {}

std::optional<std::string> SecureStore::get(const std::string& service, const std::string& account) const {
    auto accounts = storage_.get(service);
    if (!accounts) return std::nullopt;
    const auto* byAccount = accounts->dictionaryIf();
    if (byAccount == nullptr) return std::nullopt;
    auto found = byAccount->find(account);
    if (found == byAccount->end()) return std::nullopt;
    return found->second.asString();
}

bool SecureStore::set(const std::string& service, const std::string& account, std::string secret) {
    return storage_.update([&](Value::Dictionary& services) {
        auto& entry = services[service];
        // A new service, or an entry of some other type, starts as an empty dictionary, so the
        // dereference below cannot meet null.
        if (entry.dictionaryIf() == nullptr) entry = Value::Dictionary{};
        auto accounts = *entry.dictionaryIf();
        accounts.insert_or_assign(account, Value(std::move(secret)));
        entry = std::move(accounts);
        return true;
    });
}

bool SecureStore::remove(const std::string& service, const std::string& account) {
    return storage_.update([&](Value::Dictionary& services) {
        auto found = services.find(service);
        if (found == services.end() || found->second.dictionaryIf() == nullptr) return false;
        auto accounts = *found->second.dictionaryIf();
        if (accounts.erase(account) == 0) return false;
        // Removing the last account drops the service too, so no empty dictionary stays behind.
        if (accounts.empty()) {
            services.erase(found);
        } else {
            found->second = std::move(accounts);
        }
        return true;
    });
}

}  // namespace platform
