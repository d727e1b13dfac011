// The application object: the launch order, activation, the background task with its worker and
// expiry, the foreground, the examples library missing, osInfo, the signed-out prompt and the
// diagnostic lines.
#include "tests/app/AppTestFixture.hpp"

#include "Classes/AdsInformation.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Main/MainContainerViewController.hpp"
#include "Classes/Main/MainSplitScreenViewController.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Networking/NetworkReachability.hpp"
#include "Classes/Utils/Language.hpp"
#include "Classes/Utils/WebSolverLinks.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/sdk/OAuthAuthorization.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <algorithm>
#include <cctype>

namespace apptests {
namespace {

using platform::Application;

// Text with n line breaks gives n + 1 pieces: "a\nb" gives "a" and "b", empty text gives one empty
// piece, and a break at the very end gives a last empty piece. For the last piece `end` is `npos`,
// so the length passed is far too large and `substr` cuts it to what is left.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (true) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// The members that the tests use without declaring them, such as `delegate`, `log`, `job`,
// `logger`, `reachability` and `standIn`, come from the fixture.
class AppDelegateTest : public AppDelegateFixture {};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrder) {
    // The first scene of "Main" tells whether the observers are in place when the window is built.
    platform::StoryboardDefinition main;
    main.initialScene = "root";
    main.scene("root", [this](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
        // The device is turned while the scene is being made. The delegate can report the new
        // orientation only if it already listens for rotations, and each outcome logs its own
        // text, so a wrong order shows up in the list compared below.
        Application::shared().simulateDeviceRotation(platform::InterfaceOrientation::landscapeLeft);
        bool observed = delegate->currentOrientation() == static_cast<int>(platform::InterfaceOrientation::landscapeLeft);
        log.add(observed ? "window root from Main, observers in place" : "window root from Main, no observers");
        return std::make_shared<platform::ViewController>();
    });
    // The storyboard has to be registered before the launch, because the launch builds the window
    // from it.
    platform::Storyboard::registerStoryboard("Main", std::move(main));
    reachability = nullptr;

    auto& app = makeDelegate();
    // The delegate is the shared one as soon as it is made, before the launch has run.
    EXPECT_EQ(norvalix::AppDelegate::sharedDelegate(), &app);
    EXPECT_TRUE(Application::shared().simulateLaunch());

    // The whole log is compared, so a step that is added, lost, repeated or moved fails the test,
    // and a new launch step needs its place in this list. The order to keep includes the logger
    // before the networking, the job before the window, and the ads and the social client's
    // activation after the window.
    const std::vector<std::string> expected = {
        "persistence",
        "reachability",
        "analytics",
        "crash client",
        "mobile backend",
        "custom value NorvalixInstallationID",
        "examples library",
        "steps strategy",
        "logger",
        "networking",
        "account model",
        "audio ambient",
        "display configuration",
        "refreshUserData 1",
        "store",
        "finder",
        "job",
        "window root from Main, observers in place",
        "social sign-in launch",
        std::string("ads configure ") + norvalix::AdsInformation::adsAppId,
        "social sign-in activation",
    };
    EXPECT_EQ(log.steps(), expected);

    EXPECT_EQ(analytics->configuration_.trackingId, norvalix::AppDelegate::analyticsTrackingId);
    EXPECT_FALSE(analytics->configuration_.trackUncaughtExceptions);
    EXPECT_EQ(analytics->configuration_.dispatchInterval, 20.0);
    EXPECT_EQ(analytics->configuration_.logLevel, 0);
    EXPECT_EQ(crashClient->recorder.customValue("NorvalixInstallationID"), app.installationID());
    // Needed beside the line above, where two empty ids would also be equal.
    EXPECT_FALSE(app.installationID().empty());
    ASSERT_NE(app.window(), nullptr);
    EXPECT_TRUE(app.window()->isKeyWindow());

