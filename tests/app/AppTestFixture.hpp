/*
 * Records the launch of a real application object as an ordered list of labels: the replaced sdk
 * clients and the service factories add their step to one shared log, which a test then compares
 * with the order it expects. The fixture's constructor clears process-wide platform state, fills a
 * bundle folder and registers the clients; makeDelegate() wires the factories, and launch() starts
 * the application. Fakes are handed over as unique pointers while the fixture keeps plain pointers
 * to them, usable only as long as the delegate lives. Teardown runs in a fixed order: blocked
 * workers are freed, the delegate goes, and the shared clients are dropped last, before the log
 * they refer to.
 */
#pragma once
// The application object under test, with its outside world: a private data folder and main
// bundle, the loopback stand-in as the service (through the process-wide settings source), the
// sdk clients replaced by recorders that write into one ordered log, and fakes for the
// connectivity monitor, the account model, the log queue and the synchronisation job. The store,
// the finder, the service client and the display configuration are the real ones.
//
// Thread: the fixture lives on the test (main) thread; FakeJob is called from the worker too.
#include "Classes/AppDelegate.hpp"
#include "Classes/NorvalixConstants.hpp"

#include "Classes/Interfaces/LoggerType.hpp"
#include "Classes/Interfaces/NotebookSynchronizationJobType.hpp"
#include "Classes/Model/NoteDataFinder.hpp"
#include "Classes/SettingsPersistence.hpp"
#include "Classes/Utils/InterfaceDisplayConfiguration.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Solution/StepsFetchingStrategy.hpp"
#include "Classes/Utils/MemoryUtil.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/SecureStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/sdk/AnalyticsClient.hpp"
#include "platform/sdk/AudioSession.hpp"
#include "platform/sdk/CrashReportClient.hpp"
#include "platform/sdk/MobileAds.hpp"
#include "platform/sdk/MobileBackend.hpp"
#include "platform/sdk/SocialSignIn.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Window.hpp"

#include "support/FakeReachability.hpp"
#include "support/FakeUserAccountModel.hpp"
#include "support/RecordingSplitScreen.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace apptests {

