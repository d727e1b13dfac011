/*
 * Builds the app's services at launch, owns them until the end, and routes system events to them.
 * Each service comes from a factory when one is given and from the standard class otherwise, in an
 * order where later ones can use earlier ones. Connection, account and note notifications all lead
 * to one synchronization run, which is skipped while offline. Incoming URLs go to the sign-in
 * handlers, and web links that pass the site check open a problem or a notebook. Work sent to the
 * background is counted, and the destructor waits for that count to reach 0 before it frees the
 * services.
 */
#include "Classes/AppDelegate.hpp"

#include "Classes/AdsInformation.hpp"
#include "Classes/MainStoryboard.hpp"
#include "Classes/NorvalixConstants.hpp"
#include "Classes/SdkCrashReporter.hpp"
#include "Classes/Solution/StepsFetchingStrategy.hpp"

#include "Classes/Jobs/NotebookSynchronizationJob.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Model/NoteDataFinder.hpp"
#include "Classes/Model/UserAccountModel.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Networking/NetworkReachability.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/SettingsPersistence.hpp"
#include "Classes/Support/Logger.hpp"
#include "Classes/Utils/DeviceExtensions.hpp"
#include "Classes/Utils/InterfaceDisplayConfiguration.hpp"
#include "Classes/Utils/Language.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/MemoryUtil.hpp"
#include "Classes/Utils/URLExtensions.hpp"
#include "Classes/Utils/WebSolverLinks.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Url.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/sdk/AnalyticsClient.hpp"
#include "platform/sdk/AudioSession.hpp"
#include "platform/sdk/CrashReportClient.hpp"
#include "platform/sdk/MobileAds.hpp"
#include "platform/sdk/MobileBackend.hpp"
#include "platform/sdk/OAuthAuthorization.hpp"
#include "platform/sdk/SocialSignIn.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Storyboard.hpp"

#include <atomic>

