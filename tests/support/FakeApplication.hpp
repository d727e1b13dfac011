#pragma once
// The application object for library tests: an IApplication whose services are a recording
// crash reporter, a real SettingsPersistence over a private temporary data folder, a fake account
// model and a fake connectivity monitor, plus whatever the test installs (the service client
// under test, or fakes of the other services). Like the app it always has a notebook store: when
// the test installs none, a real DataController in the private folder is made on first use (a
// sign-out empties it). Any other getter whose service was not installed stops the process with a
// message naming it. Header-only, so that it builds into each library test area.
//
// Threads: the getters may be called from any thread; the settable values are guarded. Build and
// destroy it on the test (main) thread. Only one may exist at a time: it points the process's data
// folder and standard stores at its own folder, and restores them when destroyed.
// Ownership: owns its fakes and the service client made by `makeNetworking`; services installed
// with the `set...` members belong to the test and must outlive their use.
//
//   testsupport::FakeApplication app;
//   auto& networking = app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(api, ocr));
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/SettingsPersistence.hpp"
#include "Classes/Support/IApplication.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/SecureStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "support/FakeDisplayConfiguration.hpp"
#include "support/FakeReachability.hpp"
#include "support/FakeUserAccountModel.hpp"
#include "support/RecordingCrashReporter.hpp"
#include "support/TempDirectory.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace testsupport {

class FakeApplication final : public norvalix::IApplication {
public:
    FakeApplication() {
        platform::setDataFolder(folder_.path());
        platform::UserDefaults::resetStandardForTesting();
        platform::SecureStore::resetStandardForTesting();
        persistence_ = std::make_unique<norvalix::SettingsPersistence>();
        accountModel_ = std::make_unique<FakeUserAccountModel>(*this);
    }
    ~FakeApplication() override {
        // The client first: its destructor cancels its requests while the rest still exists.
        ownedNetworking_.reset();
        ownedDataController_.reset();
        accountModel_.reset();
        persistence_.reset();
        platform::UserDefaults::resetStandardForTesting();
        platform::SecureStore::resetStandardForTesting();
        platform::setDataFolder({});
    }
    FakeApplication(const FakeApplication&) = delete;
    FakeApplication& operator=(const FakeApplication&) = delete;

    // Makes the service client `T(*this, args...)`, owned by the application.
    template <class T, class... Args>
    T& makeNetworking(Args&&... args) {
        auto client = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T& reference = *client;
        ownedNetworking_ = std::move(client);
        networking_ = &reference;
        return reference;
    }
    void setNetworking(norvalix::NetworkingType* networking) { networking_ = networking; }
    // Destroys the client made by `makeNetworking` now, cancelling its requests. A fixture whose
    // own services are reached from the network thread (the retrier asks the account model)
    // calls it before those services go.
    void resetNetworking() {
        if (networking_ == ownedNetworking_.get()) networking_ = nullptr;
        ownedNetworking_.reset();
    }
    void setUserAccountModel(norvalix::UserAccountModelType* model) { userAccountModelOverride_ = model; }
    void setPersistence(norvalix::SettingsPersistenceType* persistence) { persistenceOverride_ = persistence; }
    void setNetworkReachability(norvalix::NetworkReachabilityType* reachability) { reachabilityOverride_ = reachability; }
    void setDisplayConfiguration(norvalix::InterfaceDisplayConfigurationType* configuration) {
        displayConfiguration_ = configuration;
    }
    void setNotebookSynchronizationJob(norvalix::NotebookSynchronizationJobType* job) { synchronizationJob_ = job; }
    void setDataController(norvalix::DataController* controller) { dataController_ = controller; }
    void setLogger(norvalix::LoggerType* logger) { logger_ = logger; }
    void setNoteDataFinder(norvalix::NoteDataFinderType* finder) { noteDataFinder_ = finder; }

    void setAppInfo(std::string name, std::string version, std::string build) {
        std::lock_guard guard(mutex_);
        appName_ = std::move(name);
        appVersion_ = std::move(version);
        buildNum_ = std::move(build);
    }
    void setOsInfo(std::string info) {
        std::lock_guard guard(mutex_);
        osInfo_ = std::move(info);
    }
    void setBig(bool big) { big_ = big; }
    void setCurrentOrientation(int orientation) { orientation_ = orientation; }

    // The concrete fakes.
    RecordingCrashReporter& recordingCrashReporter() { return crashReporter_; }
    norvalix::SettingsPersistence& settings() { return *persistence_; }
    FakeUserAccountModel& fakeUserAccountModel() { return *accountModel_; }
    FakeReachability& fakeReachability() { return reachability_; }
    int userWasLoggedOutCount() const { return userWasLoggedOutCount_.load(); }
    const std::filesystem::path& dataFolder() const { return folder_.path(); }