// What the launch did, in order, as the recorders saw it.
class LaunchLog {
public:
    void add(std::string step) {
        std::lock_guard guard(mutex_);
        steps_.push_back(std::move(step));
    }
    // Returns a copy made under the lock, so a test can compare it while another thread is still
    // adding steps; the copy does not grow afterwards.
    std::vector<std::string> steps() const {
        std::lock_guard guard(mutex_);
        return steps_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> steps_;
};

// Keeps the configuration from the latest start() for the test to read. Screen views and events
// are dropped, so they never appear among the launch steps.
class OrderedAnalytics final : public platform::AnalyticsClient {
public:
    explicit OrderedAnalytics(LaunchLog& log) : log_(log) {}
    void start(const platform::AnalyticsConfiguration& configuration) override {
        configuration_ = configuration;
        log_.add("analytics");
    }
    void sendScreenView(const std::string&) override {}
    void sendEvent(const std::string&, const std::string&, const std::string&, std::optional<long long>) override {}
    platform::AnalyticsConfiguration configuration_;

private:
    // Not owned: the log must outlive the client. The fixture ensures this by declaring its log
    // ahead of the client members.
    LaunchLog& log_;
};

// The recording client inside, so that records and lines stay readable; the order goes to the log.
class OrderedCrashClient final : public platform::CrashReportClient {
public:
    explicit OrderedCrashClient(LaunchLog& log) : log_(log) {}
    void start() override {
        recorder.start();
        log_.add("crash client");
    }
    // Errors and plain lines go to the recorder alone, so a test reads them there and the launch
    // order is not cluttered by them.
    void recordError(const platform::Error& error) override { recorder.recordError(error); }
    void recordError(const platform::Error& error, const nlohmann::json& userInfo) override {
        recorder.recordError(error, userInfo);
    }
    void log(const std::string& line) override { recorder.log(line); }
    // The log gets the key but not the value: setting "8.3" for "version" adds "custom value
    // version", and the value itself is found in the recorder.
    void setCustomValue(const std::string& value, const std::string& key) override {
        recorder.setCustomValue(value, key);
        log_.add("custom value " + key);
    }
    platform::RecordingCrashReportClient recorder;

private:
    LaunchLog& log_;
};

class OrderedBackend final : public platform::MobileBackend {
public:
    explicit OrderedBackend(LaunchLog& log) : log_(log) {}
    // Logs every call but returns true just for the first: exchange yields the old flag, so the
    // first call gives !false and the second !true. A repeated configuration therefore shows up as
    // a second "mobile backend" label.
    bool configure() override {
        log_.add("mobile backend");
        return !std::exchange(configured_, true);
    }
    bool isConfigured() const override { return configured_; }

private:
    LaunchLog& log_;
    bool configured_ = false;
};

class OrderedAudioSession final : public platform::AudioSession {
public:
    explicit OrderedAudioSession(LaunchLog& log) : log_(log) {}
    platform::AudioSessionCategory category() const override { return category_; }
    std::optional<platform::Error> setCategory(platform::AudioSessionCategory category) override {
        category_ = category;
        log_.add(category == platform::AudioSessionCategory::ambient ? "audio ambient" : "audio other");
        return std::nullopt;
    }

private:
    LaunchLog& log_;
    // Starts at something other than ambient, so reading ambient back proves that setCategory was
    // called.
    platform::AudioSessionCategory category_ = platform::AudioSessionCategory::soloAmbient;
};

// Accepts the launch and activation calls and otherwise stays inert: the completions given to
// logIn and startGraphRequest are never called, so code that waits for their result gets no
// further with this client.
class OrderedSocialSignIn final : public platform::SocialSignInClient {
public:
    explicit OrderedSocialSignIn(LaunchLog& log) : log_(log) {}
    void applicationDidFinishLaunching(const nlohmann::json&) override { log_.add("social sign-in launch"); }
    void activateApp() override {
        ++activations;
        log_.add("social sign-in activation");
    }
    bool openURL(const std::string&, const nlohmann::json&) override { return false; }
    void logIn(const std::vector<std::string>&, platform::SocialLoginCompletion) override {}
    void logOut() override {}
    std::optional<std::string> currentAccessToken() const override { return std::nullopt; }
    void setProfileUpdatesOnAccessTokenChange(bool) override {}
    void startGraphRequest(const std::string&, const std::map<std::string, std::string>&,
                           platform::GraphRequestCompletion) override {}
    int activations = 0;

private:
    LaunchLog& log_;
};

// Puts the application ID into the label, so that one comparison checks both the moment of the
// call and its argument. Making an interstitial or banner is passed to the recorder and adds no
// step.
class OrderedAds final : public platform::MobileAds {
public:
    explicit OrderedAds(LaunchLog& log) : log_(log) {}
    void configure(const std::string& applicationID) override { log_.add("ads configure " + applicationID); }
    std::shared_ptr<platform::InterstitialAd> makeInterstitial(const std::string& adUnitID) override {
        return recorder_.makeInterstitial(adUnitID);
    }
    std::shared_ptr<platform::BannerAd> makeBanner() override { return recorder_.makeBanner(); }

private:
    LaunchLog& log_;
    platform::RecordingMobileAds recorder_;
};

class CountingLogger final : public norvalix::LoggerType {
public:
    void resendCachedLogs() override { ++resends; }
    void sendNextCachedLogs() override {}
    void logCachedSteps(const std::string&, const std::optional<std::string>&, bool) override {}
    // A plain int, so it must be touched from one thread, unlike the atomic counters of FakeJob.
    int resends = 0;
};

// A job whose runs the test controls: waitForCompletion blocks each caller until the test
// releases that caller's turn (callers are served in order) or the job is stopped and released.
class FakeJob final : public norvalix::NotebookSynchronizationJobType {
public:
    void runSynchronizationJob() override { ++runs; }
    // Counts the call and nothing more. A caller blocked in waitForCompletion stays there until a
    // release, so a test can tell a stop request from the actual end of the run.
    void stopJob() override { ++stops; }
    void waitForCompletion() override {
        std::unique_lock lock(mutex_);
        // Tickets count from 1, and a caller may leave once released_ reaches its own. With two
        // callers blocked on 1 and 2, one releaseOne() makes released_ 1: the first returns and
        // the second keeps waiting. The ticket is taken before the blocking check, so
        // waitForWaiters also sees callers that pass straight through.
        const int ticket = ++waiters_;
        // Callers and waitForWaiters share one condition variable with different conditions, so
        // all are woken; waking a single one might pick a thread whose condition does not hold
        // yet.
        changed_.notify_all();
        if (!blocking_) return;
        // Bounded: a fault in the code under test must not hang the suite.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_ >= ticket; });
    }
    void setBlocking(bool blocking) {
        // The flag is read once, on entry to waitForCompletion. Switching it off does not free a
        // caller already waiting; that takes a release.
        std::lock_guard guard(mutex_);
        blocking_ = blocking;
    }
    // Lets the oldest waiting caller (or the next one to come) return.
    void releaseOne() {
        std::lock_guard guard(mutex_);
        ++released_;
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard guard(mutex_);
        // Far above the tickets a test hands out, so callers that arrive later pass as well. It is
        // assigned rather than added, which makes repeated calls harmless.
        released_ = 1 << 20;
        changed_.notify_all();
    }
    // Waits until `count` callers have entered waitForCompletion.
    bool waitForWaiters(int count) {
        std::unique_lock lock(mutex_);
        // Gives false after ten seconds without enough callers. waiters_ never goes down, so
        // `count` is the total since the job was made, including callers that have already
        // returned.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiters_ >= count; });
    }
    std::atomic<int> runs{0};
    std::atomic<int> stops{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool blocking_ = false;
    int waiters_ = 0;
    int released_ = 0;
};

using RecordingTopLevel = testsupport::RecordingSplitScreen;

class AppDelegateFixture : public ::testing::Test {
protected:
    AppDelegateFixture() {
        platform::setDataFolder(dataFolder.path());
        platform::UserDefaults::resetStandardForTesting();
        platform::SecureStore::resetStandardForTesting();
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Application::resetForTesting();
        platform::Window::resetForTesting();
        platform::Screen::resetForTesting();
        platform::NavigationBar::resetAppearanceForTesting();
        // Kept so that the destructor can restore the registrations, whatever a test replaces in
        // between.
        storyboards = platform::Storyboard::snapshotForTesting();

        // This also creates the bundle folder itself, which must exist before the files below are
        // written, since an ofstream does not create directories.
        for (const char* language : {"Base", "es", "pt-PT", "he"})
            std::filesystem::create_directories(bundleFolder() / (std::string(language) + ".lproj"));
        std::ofstream(bundleFolder() / "Info.json")
            << R"({"CFBundleShortVersionString": "8.3", "CFBundleVersion": "1042"})";
        // copy_file throws when the source is missing, so an absent resource stops the setup here
        // instead of surfacing later as a puzzling launch failure.
        std::filesystem::copy_file(std::filesystem::path(NORVALIX_APP_RESOURCES) / "mobile_examples.json",
                                   bundleFolder() / "mobile_examples.json");
        // The built phone pages in English: the main screen's tabs load theirs when it shows.
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources")) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with("_iphone_en.html")) std::filesystem::copy_file(entry.path(), bundleFolder() / name);
        }
        platform::Bundle::setMainBundlePathForTesting(bundleFolder());