    // The usage event goes to the configured host (the stand-in) after the launch's last call.
    ASSERT_TRUE(platform::runMainUntil([&] { return standIn.requestCount("/detailedLog") >= 1; }));
    // The wait above guarantees at least one request, so taking the first is valid.
    auto sent = standIn.requests("/detailedLog").front();
    EXPECT_EQ(sent.formValue("type"), norvalix::activityText(norvalix::LogActivityType::solutions));
    EXPECT_EQ(sent.formValue("info1"), "AppStart");
    EXPECT_EQ(sent.formValue("info2"), "paid");
    EXPECT_EQ(sent.formValue("query"), "");
    EXPECT_EQ(sent.formValue("responseTimeMs"), "0");
    // `query` is sent as an empty field, whereas `offline` and `cached` must not be in the form at
    // all. Comparing with "" above would fail for a field that is absent.
    EXPECT_FALSE(sent.formValue("offline").has_value());
    EXPECT_FALSE(sent.formValue("cached").has_value());
}

TEST_F(AppDelegateTest, LaunchPrintsTheInstallationIdAndReadsTheBundleInfo) {
    // The capture starts before the launch because the id is printed during it.
    platform::ConsoleCapture console;
    auto& app = launch();
    EXPECT_TRUE(console.contains("This app's installation ID is: " + app.installationID()));
    EXPECT_EQ(app.appName(), "Norvalix");
    // The version and the build number are separate values here; `osInfo` joins them as "v8.3
    // (1042)" in a later test.
    EXPECT_EQ(app.appVersion(), "8.3");
    EXPECT_EQ(app.buildNum(), "1042");
    EXPECT_EQ(app.msAuthUrlScheme(), "norvalix-solver-mobile");
    ASSERT_NE(app.examplesLibrary(), nullptr);
}

TEST_F(AppDelegateTest, TheWindowShowsTheMainContainerWithTheMainScreenAtTheSplitScreensRoot) {
    auto& app = launch();
    ASSERT_NE(app.window(), nullptr);
    // The cast gives null both for a missing root and for a root of another type, so the one check
    // below covers both.
    auto* container = dynamic_cast<norvalix::MainContainerViewController*>(app.window()->rootViewController());
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->viewController(), nullptr);
    EXPECT_NE(container->viewController()->mainScreen(), nullptr);
    // The top-level view controller is the one inside the container, not the container that is the
    // window's root.
    EXPECT_EQ(app.topLevelViewController(), container->viewController());
    EXPECT_EQ(platform::NavigationBar::appearance().titleTextAttributes->foregroundColor, platform::Color::white(1.0));
}

TEST_F(AppDelegateTest, AnOpenedUrlGoesToTheSocialClientThenToThePendingSignInWhichTakesOnlyItsRedirect) {
    auto& app = launch();
    platform::RecordingExternalUserAgent agent;
    // The redirect address is built from the app's own URL scheme. A URL has to match this address
    // and carry the request's state before the flow takes it.
    platform::AuthorizationRequest request({"https://login.example.test/authorize", "https://login.example.test/token"},
                                           "00000000-1111-2222-3333-444444444444", {"openid"},
                                           app.msAuthUrlScheme() + "://auth/", "code", {});
    // The callback stores the code of a successful answer and clears it for a failed one, so "c1"
    // below can come only from a completed sign-in.
    std::optional<std::string> code;
    auto flow = platform::presentAuthorizationRequest(
        request, agent, [&code](auto response, auto) { code = response ? response->authorizationCode : std::nullopt; });
    app.setCurrentAuthorizationFlow(flow);
    Application& application = Application::shared();
    // The state belongs to this one request, so it is read from the request and not written out as
    // a constant.
    const std::string redirect = "norvalix-solver-mobile://auth/?code=c1&state=" + request.state();

    // Each of these two URLs is wrong in one thing only: the first has another state, the second
    // another address. Both must be refused without using up the flow, so that the real redirect
    // can still complete it.
    EXPECT_FALSE(app.application(application, "norvalix-solver-mobile://auth/?code=c1&state=forged", {}));
    EXPECT_FALSE(app.application(application, "norvalix-solver-mobile://other/?code=c1&state=" + request.state(), {}));
    EXPECT_EQ(app.currentAuthorizationFlow(), flow) << "a refused URL leaves the flow pending";
    EXPECT_FALSE(code);

    // A URL that the social client takes never reaches the flow.
    auto social = std::make_shared<platform::RecordingSocialSignInClient>();
    // The prefix covers the redirect, so the same URL that completes the flow further down is
    // first taken by the social client. The result is true in both cases; only the flow left
    // pending shows who took it.
    social->setHandledURLPrefix("norvalix-solver-mobile://auth/");
    platform::SocialSignInClient::setShared(social);
    EXPECT_TRUE(app.application(application, redirect, {}));
    EXPECT_EQ(app.currentAuthorizationFlow(), flow);
    // With no prefix the social client declines the URL, and it goes on to the flow.
    social->setHandledURLPrefix(std::nullopt);

    EXPECT_TRUE(app.application(application, redirect, {}));
    EXPECT_EQ(code, "c1");
    // Completing the flow also clears it, which is why the same URL is no longer handled when it
    // comes again.
    EXPECT_EQ(app.currentAuthorizationFlow(), nullptr);
    EXPECT_FALSE(app.application(application, redirect, {})) << "no pending flow: not handled";
    // The three calls made since this client was installed: the one it took, the one that
    // completed the flow and the one that nobody handled. The two refused URLs came before it was
    // installed. The count shows that the client is asked first each time, also when it declines.
    EXPECT_EQ(social->openedURLs().size(), 3u);
}

