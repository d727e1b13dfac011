/*
 * Drives the shared Application through its simulate calls and checks what comes out at the
 * delegate, the notification centre, the completion handlers and the exit hook. The life-cycle
 * tests install a delegate that turns its callbacks into strings in one vector, so a single
 * ordered comparison proves both which calls came and in what order. Application is one object
 * reached through shared(), so tests that touch it first have a UITestEnvironment in place. The
 * remaining tests cover version comparison, layout direction and orientation masks.
 */
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;
using ::testing::ElementsAre;

namespace {

class RecordingDelegate : public ApplicationDelegate {
public:
    bool application(Application&, const LaunchOptions& options) override {
        // dump() without arguments writes compact JSON with no spaces, which is why the launch
        // test expects {"url":"x"} exactly.
        calls.push_back("didFinishLaunching " + options.dump());
        return true;
    }
    bool application(Application&, const std::string& url, const nlohmann::json&) override {
        calls.push_back("open " + url);
        // The answer depends on the URL so that a test can see it travel back to the caller. The
        // call is recorded first, so a refused URL still appears in calls.
        return url.starts_with("app-scheme:");
    }
    bool application(Application&, const UserActivity& activity, std::function<void()>) override {
        calls.push_back("continue " + activity.webpageURL);
        return true;
    }
    void applicationDidBecomeActive(Application& app) override { note("didBecomeActive", app); }
    void applicationWillResignActive(Application& app) override { note("willResignActive", app); }
    void applicationDidEnterBackground(Application& app) override { note("didEnterBackground", app); }
    void applicationWillEnterForeground(Application& app) override { note("willEnterForeground", app); }
    void applicationWillTerminate(Application&) override { calls.push_back("willTerminate"); }
    void applicationDidReceiveMemoryWarning(Application&) override { calls.push_back("memoryWarning"); }

    void note(const std::string& call, Application& app) {
        // Indexed by the numeric value of the application state, so the texts must stay in the
        // order of the enumerators, and a new state needs a new entry here.
        static const char* states[] = {"active", "inactive", "background"};
        // The state is read while the callback runs, so the text shows what the delegate sees
        // during a transition, not where the transition ends.
        calls.push_back(call + " (" + states[int(app.applicationState())] + ")");
    }
    std::vector<std::string> calls;
};

class ApplicationLifeCycle : public ::testing::Test {
protected:
    // The delegate is a fixture member and gtest builds a new fixture for each test, so the shared
    // application must be given the new pointer each time.
    void SetUp() override { Application::shared().setDelegate(&delegate); }
    // Declared first, so the environment is built before the other members and destroyed after
    // them.
    uitest::UITestEnvironment ui;
    RecordingDelegate delegate;
    Application& app = Application::shared();
};

TEST_F(ApplicationLifeCycle, ATestDrivesTheDelegateThroughLaunchBackgroundAndBack) {
    EXPECT_TRUE(app.simulateLaunch({{"url", "x"}}));
    // Both directions pass through inactive: going out, willResignActive sees inactive and then
    // didEnterBackground sees background. Coming back, willEnterForeground already sees inactive,
    // and didBecomeActive sees active.
    app.simulateEnterBackground();
    app.simulateEnterForeground();
    app.simulateMemoryWarning();
    app.simulateTerminate();
    EXPECT_THAT(delegate.calls,
                ElementsAre("didFinishLaunching {\"url\":\"x\"}", "didBecomeActive (active)", "willResignActive (inactive)",
                            "didEnterBackground (background)", "willEnterForeground (inactive)", "didBecomeActive (active)",
                            "memoryWarning", "willTerminate"));
}

TEST_F(ApplicationLifeCycle, EachStepIsAlsoPostedAsANotification) {
    std::vector<std::string> posted;
    // The handlers write to posted by reference, so the observers are declared after it and
    // destroyed before it.
    std::vector<ScopedObserver> observers;
    for (const char* name : {Application::didBecomeActiveNotification, Application::didEnterBackgroundNotification,
                             Application::didReceiveMemoryWarningNotification, Application::deviceOrientationDidChangeNotification}) {
        observers.emplace_back(NotificationCenter::defaultCenter(),
                               NotificationCenter::defaultCenter().addObserver(name, [&](const Notification& n) { posted.push_back(n.name); }));
    }
    app.simulateDidBecomeActive();
    // Only four names are observed, so other steps passed on the way to the background cannot add
    // entries to posted.
    app.simulateEnterBackground();
    app.simulateMemoryWarning();
    app.simulateDeviceRotation(InterfaceOrientation::landscapeLeft);
    EXPECT_THAT(posted, ElementsAre(Application::didBecomeActiveNotification, Application::didEnterBackgroundNotification,
                                    Application::didReceiveMemoryWarningNotification,
                                    Application::deviceOrientationDidChangeNotification));
    EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::landscapeLeft);
}

