#pragma once
// Joins a model to the SQLite file that holds its objects, standing in for the platform's store
// coordinator. Adding the store creates a missing file, checks that the file was written by the
// same model version and, when asked, migrates an older one in place: missing tables and columns
// are added in one transaction and every row is kept; a change that cannot be mapped (a changed
// attribute type, a new required attribute without a default) is an Error and leaves the file
// as it was. The file runs in WAL mode with synchronous=NORMAL. Opening takes the file's write
// lock only when it has to write (a new file, a migration, changed indexes), so a file that
// another connection is writing to opens as long as it needs none of that; a lock held by another
// connection is waited for a few seconds before the open fails.
//
// One coordinator serves one context (ManagedObjectContext), and one coordinator opens a given
// file at a time. Threads: any thread; `addPersistentStore` blocks its caller until the store is
// open (the library calls it on a global queue before anything else touches the store).
// Ownership: shared by whoever built it and the context (std::shared_ptr).
//
//   auto coordinator = std::make_shared<platform::PersistentStoreCoordinator>(model);
//   if (auto error = coordinator->addPersistentStore(url, {true, true})) fatalError(error->description());
#include "platform/foundation/Error.hpp"
#include "platform/store/ManagedObjectModel.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace sqlite {
class SqliteStore;
}

struct PersistentStoreOptions {
    // Migrate a store written by an earlier model version instead of failing.
    bool migratePersistentStoresAutomatically = false;
    // Work the mapping out from the two models; migration needs both options.
    bool inferMappingModelAutomatically = false;
};

// A store added to the coordinator.
struct PersistentStore {
    std::filesystem::path url;
    std::string type = "SQLite";
};

class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return model_; }

    // Opens (or creates) the SQLite store at `url`. Nothing on success. Only one store can be added.
    std::optional<Error> addPersistentStore(const std::filesystem::path& url, PersistentStoreOptions options = {});

    std::vector<PersistentStore> persistentStores() const;
    // The size in bytes of each store's main file (not its -wal and -shm side files), summed; a
    // file that cannot be read adds nothing.
    std::uint64_t storageBytes() const;

    // The open store, for the context; null before one was added.
    std::shared_ptr<sqlite::SqliteStore> sqliteStore() const;

private:
    std::shared_ptr<const ManagedObjectModel> model_;
    mutable std::mutex mutex_;
    std::shared_ptr<sqlite::SqliteStore> store_;  // guarded by mutex_
    std::vector<PersistentStore> stores_;         // guarded by mutex_
};

}  // namespace platform