TEST_F(AppDelegateTest, ActivationRunsTheJobOnlyWhileOnlineAndResendsLogsAlways) {
    struct Case {
        bool online;
        int runsPerActivation;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.online ? "online" : "offline");
        launch();
        // Set after the launch, so it affects the activation simulated below and not the one that
        // is part of the launch.
        reachability->connected = c.online;
        // The launch has already activated the app once, so both counters are read after it and
        // compared as differences.
        const int runsBefore = job->runs;
        const int resendsBefore = logger->resends;
        // The app is active after the launch, so it first has to resign before it can become
        // active again.
        Application::shared().simulateWillResignActive();
        Application::shared().simulateDidBecomeActive();
        EXPECT_EQ(job->runs - runsBefore, c.runsPerActivation);
        EXPECT_EQ(logger->resends - resendsBefore, 1);
        // The next case starts with a new delegate, so neither the connection state nor the
        // counters of this one reach it.
        discardDelegate();
    }
}

TEST_F(AppDelegateTest, TheFirstReportOfTheNetworkRunsTheJob) {
    // Offline at launch: the first activation runs nothing, the first report of the network does.
    auto& app = makeDelegate();
    // This has to come before the launch, whose own activation looks at the connection. That is
    // why the delegate is made and launched in two steps here.
    reachability->connected = false;
    Application::shared().simulateLaunch();
    (void)app;
    // The activation during the launch finds no connection: it runs no job but still resends the
    // logs, hence 0 and 1.
    EXPECT_EQ(job->runs, 0);
    EXPECT_EQ(logger->resends, 1);
    reachability->connected = true;
    // The report adds one to each count: the job goes from 0 to 1 and the resends from 1, left by
    // the launch, to 2.
    platform::NotificationCenter::defaultCenter().post(norvalix::NetworkReachability::InternetConnectionNotification,
                                                       true);
    EXPECT_EQ(job->runs, 1);
    EXPECT_EQ(logger->resends, 2);
}

TEST_F(AppDelegateTest, NotificationsOfChangedNotesRunTheJobWhileOnline) {
    launch();
    const std::vector<std::string> names = {"UserAccountStateUpdate", "UserUpdatedNote",
                                            "RunSynchronizationJobNotification"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        reachability->connected = true;
        // Read again for each name, because the job's counter goes on growing through the loop.
        int before = job->runs;
        platform::NotificationCenter::defaultCenter().post(name);
        EXPECT_EQ(job->runs, before + 1);
        reachability->connected = false;
        platform::NotificationCenter::defaultCenter().post(name);
        // The expected value is the same as after the first post: the post made offline must add
        // no run.
        EXPECT_EQ(job->runs, before + 1);
        // The one resend is the launch's own. It stays at 1 through all three names, both online
        // and offline.
        EXPECT_EQ(logger->resends, 1) << "only a connectivity change resends the queued logs";
    }
}

TEST_F(AppDelegateTest, EnteringTheBackgroundWithNoJobRunningEndsTheTaskAtOnce) {
    auto& app = launch();
    Application::shared().simulateEnterBackground();
    auto open = Application::shared().openBackgroundTasks();
    // None and one are both accepted, since the task may already be over at this point; two would
    // mean that it was opened twice. The exact state is checked once the worker is gone.
    ASSERT_LE(open.size(), 1u);
    // The main queue has to run while the test waits, so this is a loop on the main queue and not
    // a plain sleep.
    ASSERT_TRUE(platform::runMainUntil([&] { return app.backgroundWorkers() == 0; }));
    EXPECT_TRUE(Application::shared().openBackgroundTasks().empty());
    EXPECT_EQ(app.bgTask(), platform::backgroundTaskInvalid);
    // A normal end must not stop the job; stopping it belongs to the expiry.
    EXPECT_EQ(job->stops, 0);
}

TEST_F(AppDelegateTest, ARunningJobKeepsTheTaskOpenUntilItSignals) {
    auto& app = launch();
    // Blocking is switched on before the app enters the background, because the worker may reach
    // the job as soon as it starts.
    job->setBlocking(true);
    Application::shared().simulateEnterBackground();
    // The id is kept in a local, since the delegate's own field turns invalid when the task ends
    // and the test still has to ask about this task.
    const auto task = app.bgTask();
    ASSERT_NE(task, platform::backgroundTaskInvalid);
    EXPECT_EQ(Application::shared().backgroundTaskName(task), "NorvalixBackgroundTask");
    // Waits until the worker is really held by the job. Without this, the task could be found open
    // only because the worker had not started yet.
    ASSERT_TRUE(job->waitForWaiters(1));
    // Anything already queued that would end the task too early gets its chance to run before the
    // check.
    platform::drainMain();
    EXPECT_TRUE(Application::shared().isBackgroundTaskOpen(task)) << "the worker is still waiting for the job";
    EXPECT_EQ(app.bgTask(), task);

    job->releaseOne();
    ASSERT_TRUE(platform::runMainUntil([&] { return app.backgroundWorkers() == 0; }));
    EXPECT_FALSE(Application::shared().isBackgroundTaskOpen(task));
    EXPECT_EQ(app.bgTask(), platform::backgroundTaskInvalid);
}