    // ---- IApplication -------------------------------------------------------------------------
    norvalix::CrashReporterType& crashReporter() override { return crashReporter_; }
    std::string appName() const override {
        std::lock_guard guard(mutex_);
        return appName_;
    }
    std::string appVersion() const override {
        std::lock_guard guard(mutex_);
        return appVersion_;
    }
    std::string buildNum() const override {
        std::lock_guard guard(mutex_);
        return buildNum_;
    }
    std::string osInfo() override {
        std::lock_guard guard(mutex_);
        return osInfo_;
    }
    std::string msAuthUrlScheme() const override { return "norvalix-solver-mobile"; }
    bool big() const override { return big_.load(); }
    int currentOrientation() const override { return orientation_.load(); }
    void userWasLoggedOut() override { ++userWasLoggedOutCount_; }
    std::shared_ptr<platform::AuthorizationFlowSession> currentAuthorizationFlow() const override {
        std::lock_guard guard(mutex_);
        return authorizationFlow_;
    }
    void setCurrentAuthorizationFlow(std::shared_ptr<platform::AuthorizationFlowSession> flow) override {
        std::lock_guard guard(mutex_);
        authorizationFlow_ = std::move(flow);
    }
    norvalix::NetworkingType& networking() override { return required(networking_, "networking"); }
    norvalix::UserAccountModelType& userAccountModel() override {
        if (userAccountModelOverride_ != nullptr) return *userAccountModelOverride_;
        return *accountModel_;
    }
    norvalix::SettingsPersistenceType& persistence() override {
        if (persistenceOverride_ != nullptr) return *persistenceOverride_;
        return *persistence_;
    }
    norvalix::NetworkReachabilityType& networkReachability() override {
        if (reachabilityOverride_ != nullptr) return *reachabilityOverride_;
        return reachability_;
    }
    norvalix::InterfaceDisplayConfigurationType& displayConfiguration() override {
        // Ads off and the rest at their defaults, unless the test installed its own.
        return displayConfiguration_ != nullptr ? *displayConfiguration_ : defaultDisplayConfiguration_;
    }
    norvalix::NotebookSynchronizationJobType& notebookSynchronizationJob() override {
        return required(synchronizationJob_, "notebookSynchronizationJob");
    }
    norvalix::DataController& dataController() override {
        if (dataController_ != nullptr) return *dataController_;
        std::lock_guard guard(dataControllerMutex_);
        if (!ownedDataController_) ownedDataController_ = std::make_unique<norvalix::DataController>(*this);
        return *ownedDataController_;
    }
    norvalix::LoggerType& logger() override { return required(logger_, "logger"); }
    norvalix::NoteDataFinderType& noteDataFinder() override { return required(noteDataFinder_, "noteDataFinder"); }

private:
    template <class T>
    static T& required(T* service, const char* name) {
        if (service == nullptr) platform::fatalError(std::string("FakeApplication has no ") + name + " installed");
        return *service;
    }

    TempDirectory folder_;
    RecordingCrashReporter crashReporter_;
    FakeReachability reachability_;
    FakeDisplayConfiguration defaultDisplayConfiguration_;
    std::unique_ptr<norvalix::SettingsPersistence> persistence_;
    std::unique_ptr<FakeUserAccountModel> accountModel_;
    std::unique_ptr<norvalix::NetworkingType> ownedNetworking_;
    std::mutex dataControllerMutex_;
    std::unique_ptr<norvalix::DataController> ownedDataController_;  // guarded by dataControllerMutex_

    // Installed by the test before use; read afterwards.
    norvalix::NetworkingType* networking_ = nullptr;
    norvalix::UserAccountModelType* userAccountModelOverride_ = nullptr;
    norvalix::SettingsPersistenceType* persistenceOverride_ = nullptr;
    norvalix::NetworkReachabilityType* reachabilityOverride_ = nullptr;
    norvalix::InterfaceDisplayConfigurationType* displayConfiguration_ = nullptr;
    norvalix::NotebookSynchronizationJobType* synchronizationJob_ = nullptr;
    norvalix::DataController* dataController_ = nullptr;
    norvalix::LoggerType* logger_ = nullptr;
    norvalix::NoteDataFinderType* noteDataFinder_ = nullptr;

    mutable std::mutex mutex_;
    std::string appName_ = "Norvalix";      // guarded by mutex_
    std::string appVersion_ = "8.3";        // guarded by mutex_
    std::string buildNum_ = "1042";         // guarded by mutex_
    std::string osInfo_ = "Norvalix v8.3 (1042)";  // guarded by mutex_
    std::shared_ptr<platform::AuthorizationFlowSession> authorizationFlow_;  // guarded by mutex_
    std::atomic<bool> big_{false};
    std::atomic<int> orientation_{1};
    std::atomic<int> userWasLoggedOutCount_{0};
};

}  // namespace testsupport
