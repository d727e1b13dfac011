#pragma once
// The one application object: the service locator that implements IApplication, creates every
// service object at launch and keeps it for the life of the process, runs the launch sequence,
// builds the window from the storyboard "Main" and follows the life cycle (activation reconnects,
// entering the background keeps a running synchronisation alive in a background task, a refused
// token refresh asks the user to sign in again).
//
// Thread: main queue only, except the IApplication getters (any thread, as the library's
// services call them from their queues) and the background-task worker, which runs on a global
// queue and shares `bgTask` with the main thread through an atomic.
// Ownership: owns every service (unique_ptr members) and the window; `sharedDelegate()` returns
// the instance that was made last and still exists. Destroying it (tests only: the app keeps it
// to the end of the process) waits for its background workers, so their job must be able to end. Tests may replace how a service is made
// (`Factories`); the app uses the defaults.
//
//   norvalix::AppDelegate delegate;
//   platform::Application::shared().setDelegate(&delegate);
//   platform::Application::shared().simulateLaunch();
#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Interfaces/InterfaceDisplayConfigurationType.hpp"
#include "Classes/Interfaces/LoggerType.hpp"
#include "Classes/Interfaces/NetworkReachabilityType.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/Interfaces/NoteDataFinderType.hpp"
#include "Classes/Interfaces/NoteFetchingStrategyType.hpp"
#include "Classes/Interfaces/NotebookSynchronizationJobType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class INorvalixConstants;

class AppDelegate final : public platform::ApplicationDelegate, public IApplication {
public:
    // How each service is made. An empty member makes the real service; tests fill in the ones
    // they replace.
    struct Factories {
        std::function<std::unique_ptr<SettingsPersistenceType>()> persistence;
        std::function<std::unique_ptr<NetworkReachabilityType>()> networkReachability;
        std::function<std::unique_ptr<NoteFetchingStrategyType>(IApplication&)> stepsFetchingStrategy;
        std::function<std::unique_ptr<LoggerType>(IApplication&)> logger;
        std::function<std::unique_ptr<NetworkingType>(IApplication&, std::shared_ptr<const INorvalixConstants>)>
            networking;
        std::function<std::unique_ptr<UserAccountModelType>(IApplication&)> userAccountModel;
        std::function<std::unique_ptr<InterfaceDisplayConfigurationType>(IApplication&)> displayConfiguration;
        std::function<std::unique_ptr<DataController>(IApplication&)> dataController;
        std::function<std::unique_ptr<NoteDataFinderType>(IApplication&, NoteFetchingStrategyType&)> noteDataFinder;
        std::function<std::unique_ptr<NotebookSynchronizationJobType>(IApplication&)> notebookSynchronizationJob;
    };

    static constexpr const char* analyticsTrackingId = "NX-ANALYTICS-0001";
    static constexpr const char* backgroundTaskName = "NorvalixBackgroundTask";

    // Creates `persistence`, then `networkReachability` (which starts watching at once).
    AppDelegate();
    explicit AppDelegate(Factories factories);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The application object; null before one is made.
    static AppDelegate* sharedDelegate();

    // ---- platform::ApplicationDelegate -------------------------------------------------------
    // The launch sequence; always true.
    bool application(platform::Application& application, const platform::LaunchOptions& launchOptions) override;
    using platform::ApplicationDelegate::application;
    // A URL the app is opened with: the social sign-in client first, then the pending external
    // sign-in flow (which takes only its own redirect); true when one of them took it.
    bool application(platform::Application& application, const std::string& url,
                     const nlohmann::json& options) override;
    // A universal link (only the web-browsing activity type): a "query" parameter opens that
    // problem's solution; else the path /notebook/<id>[/...] opens the shared list <id>, and a
    // path of three or more segments opens the problem written from the third segment on (the
    // decoded segments joined by "/", so a problem holding "/" survives its share link). Always
    // true; the restoration handler is never called.
    bool application(platform::Application& application, const platform::UserActivity& activity,
                     std::function<void()> restorationHandler) override;
    void applicationDidBecomeActive(platform::Application& application) override;
    void applicationWillResignActive(platform::Application&) override {}
    void applicationDidEnterBackground(platform::Application& application) override;
    void applicationWillEnterForeground(platform::Application& application) override;
    void applicationWillTerminate(platform::Application&) override {}
    void applicationDidReceiveMemoryWarning(platform::Application& application) override;
    platform::Window* window() const override { return window_.get(); }