TEST_F(AppDelegateTest, ExpiryStopsTheJobEndsTheTaskAndSaysGoodbye) {
    auto& app = launch();
    job->setBlocking(true);
    Application::shared().simulateEnterBackground();
    const auto task = app.bgTask();
    // The expiry has to meet a worker that is waiting for the job, not one that has yet to start.
    ASSERT_TRUE(job->waitForWaiters(1));

    // Started only now, so that it holds the expiry's lines and none from the launch or from
    // entering the background.
    platform::ConsoleCapture console;
    Application::shared().simulateBackgroundTimeExpiry();
    EXPECT_EQ(job->stops, 1);
    // The task is closed while the worker is still blocked: the expiry does not wait for the job
    // to finish.
    EXPECT_FALSE(Application::shared().isBackgroundTaskOpen(task));
    EXPECT_EQ(app.bgTask(), platform::backgroundTaskInvalid);
    const std::vector<std::string> expected = {"Expiration! Please end job nicely.",
                                               "Don't wait for completion, just leave", "BYE task"};
    // The whole output is compared, so any further line printed during the expiry fails the test.
    EXPECT_EQ(console.lines(), expected);

    // The worker, let go later, finds its task ended and changes nothing.
    job->releaseOne();
    // The worker's end has to be waited for, since a wrong change to the task could come only
    // while it finishes.
    ASSERT_TRUE(platform::runMainUntil([&] { return app.backgroundWorkers() == 0; }));
    EXPECT_FALSE(Application::shared().isBackgroundTaskOpen(task));
    EXPECT_EQ(app.bgTask(), platform::backgroundTaskInvalid);
}

TEST_F(AppDelegateTest, EnteringTheForegroundEndsALeftoverTaskAndKeepsItsId) {
    auto& app = launch();
    job->setBlocking(true);
    Application::shared().simulateEnterBackground();
    const auto task = app.bgTask();
    ASSERT_TRUE(job->waitForWaiters(1));
    Application::shared().simulateEnterForeground();
    EXPECT_FALSE(Application::shared().isBackgroundTaskOpen(task));
    // Unlike the expiry, the return to the foreground leaves the id in place, so a `bgTask()` that
    // is not invalid does not prove that a task is open.
    EXPECT_EQ(app.bgTask(), task);
}

TEST_F(AppDelegateTest, AnOlderWorkerNeverEndsOrClearsALaterTask) {
    auto& app = launch();
    job->setBlocking(true);
    Application::shared().simulateEnterBackground();
    const auto first = app.bgTask();
    ASSERT_TRUE(job->waitForWaiters(1));
    // The first worker is still blocked when the app comes back and leaves again, so two workers
    // then wait for the same job, each with its own task.
    Application::shared().simulateEnterForeground();
    Application::shared().simulateEnterBackground();
    const auto second = app.bgTask();
    // The rest of the test means something only if the two tasks can be told apart by their ids.
    ASSERT_NE(first, second);
    ASSERT_TRUE(job->waitForWaiters(2));

    job->releaseOne();  // the first worker returns and ends its own task only
    // The count goes from 2 to 1, so exactly one worker has finished when the second task is
    // examined.
    ASSERT_TRUE(platform::runMainUntil([&] { return app.backgroundWorkers() == 1; }));
    EXPECT_TRUE(Application::shared().isBackgroundTaskOpen(second));
    // The first worker's task is no longer the current one, so it must leave this field alone.
    // Clearing it would lose the id by which the second task is still known.
    EXPECT_EQ(app.bgTask(), second);

    job->releaseOne();
    // Here the worker's task is the current one, so its end clears the field as well.
    EXPECT_TRUE(platform::runMainUntil([&] { return app.bgTask() == platform::backgroundTaskInvalid; }));
    EXPECT_FALSE(Application::shared().isBackgroundTaskOpen(second));
}