TEST_F(ApplicationLifeCycle, URLsAndLinksReachTheDelegate) {
    EXPECT_TRUE(app.simulateOpenURL("app-scheme://auth?code=1"));
    EXPECT_FALSE(app.simulateOpenURL("https://elsewhere"));
    EXPECT_TRUE(app.simulateContinueUserActivity({"NSUserActivityTypeBrowsingWeb", "https://host/solver/x"}));
    EXPECT_THAT(delegate.calls, ElementsAre("open app-scheme://auth?code=1", "open https://elsewhere",
                                            "continue https://host/solver/x"));
}

TEST_F(ApplicationLifeCycle, OpeningAURLIsRecordedAndAnsweredOnTheMainQueue) {
    // Registered in capitals and asked for in small letters below: schemes are matched without
    // regard to case.
    app.registerOpenableScheme("MAILTO");
    EXPECT_TRUE(app.canOpenURL("mailto:a@b.c"));
    EXPECT_FALSE(app.canOpenURL("itms-apps://x"));
    EXPECT_FALSE(app.canOpenURL("no scheme here"));
    std::vector<bool> answers;
    // The handler runs only when the queue is pumped, so answers, captured by reference, has to
    // outlive that pump.
    app.open("mailto:a@b.c", {}, [&](bool ok) { answers.push_back(ok); });
    app.open("itms-apps://x", {}, [&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(answers.empty()) << "the answer comes later, on the main queue";
    ui.pump();
    EXPECT_THAT(answers, ElementsAre(true, false));
    // A failed open is recorded too, in call order, so the refused URL is entry 1. The size is
    // asserted because the next lines index into the list.
    ASSERT_EQ(app.openedURLs().size(), 2u);
    EXPECT_EQ(app.openedURLs()[1].url, "itms-apps://x");
    EXPECT_FALSE(app.openedURLs()[1].succeeded);
}

TEST_F(ApplicationLifeCycle, ABackgroundTaskEndsFromAnyThreadOrExpiresWhenTheTestSaysSo) {
    std::atomic<bool> expired{false};
    BackgroundTaskIdentifier first = app.beginBackgroundTask("Sync", [&] { expired = true; });
    BackgroundTaskIdentifier second = app.beginBackgroundTask("Other", {});
    EXPECT_NE(first, backgroundTaskInvalid);
    EXPECT_NE(first, second);
    EXPECT_EQ(app.backgroundTaskName(first), "Sync");

    // Joining before the checks guarantees that the end made on the other thread has happened when
    // this thread looks.
    std::thread worker([&] { app.endBackgroundTask(second); });
    worker.join();
    EXPECT_FALSE(app.isBackgroundTaskOpen(second));
    EXPECT_TRUE(app.isBackgroundTaskOpen(first));

    // The handler of the first task only sets a flag and does not end the task, so the empty list
    // afterwards shows that expiry itself closes it.
    app.simulateBackgroundTimeExpiry();
    EXPECT_TRUE(expired);
    EXPECT_TRUE(app.openBackgroundTasks().empty()) << "what the handlers leave open is ended for them";
    app.endBackgroundTask(first);  // ending twice is harmless
}

TEST_F(ApplicationLifeCycle, TheExitGoesThroughTheHook) {
    std::vector<int> codes;
    app.setExitHook([&](int code) { codes.push_back(code); });
    // Control returns to the test, so the hook runs in place of ending the process, and it
    // receives the code unchanged.
    app.exit(3);
    EXPECT_THAT(codes, ElementsAre(3));
}

// One row holds the device's version text, the major and minor asked for, and the expected answer.
// "9.3" against 10.0 must be false, though as text it sorts after "10.0".
struct VersionCase {
    const char* version;
    int major;
    int minor;
    bool atLeast;
};

class SystemVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SystemVersions, TheVersionIsComparedByNumberNotByText) {
    uitest::UITestEnvironment ui;
    setDeviceInfoForTesting(DeviceInfo{"phone", GetParam().version, DeviceIdiom::phone, false});
    EXPECT_EQ(Application::shared().isSystemVersionAtLeast(GetParam().major, GetParam().minor), GetParam().atLeast);
}

INSTANTIATE_TEST_SUITE_P(Versions, SystemVersions,
                         ::testing::Values(VersionCase{"10.3.1", 10, 0, true}, VersionCase{"9.3", 10, 0, false},
                                           VersionCase{"11.0", 10, 3, true}, VersionCase{"10.2", 10, 3, false},
                                           VersionCase{"10", 10, 0, true}, VersionCase{"", 1, 0, false},
                                           VersionCase{"6.1.0-28-amd64", 6, 1, true}));

// Nothing set by a test: the version is the layer's own, and the app's gates (10 and 11) pass.
TEST(SystemVersion, ThePlatformsOwnVersionIsItsInterfacesAndPassesTheAppsGates) {
    uitest::UITestEnvironment ui;
    // Clears device information another test in the same process may have set, such as the version
    // cases above.
    resetDeviceInfoForTesting();
    const Application& app = Application::shared();
    EXPECT_EQ(app.systemVersion(), platformInterfaceVersion);
    EXPECT_TRUE(app.isSystemVersionAtLeast(10));
    EXPECT_TRUE(app.isSystemVersionAtLeast(11));
    EXPECT_TRUE(app.isSystemVersionAtLeast(11, 0));
}

TEST(LayoutDirection, HebrewTurnsTheAppRightToLeftAndAViewCanForceItsOwn) {
    uitest::UITestEnvironment ui;
    Application::shared().setLayoutDirectionForLanguage("he");
    View view;
    EXPECT_EQ(view.effectiveUserInterfaceLayoutDirection(), LayoutDirection::rightToLeft);
    view.setSemanticContentAttribute(SemanticContentAttribute::forceLeftToRight);
    EXPECT_EQ(view.effectiveUserInterfaceLayoutDirection(), LayoutDirection::leftToRight);
    // The app is turned back before the view is forced the other way, so each forced direction is
    // the opposite of the app's and cannot match by chance.
    Application::shared().setLayoutDirectionForLanguage("en-US");
    view.setSemanticContentAttribute(SemanticContentAttribute::forceRightToLeft);
    EXPECT_EQ(view.effectiveUserInterfaceLayoutDirection(), LayoutDirection::rightToLeft);
    view.setSemanticContentAttribute(SemanticContentAttribute::unspecified);
    EXPECT_EQ(view.effectiveUserInterfaceLayoutDirection(), LayoutDirection::leftToRight);
}

TEST(Orientation, MasksHoldTheirOrientations) {
    EXPECT_TRUE(maskContains(InterfaceOrientationMask::allButUpsideDown, InterfaceOrientation::landscapeRight));
    EXPECT_FALSE(maskContains(InterfaceOrientationMask::allButUpsideDown, InterfaceOrientation::portraitUpsideDown));
    // An unknown orientation belongs to no mask, not even the one named all.
    EXPECT_FALSE(maskContains(InterfaceOrientationMask::all, InterfaceOrientation::unknown));
    EXPECT_TRUE(maskContains(InterfaceOrientationMask::portrait, InterfaceOrientation::portrait));
}

}  // namespace