        // The launch's usage logs: the main screen's camera log follows the launch's own.
        standIn.reply("POST", "/detailedLog", testsupport::ScriptedReply::empty());
        standIn.reply("POST", "/logCamera", testsupport::ScriptedReply::empty());
        norvalix::NorvalixConstants::useSettings(
            {{"apiHost", standIn.host()}, {"ocrHost", standIn.host()}, {"httpsProtocol", false}});

        // Clients that tests inspect directly are fixture members; the backend, the audio session
        // and the ads are created in place and seen through their log labels.
        platform::AnalyticsClient::setShared(analytics);
        platform::CrashReportClient::setShared(crashClient);
        platform::MobileBackend::setShared(std::make_shared<OrderedBackend>(log));
        platform::AudioSession::setShared(std::make_shared<OrderedAudioSession>(log));
        platform::SocialSignInClient::setShared(socialSignIn);
        platform::MobileAds::setShared(std::make_shared<OrderedAds>(log));
    }

    ~AppDelegateFixture() override {
        // The application object waits for its background workers when it goes: free them first.
        if (job) job->releaseAll();
        delegate.reset();
        norvalix::MemoryUtil::uninstallAllForTesting();
        // Runs the blocks still queued on the main queue while the shared clients and settings are
        // in place, so that they do not run during the next test.
        platform::drainMain();
        platform::Application::resetForTesting();
        platform::Window::resetForTesting();
        platform::Storyboard::restoreForTesting(storyboards);
        platform::NavigationBar::resetAppearanceForTesting();
        norvalix::resetLanguageSwitchForTesting();
        norvalix::NorvalixConstants::resetSettings();
        // Drops the registered clients while the log is still alive, because they hold references
        // to it.
        platform::AnalyticsClient::setShared(nullptr);
        platform::CrashReportClient::setShared(nullptr);
        platform::MobileBackend::setShared(nullptr);
        platform::AudioSession::setShared(nullptr);
        platform::SocialSignInClient::setShared(nullptr);
        platform::MobileAds::setShared(nullptr);
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
        platform::UserDefaults::resetStandardForTesting();
        platform::SecureStore::resetStandardForTesting();
        // Cleared after the two resets above, so that those still run against this test's folder.
        platform::setDataFolder({});
    }

    std::filesystem::path bundleFolder() const { return dataFolder.path() / "Norvalix.app"; }