TEST_F(AppDelegateTest, AMissingExamplesFileIsRecordedAndTheLaunchGoesOn) {
    // Removed before the launch, because the launch is when the library reads the file.
    std::filesystem::remove(bundleFolder() / "mobile_examples.json");
    auto& app = launch();
    EXPECT_EQ(app.examplesLibrary(), nullptr);
    // One record of the examples library (the launch's logging requests may record their own).
    const auto records = crashClient->recorder.records();
    // Counting by error domain keeps records from other sources out of the result.
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const auto& record) { return record.error.domain == norvalix::ExamplesLibrary::errorDomain; }),
              1);
    auto steps = log.steps();
    // A library that could not be made logs no step, while the later "job" step, the window and
    // the usage event show that the launch ran to its end.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "examples library"), 0);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "job"), steps.end());
    EXPECT_NE(app.window(), nullptr);
    EXPECT_TRUE(platform::runMainUntil([&] { return standIn.requestCount("/detailedLog") >= 1; }));
}

TEST_F(AppDelegateTest, OsInfoHasFourLinesSignedOutAndFiveSignedIn) {
    auto& app = launch();
    auto lines = splitLines(app.osInfo());
    const std::vector<std::string> signedOut = {
        "Norvalix v8.3 (1042)",
        platform::deviceModelName() + " / iOS " + platform::deviceSystemVersion(),
        "Language: " + norvalix::Language::getCurrentLanguageIdentifier(),
        "WebKit UA: (null)",
    };
    // The lines are compared in order. "(null)" is printed for as long as no user agent has been
    // set.
    EXPECT_EQ(lines, signedOut);

    accountModel->setLoggedIn(true, "user-77");
    app.setUserAgent("Mozilla/5.0 (X11; Linux)");
    auto signedIn = signedOut;
    // Index 3 is the user agent's line. The user's id is a fifth line added after it, so the first
    // three lines stay as they were.
    signedIn[3] = "WebKit UA: Mozilla/5.0 (X11; Linux)";
    signedIn.push_back("User ID: user-77");
    EXPECT_EQ(splitLines(app.osInfo()), signedIn);
    // `splitLines` would already show a line break at the end as an extra empty piece; this says
    // it directly.
    EXPECT_NE(app.osInfo().back(), '\n');
}

