#include "Classes/Model/CoreData/DataController.hpp"

#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"
#include "Classes/Model/CoreData/NotebookEntryTag.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/Localization.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"

#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace norvalix {

namespace {

constexpr const char* modelName = "DataModel";
constexpr const char* modelType = "momd";
constexpr const char* storeFileName = "DataModel2.sqlite";

std::mutex& modelFolderMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& modelFolderOverride() {
    static std::optional<std::filesystem::path> folder;  // guarded by modelFolderMutex()
    return folder;
}

std::optional<std::filesystem::path> modelResource() {
    {
        std::lock_guard lock(modelFolderMutex());
        if (auto& folder = modelFolderOverride()) return platform::Bundle::atPath(*folder).pathForResource(modelName, modelType);
    }
    if (auto path = NorvalixCodeBundle().pathForResource(modelName, modelType)) return path;
#ifdef NORVALIX_LIBRARY_RESOURCES
    // Run from the source tree without the resources copied next to the library.
    return platform::Bundle::atPath(NORVALIX_LIBRARY_RESOURCES).pathForResource(modelName, modelType);
#else
    return std::nullopt;
#endif
}

std::shared_ptr<const platform::ManagedObjectModel> loadModel() {
    std::optional<std::filesystem::path> url = modelResource();
    if (!url) platform::fatalError("Error loading model from bundle");
    auto model = platform::ManagedObjectModel::load(*url);
    if (!model) platform::fatalError("Error initializing mom from: " + url->string());
    model->setObjectFactory(NotebookEntry::EntityName, [](const platform::ManagedObjectConstruction& construction) {
        return std::make_shared<NotebookEntry>(construction);
    });
    model->setObjectFactory(NotebookEntryTag::EntityName, [](const platform::ManagedObjectConstruction& construction) {
        return std::make_shared<NotebookEntryTag>(construction);
    });
    return std::make_shared<const platform::ManagedObjectModel>(std::move(model).value());
}

// SQLite's primary result codes for a file that is not a database (SQLITE_NOTADB) and for one
// that is damaged or cut short (SQLITE_CORRUPT).
constexpr int sqliteNotADatabase = 26;
constexpr int sqliteCorrupt = 11;

// Whether the store could not be opened because of what its file holds. A lock held elsewhere, a
// folder that cannot be written or a store that cannot be migrated is not damage: such a file is
// never moved.
bool isDamagedStoreFile(const platform::Error& error) {
    if (error.domain != platform::objectStoreErrorDomain) return false;
    auto code = error.userInfo.find("sqliteCode");
    if (code == error.userInfo.end() || !code->is_number_integer()) return false;
    const int primary = code->get<int>() & 0xff;
    return primary == sqliteNotADatabase || primary == sqliteCorrupt;
}

}  // namespace

void DataController::setModelFolderForTesting(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(modelFolderMutex());
    modelFolderOverride() = std::move(folder);
}

DataController::DataController(IApplication& application) : application_(application) {
    persistentStoreCoordinator_ = std::make_shared<platform::PersistentStoreCoordinator>(loadModel());
    managedObjectContext_ = std::make_unique<platform::ManagedObjectContext>(persistentStoreCoordinator_);
    // Reads of a note's remaining values or of its tags have no result to fail with: their
    // errors are recorded and printed like those of the repository's operations.
    managedObjectContext_->setErrorHandler([&application = application_](const platform::Error& error) {
        application.crashReporter().recordError(error);
        platform::consolePrint("Could not read from the notebook store: " + error.description());
    });
    notebookEntryRepository_ = std::make_unique<NotebookEntryRepository>(*managedObjectContext_, application_);

    const std::filesystem::path url = platform::documentsFolder() / storeFileName;
    auto addStore = [&] {
        std::optional<platform::Error> error;
        platform::DispatchQueue::global().sync([&] {
            error = persistentStoreCoordinator_->addPersistentStore(url, {true, true});
        });
        return error;
    };
    std::optional<platform::Error> error = addStore();
    if (error && isDamagedStoreFile(*error) && setAsideDamagedStore(url, *error)) error = addStore();
    if (error) platform::fatalError("Error migrating store: " + error->description());
}

bool DataController::setAsideDamagedStore(const std::filesystem::path& url, const platform::Error& error) {
    const auto sideSuffixes = {std::string_view("-wal"), std::string_view("-shm")};
    const std::filesystem::path setAside = platform::freeSetAsidePath(url, "damaged", sideSuffixes);
    // The main file first: once it is gone, side files left behind belong to no store.
    std::error_code failure;
    std::filesystem::rename(url, setAside, failure);
    if (failure) {
        platform::consolePrint("The notebook store " + url.string() + " is damaged and cannot be set aside (" +
                               failure.message() + ").");
        return false;
    }
    for (std::string_view suffix : sideSuffixes) {
        const std::string side = url.string() + std::string(suffix);
        std::error_code ignored;
        if (std::filesystem::exists(side, ignored)) std::filesystem::rename(side, setAside.string() + std::string(suffix), ignored);
    }
    application_.crashReporter().recordError(error);
    platform::consolePrint("The notebook store " + url.string() + " is damaged (" + error.description() +
                           "); it was set aside as " + setAside.string() +
                           ", and the notebook starts empty until the next sync fills it.");
    return true;
}

DataController::~DataController() {
    // Blocks queued on the context may use the repository (a screen's read ahead): they run
    // while both are still there.
    managedObjectContext_->performAndWait([] {});
}

NotebookEntryRepositoryType& DataController::notebookEntryRepository() { return *notebookEntryRepository_; }

void DataController::logout() { notebookEntryRepository_->clear(); }

std::uint64_t DataController::getStorageBytes() { return persistentStoreCoordinator_->storageBytes(); }

}  // namespace norvalix