    // ---- IApplication ------------------------------------------------------------------------
    CrashReporterType& crashReporter() override;
    std::string appName() const override { return "Norvalix"; }
    std::string appVersion() const override;
    std::string buildNum() const override;
    std::string osInfo() override;
    std::string msAuthUrlScheme() const override { return "norvalix-solver-mobile"; }
    bool big() const override { return big_.load(); }
    int currentOrientation() const override { return currentOrientation_.load(); }
    void userWasLoggedOut() override;
    std::shared_ptr<platform::AuthorizationFlowSession> currentAuthorizationFlow() const override;
    void setCurrentAuthorizationFlow(std::shared_ptr<platform::AuthorizationFlowSession> flow) override;
    NetworkingType& networking() override { return *networking_; }
    UserAccountModelType& userAccountModel() override { return *userAccountModel_; }
    SettingsPersistenceType& persistence() override { return *persistence_; }
    NetworkReachabilityType& networkReachability() override { return *networkReachability_; }
    InterfaceDisplayConfigurationType& displayConfiguration() override { return *displayConfiguration_; }
    NotebookSynchronizationJobType& notebookSynchronizationJob() override { return *notebookSynchronizationJob_; }
    DataController& dataController() override { return *dataController_; }
    LoggerType& logger() override { return *logger_; }
    NoteDataFinderType& noteDataFinder() override { return *noteDataFinder_; }

    // ---- The app's own members ---------------------------------------------------------------
    void setBig(bool big) { big_.store(big); }
    // True when the current language identifier is not "en".
    bool isNonEnglish() const;
    ExamplesLibrary* examplesLibrary() const { return examplesLibrary_.get(); }
    NoteFetchingStrategyType& stepsFetchingStrategy() { return *stepsFetchingStrategy_; }
    const std::string& installationID() const { return installationID_; }
    std::optional<std::string> userAgent() const;
    void setUserAgent(std::optional<std::string> userAgent);
    MainSplitViewControllerDetailDelegate* topLevelViewController() const { return topLevelViewController_; }
    // Not owned: the split screen sets itself when its view loads and clears itself when it goes.
    void setTopLevelViewController(MainSplitViewControllerDetailDelegate* controller) {
        topLevelViewController_ = controller;
    }
    // A problem that came with a link: its solution on the split screen (origin shared link,
    // forceWeb, steps not forced); an absent or empty query is dropped with a diagnostic line.
    void openQuery(const std::optional<std::string>& query);
    // The read-only preview of the shared list `listID` on the split screen.
    void openNotebookWithID(const std::string& listID);
    platform::BackgroundTaskIdentifier bgTask() const { return bgTask_.load(); }
    // Background-task workers that have not finished yet (any thread; for tests and diagnostics).
    int backgroundWorkers() const;

    void userWasLoggedOutPrompt(const std::string& message);
    // Runs the synchronisation job while the device is online.
    void runSynchronizationJob();
    // The synchronisation (while online), then the resending of queued logs (always).
    void reconnected();
    void cacheOrientation();
    void memoryNotification();

private:
    void setupInstrumentation(platform::Application& application);
    void setupInstallationID();
    void initSubjects();
    void setupManagedData();
    void setupSynchronizationJob();
    void addObservers();
    void setupUI();
    // One diagnostic line to the crash-report client's log: "<function> line <n> $ <text>".
    void diagnostic(const char* function, int line, const std::string& text);
    // Ends the task `identifier` and clears `bgTask` when it still names that task.
    void endBackgroundTask(platform::BackgroundTaskIdentifier identifier);

    Factories factories_;
    std::unique_ptr<SettingsPersistenceType> persistence_;
    std::unique_ptr<NetworkReachabilityType> networkReachability_;
    std::unique_ptr<CrashReporterType> crashReporter_;
    std::string installationID_;
    std::unique_ptr<ExamplesLibrary> examplesLibrary_;
    std::unique_ptr<NoteFetchingStrategyType> stepsFetchingStrategy_;
    std::unique_ptr<LoggerType> logger_;
    std::unique_ptr<NetworkingType> networking_;
    std::unique_ptr<UserAccountModelType> userAccountModel_;
    std::unique_ptr<InterfaceDisplayConfigurationType> displayConfiguration_;
    std::unique_ptr<DataController> dataController_;
    std::unique_ptr<NoteDataFinderType> noteDataFinder_;
    std::unique_ptr<NotebookSynchronizationJobType> notebookSynchronizationJob_;
    std::unique_ptr<platform::Window> window_;
    std::vector<platform::ScopedObserver> observers_;

    std::atomic<int> currentOrientation_{0};
    std::atomic<bool> big_{false};
    mutable std::mutex mutex_;
    std::optional<std::string> userAgent_;                                 // guarded by mutex_
    std::shared_ptr<platform::AuthorizationFlowSession> authorizationFlow_;  // guarded by mutex_
    MainSplitViewControllerDetailDelegate* topLevelViewController_ = nullptr;
    std::atomic<platform::BackgroundTaskIdentifier> bgTask_{platform::backgroundTaskInvalid};
    // Background workers still running; the destructor waits for them.
    mutable std::mutex workersMutex_;
    std::condition_variable workersDone_;
    int workers_ = 0;  // guarded by workersMutex_
};

}  // namespace norvalix