// Universal links of the web solver's site: a "query" parameter first, then /notebook/<id>, then
// a problem from the third path segment on (joined by "/", so a problem holding "/" survives its
// share link). Links of any other site open nothing.
TEST_F(AppDelegateTest, AWebLinkOpensAProblemOrASharedListOnTheSplitScreen) {
    auto& app = launch();
    RecordingTopLevel split;
    // The app is given the address of a local object, so the test sets it back to null before
    // `split` goes out of scope.
    app.setTopLevelViewController(&split);
    // At most one of `problem` and `listID` is set; when both are empty, the link must open
    // nothing.
    struct Case {
        std::string url;
        std::optional<std::string> problem;
        std::optional<std::string> listID;
    };
    // The build's site is "scheme://host".
    const std::string site = norvalix::webSolverSiteAddress();
    const std::size_t schemeEnd = site.find("://");
    ASSERT_NE(schemeEnd, std::string::npos) << site;
    const std::string scheme = site.substr(0, schemeEnd);
    const std::string host = site.substr(schemeEnd + 3);
    std::string upperHost = host;
    // The parameter is an `unsigned char` because `toupper` is undefined for negative values,
    // which a plain `char` can hold.
    std::transform(upperHost.begin(), upperHost.end(), upperHost.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The other scheme serves a link that differs from the site in its scheme alone. 443 and 80
    // are the standard ports of https and http.
    const std::string otherScheme = scheme == "https" ? "http" : "https";
    const std::string defaultPort = scheme == "https" ? "443" : "80";
    // In "/a/b/c%2Fd/e" the first two segments are dropped whatever their names, and the rest is
    // decoded and joined into "c/d/e". "/notebook/abc/def" is still list "abc", but
    // "/notebook/abc?query=y%3D2" is the problem "y=2", as the query comes first. With two queries
    // the first one counts. "/Notebook/abc" misses the list route by its capital and has too few
    // segments for a problem. "%E0%A4" is a cut-off UTF-8 character and opens nothing. A port
    // other than the default one makes it another site.
    const std::vector<Case> cases = {
        {site + "/solver/step-by-step/x%5E2?or=ios", "x^2", std::nullopt},
        {site + "/solver/step-by-step/%5Cfrac%7B1%7D%7B2%7D/3", "\\frac{1}{2}/3", std::nullopt},
        {site + "/a/b/c%2Fd/e", "c/d/e", std::nullopt},
        {site + "/notebook/abc", std::nullopt, "abc"},
        {site + "/notebook/abc/def", std::nullopt, "abc"},
        {site + "/notebook/abc/def/ghi", std::nullopt, "abc"},
        {site + "/notebook/abc?query=y%3D2", "y=2", std::nullopt},
        {site + "/x?query=a%20b&query=c", "a b", std::nullopt},
        {site + "/notebook", std::nullopt, std::nullopt},
        {site + "/Notebook/abc", std::nullopt, std::nullopt},
        {site + "/solver/x", std::nullopt, std::nullopt},
        {site + "/x?query=", std::nullopt, std::nullopt},
        {site + "/a/b/%E0%A4", std::nullopt, std::nullopt},
        {site, std::nullopt, std::nullopt},
        // The site's host in any case, and its default port written out.
        {scheme + "://" + upperHost + "/notebook/abc", std::nullopt, "abc"},
        {scheme + "://" + host + ":" + defaultPort + "/solver/step-by-step/x%5E2", "x^2", std::nullopt},
        // Other sites, also one whose name starts with the site's or that names it as a user.
        {"https://elsewhere.test/solver/step-by-step/x%5E2?or=ios", std::nullopt, std::nullopt},
        {"https://elsewhere.test/notebook/abc?query=y%3D2", std::nullopt, std::nullopt},
        {site + ".elsewhere.test/notebook/abc", std::nullopt, std::nullopt},
        {scheme + "://" + host + "@elsewhere.test/notebook/abc", std::nullopt, std::nullopt},
        // A browser reads a backslash as the end of the host: this is evil.example's link.
        {scheme + "://evil.example\\@" + host + "/notebook/abc", std::nullopt, std::nullopt},
        {scheme + "://evil.example\\@" + host + "/solver/step-by-step/x", std::nullopt, std::nullopt},
        {scheme + ":\\\\" + host + "\\notebook\\abc", std::nullopt, "abc"},
        // Only the path is read, never the query or the fragment.
        {site + "?next=/notebook/abc", std::nullopt, std::nullopt},
        {site + "#/notebook/abc", std::nullopt, std::nullopt},
        {site + "?ref=/solver/step-by-step/x", std::nullopt, std::nullopt},
        {site + "/notebook?x=/notebook/abc", std::nullopt, std::nullopt},
        {site + "/notebook//abc", std::nullopt, std::nullopt},
        {site + "/a/b#/c", std::nullopt, std::nullopt},
        {otherScheme + "://" + host + "/notebook/abc", std::nullopt, std::nullopt},
        {scheme + "://" + host + ":8443/notebook/abc", std::nullopt, std::nullopt},
        {"/notebook/abc", std::nullopt, std::nullopt},
    };
    for (const Case& link : cases) {
        // One recorder serves the whole table, so it is emptied before each link.
        split.solutions.clear();
        split.notebookIDs.clear();
        // The result is true also for links that open nothing, so only the recorder tells what a
        // link did.
        EXPECT_TRUE(app.application(Application::shared(),
                                    platform::UserActivity{platform::userActivityTypeBrowsingWeb, link.url}, [] {}));
        if (link.problem) {
            ASSERT_EQ(split.solutions.size(), 1u) << link.url;
            EXPECT_EQ(split.solutions[0].problem, *link.problem) << link.url;
            // These settings are the same for each linked problem, whether it came from the path
            // or from the query.
            EXPECT_EQ(split.solutions[0].origin, 9);
            EXPECT_TRUE(split.solutions[0].forceWeb);
            EXPECT_FALSE(split.solutions[0].alwaysShowSteps);
        } else {
            EXPECT_TRUE(split.solutions.empty()) << link.url;
        }
        // With no list expected, this compares with an empty vector, so a problem link that also
        // opened a list would fail.
        EXPECT_EQ(split.notebookIDs, link.listID ? std::vector<std::string>{*link.listID} : std::vector<std::string>{})
            << link.url;
    }
    // Only web links are looked at.
    EXPECT_TRUE(app.application(Application::shared(),
                                platform::UserActivity{"SomeOtherActivity", site + "/notebook/abc"}, [] {}));
    // This link would open list "abc" as a web link, so only the activity's type keeps it out. The
    // recorder was empty beforehand, because the table's last link opens nothing.
    EXPECT_TRUE(split.notebookIDs.empty());
    app.setTopLevelViewController(nullptr);
}

// A problem shared from the notebook or the solution screen comes back whole from its link,
// whatever it holds.
TEST_F(AppDelegateTest, ASharedProblemComesBackExactlyFromItsLink) {
    auto& app = launch();
    RecordingTopLevel split;
    app.setTopLevelViewController(&split);
    // Most of these hold characters that mean something in a URL. "%2F" has to return as those
    // three characters and not as a slash, so the percent sign itself must be encoded. "a/../b"
    // and ".." must not be shortened like folder steps, "x/" and "//" must keep their empty
    // segments, and "notebook/abc" must not be taken for a list.
    const std::vector<std::string> problems = {
        "x^2=4", "1/2", "1//2", "x/", "/x", "//", "a?b", "?", "a#b", "#", "50%", "%2F", "%", "a b", " x ",
        "\\frac{1}{2}", "a\\b", "x+1&y=2", "q=1&query=2", "\xCF\x80r\xC2\xB2 \xE2\x89\xA4 1", "a/./b", "a/../b",
        "...", ".", "..", "notebook/abc", "\t",
    };
    for (const std::string& problem : problems) {
        // If no link is made, the text is empty; that cannot bring the problem back, so the case
        // fails in the loop below.
        const std::string fromTheNotebook = norvalix::webSolverLink(problem).value_or("");
        // The two builders start from different input: the notebook's takes the problem as typed,
        // this one takes it already encoded. The same reader has to get the same problem from
        // both.
        const std::string fromTheSolution = norvalix::webSolverLinkOfEncodedProblem(app.networking().urlEncode(problem));
        for (const std::string& link : {fromTheNotebook, fromTheSolution}) {
            split.solutions.clear();
            EXPECT_TRUE(app.application(Application::shared(),
                                        platform::UserActivity{platform::userActivityTypeBrowsingWeb, link}, [] {}));
            ASSERT_EQ(split.solutions.size(), 1u) << link;
            EXPECT_EQ(split.solutions[0].problem, problem) << link;
        }
    }
    // A problem without those characters keeps the link it always had.
    const std::string site = norvalix::webSolverSiteAddress();
    // Both builders write "^" as "%5E" and keep "=", but this one keeps "+" while the other writes
    // "%2B". The reader therefore must not turn a "+" in the path into a space.
    EXPECT_EQ(norvalix::webSolverLink("x^2+1=y"), site + "/solver/step-by-step/x%5E2+1=y?or=ios");
    EXPECT_EQ(norvalix::webSolverLinkOfEncodedProblem(app.networking().urlEncode("x^2+1=y")),
              site + "/solver/step-by-step/x%5E2%2B1=y?or=ios");
    app.setTopLevelViewController(nullptr);
}

TEST_F(AppDelegateTest, LinkedQueriesAndListsAreLoggedAndDroppedWithoutASplitScreen) {
    auto& app = launch();
    app.setTopLevelViewController(nullptr);
    platform::ConsoleCapture console;
    EXPECT_TRUE(app.application(Application::shared(),
                                platform::UserActivity{platform::userActivityTypeBrowsingWeb,
                                                       norvalix::webSolverSiteAddress() + "/notebook/L1"},
                                [] {}));
    // An empty query has its own line in the log, different from the one for a query that was
    // received.
    app.openQuery(std::string());
    app.openQuery(std::string("x+1"));
    auto lines = crashClient->recorder.lines();
    // Looks only at the end of each line, because the log puts its own text in front of the
    // message. The size is compared first so that the subtraction cannot go below zero.
    auto logged = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
    };
    EXPECT_TRUE(logged("Opening notebook list preview for ID: L1"));
    // The list's message is found in the crash log and on the console alike.
    EXPECT_TRUE(console.contains("Opening notebook list preview for ID: L1"));
    EXPECT_TRUE(logged("$ Received query string: x+1"));
    EXPECT_TRUE(logged("$ Blank query - don't open solution screen."));
}