    // Makes the application object with the fakes, recording each service as it is made.
    norvalix::AppDelegate& makeDelegate() {
        // The labels are added when a factory is called, not here, so the log shows the order in
        // which the application object asks for its services. The lambdas capture the fixture,
        // which must therefore outlive the delegate.
        norvalix::AppDelegate::Factories factories;
        factories.persistence = [this] {
            log.add("persistence");
            return std::make_unique<norvalix::SettingsPersistence>();
        };
        factories.networkReachability = [this] {
            log.add("reachability");
            auto fake = std::make_unique<testsupport::FakeReachability>();
            reachability = fake.get();
            return fake;
        };
        factories.stepsFetchingStrategy = [this](norvalix::IApplication& app) {
            // The examples library has no factory of its own. Its label appears only if the
            // library already exists when the steps strategy is requested, which is how a test
            // sees that order.
            if (norvalix::AppDelegate::sharedDelegate()->examplesLibrary()) log.add("examples library");
            log.add("steps strategy");
            return std::make_unique<norvalix::StepsFetchingStrategy>(app);
        };
        factories.logger = [this](norvalix::IApplication&) {
            log.add("logger");
            auto fake = std::make_unique<CountingLogger>();
            logger = fake.get();
            return fake;
        };
        factories.networking = [this](norvalix::IApplication& app,
                                      std::shared_ptr<const norvalix::INorvalixConstants> constants) {
            log.add("networking");
            return std::make_unique<norvalix::Networking>(app, std::move(constants));
        };
        factories.userAccountModel = [this](norvalix::IApplication& app) {
            log.add("account model");
            auto fake = std::make_unique<testsupport::FakeUserAccountModel>(app);
            accountModel = fake.get();
            return fake;
        };
        factories.displayConfiguration = [this](norvalix::IApplication& app) {
            log.add("display configuration");
            return std::make_unique<norvalix::InterfaceDisplayConfiguration>(app);
        };
        factories.dataController = [this](norvalix::IApplication& app) {
            // The label carries the number of refreshes requested so far: "refreshUserData 1"
            // means one came before the store was made. The account model must already exist, as
            // its pointer is null until its factory has run.
            log.add("refreshUserData " + std::to_string(accountModel->refreshUserDataCount));
            log.add("store");
            return std::make_unique<norvalix::DataController>(app);
        };
        factories.noteDataFinder = [this](norvalix::IApplication& app, norvalix::NoteFetchingStrategyType& strategy) {
            log.add("finder");
            return std::make_unique<norvalix::NoteDataFinder>(app, strategy);
        };
        factories.notebookSynchronizationJob = [this](norvalix::IApplication&) {
            log.add("job");
            // A new job does not block. A test that wants to hold a worker calls setBlocking(true)
            // after the job has been made.
            auto fake = std::make_unique<FakeJob>();
            job = fake.get();
            return fake;
        };
        delegate = std::make_unique<norvalix::AppDelegate>(std::move(factories));
        // The platform gets a plain pointer, so whoever destroys the delegate must also reset the
        // application, as discardDelegate() and the destructor do.
        platform::Application::shared().setDelegate(delegate.get());
        return *delegate;
    }

    // Destroys the application object and puts the platform back to its launch state.
    void discardDelegate() {
        if (job) job->releaseAll();
        delegate.reset();
        // Cleared so that the destructor does not release a job that is gone. The other fake
        // pointers must not be read until a new delegate has made its fakes. The log is kept, so
        // the steps of a second launch follow those of the first.
        job = nullptr;
        platform::drainMain();
        platform::Application::resetForTesting();
        platform::Window::resetForTesting();
    }

    norvalix::AppDelegate& launch() {
        // Reuses a delegate made beforehand, so a test can call makeDelegate(), adjust things and
        // then launch.
        auto& made = delegate ? *delegate : makeDelegate();
        platform::Application::shared().simulateLaunch();
        return made;
    }

    testsupport::TempDirectory dataFolder;
    testsupport::ServiceStandIn standIn;
    LaunchLog log;
    std::shared_ptr<OrderedAnalytics> analytics = std::make_shared<OrderedAnalytics>(log);
    std::shared_ptr<OrderedCrashClient> crashClient = std::make_shared<OrderedCrashClient>(log);
    std::shared_ptr<OrderedSocialSignIn> socialSignIn = std::make_shared<OrderedSocialSignIn>(log);
    platform::Storyboard::Entries storyboards;
    std::unique_ptr<norvalix::AppDelegate> delegate;
    testsupport::FakeReachability* reachability = nullptr;
    CountingLogger* logger = nullptr;
    testsupport::FakeUserAccountModel* accountModel = nullptr;
    FakeJob* job = nullptr;
};

}  // namespace apptests
