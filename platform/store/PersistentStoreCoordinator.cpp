/*
 * Opens one SQLite store for a model and hands it out under a mutex. `addPersistentStore` fills
 * `store_` and `stores_` together, and only after the open succeeds, so a failed open leaves both
 * empty and the call can be repeated.
 */
#include "platform/store/PersistentStoreCoordinator.hpp"

#include "platform/store/SqliteStore.hpp"

#include <system_error>

namespace platform {

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model)
    : model_(std::move(model)) {
    if (!model_) fatalError("PersistentStoreCoordinator needs a model");
}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

std::optional<Error> PersistentStoreCoordinator::addPersistentStore(const std::filesystem::path& url,
                                                                     PersistentStoreOptions options) {
    // Held through the whole open, so a second call waits and then finds `store_` set; readers of
    // the store wait as well.
    std::lock_guard lock(mutex_);
    if (store_) {
        return makeStoreError(StoreErrorCode::storeOpenFailed, "The coordinator already has a persistent store");
    }
    StoreResult<std::shared_ptr<sqlite::SqliteStore>> opened = sqlite::SqliteStore::open(url, model_, options);
    if (!opened) {
        Error error = opened.error();
        error.userInfo["storePath"] = url.string();
        return error;
    }
    store_ = std::move(*opened);
    stores_.push_back(PersistentStore{url, "SQLite"});
    return std::nullopt;
}

std::vector<PersistentStore> PersistentStoreCoordinator::persistentStores() const {
    std::lock_guard lock(mutex_);
    return stores_;
}

std::uint64_t PersistentStoreCoordinator::storageBytes() const {
    std::uint64_t total = 0;
    // `persistentStores` locks the non-recursive mutex and returns a copy, so this method must not
    // hold the lock itself, and the file sizes are read without it.
    for (const PersistentStore& store : persistentStores()) {
        std::error_code error;
        std::uintmax_t size = std::filesystem::file_size(store.url, error);
        if (!error) total += size;
    }
    return total;
}

std::shared_ptr<sqlite::SqliteStore> PersistentStoreCoordinator::sqliteStore() const {
    std::lock_guard lock(mutex_);
    return store_;
}

}  // namespace platform