TEST_F(AppDelegateTest, LoggedOutBeforeTheSplitScreenExistsDoesNothing) {
    auto& app = launch();
    platform::drainMain();  // the launch's own work (its logs, the first layout) is done first
    app.setTopLevelViewController(nullptr);
    ASSERT_NE(app.window(), nullptr);
    platform::ViewController* root = app.window()->rootViewController();
    platform::ConsoleCapture console;
    // Marks where the log stood before the sign-out, so that only the lines added after it are
    // judged.
    const std::size_t crashLines = crashClient->recorder.lines().size();
    app.userWasLoggedOut();
    // Runs whatever the sign-out may have queued, so that a late prompt cannot slip past the
    // checks below.
    platform::drainMain();
    // Nothing is shown, said or kept for later: the split screen that comes next gets one prompt.
    EXPECT_EQ(platform::uitest::currentAlert(*app.window()), nullptr);
    EXPECT_EQ(app.window()->rootViewController(), root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The launch's pages and logs may still say things of their own; none is about this.
    const std::string prompt = norvalix::LocalizationMacro::Localize("USER_WAS_LOGGED_OUT");
    // Looks for the prompt's text or its reason anywhere in a line, so unrelated lines may come
    // without failing the test.
    auto aboutTheSignOut = [&](const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(prompt) != std::string::npos || line.find("Disconnected") != std::string::npos;
        });
    };
    EXPECT_FALSE(aboutTheSignOut(console.lines())) << testing::PrintToString(console.lines());
    // Kept in a variable because the begin and end iterators below must belong to the same vector,
    // and two separate calls might each return their own.
    const auto crashLog = crashClient->recorder.lines();
    EXPECT_FALSE(aboutTheSignOut({crashLog.begin() + static_cast<std::ptrdiff_t>(crashLines), crashLog.end()}));

    RecordingTopLevel split;
    app.setTopLevelViewController(&split);
    app.userWasLoggedOut();
    ASSERT_EQ(split.prompts.size(), 1u);
    EXPECT_EQ(split.prompts[0].message, norvalix::LocalizationMacro::Localize("USER_WAS_LOGGED_OUT"));
    // The reason is a fixed text, while the message and both button titles are looked up in the
    // app's language.
    EXPECT_EQ(split.prompts[0].reason, "Disconnected");
    EXPECT_EQ(split.prompts[0].loginText, norvalix::LocalizationMacro::Localize("LOGIN_BUTTON"));
    EXPECT_EQ(split.prompts[0].cancelText, norvalix::LocalizationMacro::Localize("COMMON_CANCEL"));
    app.setTopLevelViewController(nullptr);
}