namespace norvalix {

namespace {

// Does not own the delegate. It is null until one is built and again after the registered one is
// destroyed.
std::atomic<AppDelegate*> sharedInstance{nullptr};

}  // namespace

AppDelegate::AppDelegate() : AppDelegate(Factories{}) {}

// An empty factory stands for the standard class. These two services are made here, not at launch,
// because the launch begins by reading the chosen language from persistence_. The instance is
// published last, once both exist; if several are built, the latest is the shared one.
AppDelegate::AppDelegate(Factories factories) : factories_(std::move(factories)) {
    persistence_ = factories_.persistence ? factories_.persistence() : std::make_unique<SettingsPersistence>();
    networkReachability_ =
        factories_.networkReachability ? factories_.networkReachability() : std::make_unique<NetworkReachability>();
    sharedInstance.store(this);
}

AppDelegate::~AppDelegate() {
    AppDelegate* self = this;
    // Clears the slot only while it still names this object, so a delegate built later stays
    // registered.
    sharedInstance.compare_exchange_strong(self, nullptr);
    // The handlers capture `this` and use the services, so they go before any service is reset.
    observers_.clear();
    {
        // Background workers call notebookSynchronizationJob_ and this object; freeing either
        // while one runs would leave it with dangling pointers.
        std::unique_lock lock(workersMutex_);
        workersDone_.wait(lock, [&] { return workers_ == 0; });
    }
    // The process keeps every service to its end; a test that tears the object down does it in
    // the reverse order of creation, the service client before the services it reaches.
    window_.reset();
    notebookSynchronizationJob_.reset();
    noteDataFinder_.reset();
    dataController_.reset();
    displayConfiguration_.reset();
    networking_.reset();
    userAccountModel_.reset();
    logger_.reset();
    stepsFetchingStrategy_.reset();
    examplesLibrary_.reset();
    networkReachability_.reset();
}

AppDelegate* AppDelegate::sharedDelegate() { return sharedInstance.load(); }

// The order carries dependencies: the instrumentation starts the crash client that the next steps
// report to, the strategy exists before the note finder that takes it by reference, the job exists
// before the observers that run it, and the window comes after the services its screens may ask
// for.
bool AppDelegate::application(platform::Application& application, const platform::LaunchOptions& launchOptions) {
    // 1. The user's interface language, when one was chosen, with its layout direction.
    if (auto language = persistence_->userChosenLanguage(); language && !language->empty()) {
        // Set before the remaining steps, so that the services and screens they build already meet
        // the chosen language. A stored empty string counts as no choice.
        setLanguageCode(*language);
        application.setLayoutDirectionForLanguage(*language);
    }
    // 2-4.
    setupInstrumentation(application);
    setupInstallationID();
    initSubjects();
    // 5. Service objects.
    stepsFetchingStrategy_ = factories_.stepsFetchingStrategy ? factories_.stepsFetchingStrategy(*this)
                                                              : std::make_unique<StepsFetchingStrategy>(*this);
    logger_ = factories_.logger ? factories_.logger(*this) : std::make_unique<Logger>(*this);
    std::shared_ptr<const INorvalixConstants> constants = std::make_shared<NorvalixConstants>();
    networking_ = factories_.networking ? factories_.networking(*this, constants)
                                        : std::make_unique<Networking>(*this, constants);
    userAccountModel_ =
        factories_.userAccountModel ? factories_.userAccountModel(*this) : std::make_unique<UserAccountModel>(*this);
    // 6. The audio session; its error is of no consequence.
    (void)platform::AudioSession::shared()->setCategory(platform::AudioSessionCategory::ambient);
    // 7.
    displayConfiguration_ = factories_.displayConfiguration ? factories_.displayConfiguration(*this)
                                                            : std::make_unique<InterfaceDisplayConfiguration>(*this);
    // An account update posted during this call starts no synchronization: the observers are not
    // registered yet, and the job they would run is made further down.
    userAccountModel_->refreshUserData();
    // 8.
    setupManagedData();
    setupSynchronizationJob();
    // 9, 10.
    cacheOrientation();
    addObservers();
    // 11.
    setupUI();
    // 12, 13.
    platform::SocialSignInClient::shared()->applicationDidFinishLaunching(launchOptions);
    platform::MobileAds::shared()->configure(AdsInformation::adsAppId);
    // 14.
    networking_->sendDetailedLog(LogActivityType::solutions, "AppStart", std::string("paid"), std::string(), 0,
                                 false, false);
    return true;
}

void AppDelegate::setupInstrumentation(platform::Application& application) {
    (void)application;
    // crashReporter() dereferences this pointer without a check, so it may be called only from
    // here on.
    crashReporter_ = std::make_unique<SdkCrashReporter>();
    platform::AnalyticsConfiguration analytics;
    analytics.trackingId = analyticsTrackingId;
    analytics.trackUncaughtExceptions = false;
    analytics.dispatchInterval = 20.0;
    analytics.logLevel = 0;
    platform::AnalyticsClient::shared()->start(analytics);
    platform::CrashReportClient::shared()->start();
    platform::MobileBackend::shared()->configure();
    NorvalixConstants constants;
    MemoryUtil::installMemoryWarning(*this, constants);
}

void AppDelegate::setupInstallationID() {
    installationID_ = persistence_->installationID();
    platform::consolePrint("This app's installation ID is: " + installationID_);
    platform::CrashReportClient::shared()->setCustomValue(installationID_, "NorvalixInstallationID");
}

// A failed load does not stop the launch: the error is recorded with the crash client and the
// start goes on with what createInBundle returned.
void AppDelegate::initSubjects() {
    std::optional<platform::Error> error;
    examplesLibrary_ = ExamplesLibrary::createInBundle(platform::Bundle::main(), *persistence_, error);
    if (error) platform::CrashReportClient::shared()->recordError(*error);
}

void AppDelegate::setupManagedData() {
    dataController_ =
        factories_.dataController ? factories_.dataController(*this) : std::make_unique<DataController>(*this);
    // The finder is handed the strategy by reference, so the strategy must be built earlier and
    // freed later; the destructor resets them in that order.
    noteDataFinder_ = factories_.noteDataFinder ? factories_.noteDataFinder(*this, *stepsFetchingStrategy_)
                                                : std::make_unique<NoteDataFinder>(*this, *stepsFetchingStrategy_);
}

void AppDelegate::setupSynchronizationJob() {
    notebookSynchronizationJob_ = factories_.notebookSynchronizationJob
                                      ? factories_.notebookSynchronizationJob(*this)
                                      : std::make_unique<NotebookSynchronizationJob>(*this);
}

// The handlers hold a bare `this`, which is valid because observers_ belongs to this object and is
// cleared first on destruction. Two of the notification names are asked of the account model and
// the networking service, so both must exist by now.
void AppDelegate::addObservers() {
    auto& center = platform::NotificationCenter::defaultCenter();
    auto observe = [&](std::string name, std::function<void()> handler) {
        // None of the handlers needs the notification's contents, so the wrapper drops them and
        // lets plain methods be used.
        observers_.emplace_back(center,
                                center.addObserver(std::move(name), [handler](const platform::Notification&) { handler(); }));
    };
    observe(NetworkReachability::InternetConnectionNotification, [this] { reconnected(); });
    observe(userAccountModel_->UserAccountStateUpdate(), [this] { runSynchronizationJob(); });
    observe(networking_->UserUpdatedNoteNotification(), [this] { runSynchronizationJob(); });
    observe(NotebookSynchronizationJob::RunSynchronizationJobNotification, [this] { runSynchronizationJob(); });
    observe(platform::Application::deviceOrientationDidChangeNotification, [this] { cacheOrientation(); });
    observe(platform::Application::didReceiveMemoryWarningNotification, [this] { memoryNotification(); });
}

void AppDelegate::setupUI() {
    window_ = std::make_unique<platform::Window>(platform::Screen::main().bounds());
    // Set before the root controller is made, so that navigation bars shown later take up the
    // white title.
    platform::TitleTextAttributes title;
    title.foregroundColor = platform::Color::white(1.0);
    platform::NavigationBar::appearance().titleTextAttributes = title;
    registerMainStoryboardIfNeeded();
    std::shared_ptr<platform::ViewController> root;
    // The name can be found only after the registration above. If it is not, the root stays null
    // and the window still comes up, plain white.
    if (auto storyboard = platform::Storyboard::named("Main")) root = storyboard->instantiateInitialViewController();
    window_->setRootViewController(std::move(root));
    window_->setBackgroundColor(platform::Color::white(1.0));
    window_->makeKeyAndVisible();
}

// The social sign-in client is asked first, and a URL it takes never reaches the authorization
// flow. Without a pending flow, or when the flow refuses the URL, the result is false.
bool AppDelegate::application(platform::Application&, const std::string& url, const nlohmann::json& options) {
    if (platform::SocialSignInClient::shared()->openURL(url, options)) return true;
    std::shared_ptr<platform::AuthorizationFlowSession> flow = currentAuthorizationFlow();
    // The flow is resumed with mutex_ released, through a shared copy that keeps it alive. While
    // it runs, it can therefore replace the current flow through setCurrentAuthorizationFlow,
    // which takes the same mutex.
    if (!flow || !flow->resumeExternalUserAgentFlow(url)) return false;
    // Only the flow that took the URL is cleared; one started meanwhile stays.
    std::lock_guard guard(mutex_);
    if (authorizationFlow_ == flow) authorizationFlow_.reset();
    return true;
}

// Returns true on every path, also for activities and links that open nothing.
bool AppDelegate::application(platform::Application&, const platform::UserActivity& activity,
                              std::function<void()>) {
    if (activity.activityType != platform::userActivityTypeBrowsingWeb) return true;
    const std::optional<platform::Url> url = platform::parseUrl(activity.webpageURL);
    // Only the web solver's own links open anything here.
    if (!url || !isWebSolverSiteLink(*url)) return true;
    // The parameter wins over the path, since problems such as ".." can be carried only there.
    // When it is present but empty the link still ends here, and openQuery turns it down.
    if (std::optional<std::string> query = queryStringParamFor(*url, "query")) {
        openQuery(query);
        return true;
    }
    // Only a decodable path is looked at; its segments are what the link names. A problem is one
    // segment, or in older links several joined by "/".
    const std::optional<std::vector<std::string>> segments = url->decodedPathSegments();
    if (!segments) return true;
    // "/notebook/abc" opens the list "abc". A notebook link with an empty ID opens nothing and
    // does not fall through to the problem branch.
    if (segments->size() >= 2 && (*segments)[0] == "notebook") {
        if (!(*segments)[1].empty()) openNotebookWithID((*segments)[1]);
    } else if (segments->size() >= 3) {
        // The first two segments are not compared with the expected path; only their number
        // counts. "/solver/step-by-step/x%5E2=4%2F2" has the third segment "x^2=4/2", taken whole.
        // The older form with a plain "/" arrives as "x^2=4" and "2", and the loop joins them to
        // the same problem.
        std::string problem = (*segments)[2];
        for (std::size_t index = 3; index < segments->size(); ++index) problem += "/" + (*segments)[index];
        openQuery(problem);
    }
    return true;
}

void AppDelegate::openQuery(const std::optional<std::string>& query) {
    diagnostic(__func__, __LINE__, "Received query string: " + query.value_or("(null)"));
    if (!query || query->empty()) {
        diagnostic(__func__, __LINE__, "Blank query - don't open solution screen.");
        return;
    }
    // Until a top-level controller is set, the query is only logged and nothing opens; it is not
    // kept for later.
    if (topLevelViewController_) {
        topLevelViewController_->showSolutionWith(*query, static_cast<int>(SolutionOrigin::sharedLink), true, false);
    }
}

void AppDelegate::openNotebookWithID(const std::string& listID) {
    const std::string line = "Opening notebook list preview for ID: " + listID;
    platform::CrashReportClient::shared()->log(line);
    platform::consolePrint(line);
    if (topLevelViewController_) topLevelViewController_->openNotebookWithID(listID);
}

void AppDelegate::applicationDidBecomeActive(platform::Application&) {
    platform::SocialSignInClient::shared()->activateApp();
    reconnected();
}

void AppDelegate::applicationDidEnterBackground(platform::Application& application) {
    // The expiry handler and the worker each end the task they were made for, and clear the
    // stored id only while it still names that task: a later task is never ended by an older one.
    auto identifier = std::make_shared<std::atomic<platform::BackgroundTaskIdentifier>>(platform::backgroundTaskInvalid);
    platform::BackgroundTaskIdentifier task = application.beginBackgroundTask(backgroundTaskName, [this, identifier] {
        platform::consolePrint("Expiration! Please end job nicely.");
        // The job is told to stop and the task is ended at once, without waiting for the worker.
        // The worker ends the same id again when its own wait returns, which is harmless.
        notebookSynchronizationJob_->stopJob();
        platform::consolePrint("Don't wait for completion, just leave");
        endBackgroundTask(identifier->load());
        platform::consolePrint("BYE task");
    });
    identifier->store(task);
    bgTask_.store(task);
    {
        std::lock_guard guard(workersMutex_);
        // Counted before the work is queued. If the worker counted itself, the destructor could
        // see 0 while a queued worker had yet to start.
        ++workers_;
    }
    // waitForCompletion blocks until the job is done, so it runs on a global queue and leaves the
    // calling thread free.
    platform::DispatchQueue::global(platform::QualityOfService::defaultClass).async([this, task] {
        notebookSynchronizationJob_->waitForCompletion();
        endBackgroundTask(task);
        std::lock_guard guard(workersMutex_);
        // The count drops after the worker's last use of the services. The notification is sent
        // with the lock held, so the destructor cannot go on and destroy the condition variable
        // before this call has finished with it.
        if (--workers_ == 0) workersDone_.notify_all();
    });
}

void AppDelegate::endBackgroundTask(platform::BackgroundTaskIdentifier identifier) {
    // Ending a task that was already ended, or the invalid id, is without effect.
    platform::Application::shared().endBackgroundTask(identifier);
    platform::BackgroundTaskIdentifier expected = identifier;
    // If task 5 was stored and then task 6, the worker of 5 finds 6 here, the exchange fails, and
    // 6 stays stored.
    bgTask_.compare_exchange_strong(expected, platform::backgroundTaskInvalid);
}

int AppDelegate::backgroundWorkers() const {
    std::lock_guard guard(workersMutex_);
    return workers_;
}

void AppDelegate::applicationWillEnterForeground(platform::Application& application) {
    // Ends the latest task as soon as the app is back, even if its worker is still waiting. The
    // stored id is left as it is; the worker clears it when it ends the task itself.
    application.endBackgroundTask(bgTask_.load());
}

void AppDelegate::applicationDidReceiveMemoryWarning(platform::Application&) {
    diagnostic(__func__, __LINE__, "Application received memory warning!");
}

void AppDelegate::memoryNotification() {
    diagnostic(__func__, __LINE__, "Application received memory warning notification!");
}

// The function and line are passed in by the caller, so the entry names the place that reported
// and not this helper. A blank query, for example, is logged as "openQuery line N $ Blank query -
// don't open solution screen."
void AppDelegate::diagnostic(const char* function, int line, const std::string& text) {
    std::string formatted =
        platform::formatChecked("%s line %d $ %@", {platform::FormatArgument(function), line, text});
    platform::CrashReportClient::shared()->log(formatted);
}

CrashReporterType& AppDelegate::crashReporter() { return *crashReporter_; }

std::string AppDelegate::appVersion() const {
    return platform::Bundle::main().shortVersionString().value_or("");
}

std::string AppDelegate::buildNum() const { return platform::Bundle::main().bundleVersion().value_or(""); }

// Can be called before the launch has built the account model; the user ID is then left out, as it
// is for a user who is not logged in. The first line reads like "Norvalix v3.2 (417)", and an
// unknown user agent appears as "(null)".
std::string AppDelegate::osInfo() {
    std::string info = "Norvalix v" + appVersion() + " (" + buildNum() + ")";
    info += "\n" + deviceModelName() + " / iOS " + deviceOSVersion();
    info += "\nLanguage: " + Language::getCurrentLanguageIdentifier();
    info += "\nWebKit UA: " + userAgent().value_or("(null)");
    if (userAccountModel_ && userAccountModel_->isLoggedIn()) info += "\nUser ID: " + userAccountModel_->connectedID();
    return info;
}

bool AppDelegate::isNonEnglish() const { return Language::getCurrentLanguageIdentifier() != "en"; }

// Returns a copy made under the lock, so the caller's text stays whole when another thread sets a
// new value.
std::optional<std::string> AppDelegate::userAgent() const {
    std::lock_guard guard(mutex_);
    return userAgent_;
}

void AppDelegate::setUserAgent(std::optional<std::string> userAgent) {
    std::lock_guard guard(mutex_);
    userAgent_ = std::move(userAgent);
}

// The shared pointer keeps the flow alive for the caller even if the current one is replaced or
// cleared meanwhile.
std::shared_ptr<platform::AuthorizationFlowSession> AppDelegate::currentAuthorizationFlow() const {
    std::lock_guard guard(mutex_);
    return authorizationFlow_;
}

void AppDelegate::setCurrentAuthorizationFlow(std::shared_ptr<platform::AuthorizationFlowSession> flow) {
    std::lock_guard guard(mutex_);
    authorizationFlow_ = std::move(flow);
}

void AppDelegate::userWasLoggedOut() { userWasLoggedOutPrompt(LocalizationMacro::Localize("USER_WAS_LOGGED_OUT")); }

// Without a top-level controller there is nothing to show the prompt on, and the message is
// dropped.
void AppDelegate::userWasLoggedOutPrompt(const std::string& message) {
    if (!topLevelViewController_) return;
    topLevelViewController_->showLoginPrompt(message, "Disconnected", LocalizationMacro::Localize("LOGIN_BUTTON"),
                                             LocalizationMacro::Localize("COMMON_CANCEL"));
}

// A request made while offline is dropped, not queued. The connection notification leads back here
// through reconnected(), so the run then happens once the network returns.
void AppDelegate::runSynchronizationJob() {
    if (networkReachability_->hasInternetConnection()) notebookSynchronizationJob_->runSynchronizationJob();
}

// Runs on the connection notification and also whenever the app becomes active. Only the
// synchronization is tied to the connection check; the cached logs are handed to the logger either
// way.
void AppDelegate::reconnected() {
    runSynchronizationJob();
    logger_->resendCachedLogs();
}

void AppDelegate::cacheOrientation() {
    // Kept as an atomic integer, so that a reader on another thread gets the last known
    // orientation without asking the application object.
    currentOrientation_.store(static_cast<int>(platform::Application::shared().statusBarOrientation()));
}

}  // namespace norvalix
