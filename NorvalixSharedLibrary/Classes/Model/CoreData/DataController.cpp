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
    std::optional<platform::Error> error;
    platform::DispatchQueue::global().sync([&] {
        error = persistentStoreCoordinator_->addPersistentStore(url, {true, true});
    });
    if (error) platform::fatalError("Error migrating store: " + error->description());
}

DataController::~DataController() = default;

NotebookEntryRepositoryType& DataController::notebookEntryRepository() { return *notebookEntryRepository_; }

void DataController::logout() { notebookEntryRepository_->clear(); }

std::uint64_t DataController::getStorageBytes() { return persistentStoreCoordinator_->storageBytes(); }

}  // namespace norvalix