TEST_F(AppDelegateTest, MemoryWarningsWriteDiagnosticLinesToTheCrashLogOnly) {
    launch();
    platform::ConsoleCapture console;
    Application::shared().simulateMemoryWarning();
    auto lines = crashClient->recorder.lines();
    // Accepts a line that begins with the given name and " line ", has " $ " in it and ends with
    // the text. The line must be longer than the text, since the part before it is required too.
    auto has = [&](const std::string& prefix, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(prefix + " line ", 0) == 0 && line.size() > text.size() &&
                   line.compare(line.size() - text.size(), text.size(), text) == 0 &&
                   line.find(" $ ") != std::string::npos;
        });
    };
    // One warning leaves two lines, one from the delegate's own method and one from the
    // notification, and both have to be there.
    EXPECT_TRUE(has("applicationDidReceiveMemoryWarning", "$ Application received memory warning!"));
    EXPECT_TRUE(has("memoryNotification", "$ Application received memory warning notification!"));
    EXPECT_FALSE(console.contains("memory warning"));
}

TEST_F(AppDelegateTest, AChosenLanguageIsAppliedBeforeAnythingIsShown) {
    struct Case {
        std::optional<std::string> chosen;
        std::string expected;
        platform::LayoutDirection direction;
    };
    // Reads the text straight from the named language's folder, so the expected value does not
    // depend on the language switch that is being tested.
    auto inLanguage = [](const std::string& folder) {
        auto path = norvalix::NorvalixUIBundle().pathForResource(folder, "lproj");
        EXPECT_TRUE(path.has_value()) << folder;
        return path ? platform::Bundle::atPath(*path).localizedString("COMMON_CANCEL", "", "") : std::string();
    };
    // Read before any language is chosen, so this is also the text expected for the case without a
    // choice.
    const std::string english = norvalix::LocalizationMacro::Localize("COMMON_CANCEL");
    const std::string spanish = inLanguage("es");
    const std::string hebrew = inLanguage("he");
    // If the texts were equal, the comparison below could not tell which language was applied.
    ASSERT_NE(spanish, english);
    ASSERT_NE(hebrew, english);
    using Direction = platform::LayoutDirection;
    for (const Case& c : {Case{std::nullopt, english, Direction::leftToRight}, Case{"es", spanish, Direction::leftToRight},
                          Case{"he", hebrew, Direction::rightToLeft}}) {
        SCOPED_TRACE(c.chosen.value_or("none"));
        makeDelegate();
        // The choice is stored before `launch()`, since it has to be found there when the app
        // starts.
        delegate->persistence().setUserChosenLanguage(c.chosen);
        launch();
        EXPECT_EQ(norvalix::LocalizationMacro::Localize("COMMON_CANCEL"), c.expected);
        // A language chosen in an earlier run lays the app out in its direction from the start.
        EXPECT_EQ(platform::Application::shared().userInterfaceLayoutDirection(), c.direction);
        discardDelegate();
        // The language switch, the stored "AppleLanguages" value and the layout direction live
        // longer than the delegate. Each case puts them back; otherwise Hebrew's right-to-left
        // layout, for one, would still be set in the tests that follow.
        norvalix::resetLanguageSwitchForTesting();
        platform::UserDefaults::standard().remove("AppleLanguages");
        platform::Application::shared().setUserInterfaceLayoutDirection(Direction::leftToRight);
    }
}

}  // namespace
}  // namespace apptests
