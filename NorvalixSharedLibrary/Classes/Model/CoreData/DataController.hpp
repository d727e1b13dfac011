#pragma once
// The notebook store: the model "DataModel" (shipped in the library's code bundle), the
// coordinator of the one SQLite file "DataModel2.sqlite" in the documents folder, the store's
// single private-queue context and the repository through which every other part reads and
// writes notes. The application object creates one during launch and hands it out as
// IApplication::dataController(). A store file that is damaged (not a database, or cut short) is
// set aside under a new name beside it, never deleted, with a console line, and an empty store
// takes its place for the next sync to fill. A store that cannot be set up otherwise (no model
// resource, a model that cannot be read, a file that cannot be opened, moved or migrated) stops
// the process.
//
// Threads: build it on the main thread (the constructor blocks until the store is open); the
// members may then be called from any thread (the repository serialises on the context's queue).
// Ownership: the application object owns it; it keeps a reference to the application, which
// outlives it, and owns the coordinator, the context and the repository.
#include "platform/store/ManagedObjectContext.hpp"
#include "platform/store/PersistentStoreCoordinator.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace norvalix {

class IApplication;
class NotebookEntryRepository;
class NotebookEntryRepositoryType;

class DataController {
public:
    explicit DataController(IApplication& application);
    ~DataController();
    DataController(const DataController&) = delete;
    DataController& operator=(const DataController&) = delete;

    platform::ManagedObjectContext& managedObjectContext() { return *managedObjectContext_; }
    const std::shared_ptr<platform::PersistentStoreCoordinator>& persistentStoreCoordinator() const {
        return persistentStoreCoordinator_;
    }
    NotebookEntryRepositoryType& notebookEntryRepository();

    // Empties the store (every note, then every tag) and leaves it open. Called on sign-out.
    void logout();
    // The size in bytes of the store's main file (its side files are not counted).
    std::uint64_t getStorageBytes();

    // Tests only: the folder searched for "DataModel.momd" instead of the library's code bundle
    // (nothing: the code bundle again). Set before constructing.
    static void setModelFolderForTesting(std::optional<std::filesystem::path> folder);

private:
    // Moves the damaged store file and its side files aside and says so; false when it cannot.
    bool setAsideDamagedStore(const std::filesystem::path& url, const platform::Error& error);

    IApplication& application_;
    std::shared_ptr<platform::PersistentStoreCoordinator> persistentStoreCoordinator_;
    std::unique_ptr<platform::ManagedObjectContext> managedObjectContext_;
    std::unique_ptr<NotebookEntryRepository> notebookEntryRepository_;
};

}  // namespace norvalix
