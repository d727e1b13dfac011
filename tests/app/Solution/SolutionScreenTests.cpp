// The solution screen on the scripted page engine, against the loopback stand-in of the service
// and a real notebook store: what it evaluates in the page, what it does for each route.
#include "Classes/Solution/SolutionPageBridge.hpp"
#include "Classes/Solution/SolutionScreen.hpp"

#include "Classes/Interfaces/LoggerType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Model/NoteDataFinder.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Solution/StepsFetchingStrategy.hpp"
#include "Classes/StepOption.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/sdk/AnalyticsClient.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include "support/CachedNotes.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/RecordingSplitScreen.hpp"
#include "support/ScriptedPages.hpp"
#include "support/ServiceStandIn.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using norvalix::SolutionScreen;
using platform::web::ScriptedPageEngine;
using testsupport::ScriptedReply;

// The default reply for a steps request. Its topic and subject come back in the tests as the
// screen's topic, as fields of the saved note and as fields of the render timing log, so changing
// them here breaks those expectations.
constexpr const char* kSteps =
    R"({"query":"2x+3=7","subject":"Algebra","topic":"Equations","subtopic":"Linear","steps":[{"title":"Answer","latex":"x=2"}]})";

// A logger that sends nothing and keeps the query of cached steps, which is how the offline test
// sees that a notebook hit was logged. The reply text and the flag are dropped.
class NullLogger final : public norvalix::LoggerType {
public:
    void resendCachedLogs() override {}
    void sendNextCachedLogs() override {}
    void logCachedSteps(const std::string& query, const std::optional<std::string>&, bool) override {
        cachedQueries.push_back(query);
    }
    std::vector<std::string> cachedQueries;
};

using testsupport::RecordingSplitScreen;

class SolutionScreenTest : public ::testing::Test {
protected:
    SolutionScreenTest() {
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(standIn, standIn));
        app.setLogger(&logger);
        app.setNoteDataFinder(&finder);
        platform::AnalyticsClient::setShared(analytics);
        standIn.reply("POST", "/detailedLog", ScriptedReply::text("ok"));
        standIn.reply("GET", "/pub_api/steps", ScriptedReply::text(kSteps));
    }
    ~SolutionScreenTest() override {
        if (navigation) navigation->setViewControllers({});
        screen.reset();
        navigation.reset();
        ui.pump();
        platform::AnalyticsClient::setShared(nullptr);
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
    }

    // Shows the screen for `expression` in a navigation controller (it fetches and loads at once).
    void show(const std::string& expression, bool forceWeb = false,
              norvalix::SolutionOrigin origin = norvalix::SolutionOrigin::input) {
        // Expression, delegate and display controller are set before the push, since the push
        // starts the fetch with whatever the screen holds by then. The plain root controller stays
        // below the screen, so a pop leaves one controller on the stack.
        screen = std::make_shared<SolutionScreen>(app);
        screen->setSolutionExpression(expression, forceWeb, static_cast<int>(origin), 0);
        screen->setSplitViewDelegate(&splitScreen);
        navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        screen->setNavigationControllerForDisplay(navigation.get());
        ui.show(navigation);
        navigation->pushViewController(screen, false);
    }
    // Dereferences the web view, so it may be called once the screen has one; waits that can run
    // earlier test webview() first, as pageLoaded() does.
    ScriptedPageEngine& page() { return *ScriptedPageEngine::of(*screen->webview()); }
    // The order matters: the web view is checked before page() dereferences it. A non-empty load
    // list is needed too, because a page that has not begun to load is also quiet and not loading.
    bool pageLoaded() {
        return screen->webview() && !page().loads().empty() && page().isQuiet() && !page().isLoading();
    }
    const std::vector<std::string>& calls() { return page().calls(); }
    // The calls that begin with the prefix. A short prefix such as "saveNote" catches both the
    // success and the failure call, so comparing the whole list also proves that the other one was
    // not made.
    std::vector<std::string> callsStartingWith(const std::string& prefix) { return testsupport::callsStartingWith(page(), prefix); }
    // The page plays its part: it loads, then reports stepsReady; the screen answers.
    void renderSteps() {
        // A fatal assertion returns from this helper, not from the test that called it, so the
        // message names the stage that was not reached.
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return pageLoaded(); })) << "the page never loaded";
        page().navigate("bridge://render/stepsReady");
        // Waits for the call itself, then for a quiet page, so that a test starts its own steps
        // with no evaluation of this stage still running.
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !callsStartingWith("readStepsResponse(").empty(); }));
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return page().isQuiet(); }));
    }
    // The page navigates to `url`; waits until the screen decided it.
    std::optional<platform::web::NavigationDecision> navigate(const std::string& url) {
        // Many tests drop the result because they check the effect of the route; those that keep
        // it expect cancel, since a bridge address is a command to the screen and not a page to
        // show.
        return testsupport::navigateAndDecide(page(), url);
    }
    std::vector<std::string> logInfos() {
        std::vector<std::string> infos;
        for (const auto& request : standIn.requests("/detailedLog")) infos.push_back(request.formValue("info1").value_or(""));
        return infos;
    }
    // Has to run before show(), which looks for the steps at once.
    void insertCachedNote(const std::string& problem, const std::string& steps) {
        testsupport::insertCachedNote(app.dataController().managedObjectContext(), problem, steps);
    }

    // Declaration order is a dependency order: the strategy takes the app, and the finder takes
    // the app and the strategy. Destruction runs backwards, so the finder goes before what it was
    // built on, and the UI environment goes last.
    platform::uitest::UITestEnvironment ui;
    testsupport::ServiceStandIn standIn;
    testsupport::FakeApplication app;
    NullLogger logger;
    norvalix::StepsFetchingStrategy strategy{app};
    norvalix::NoteDataFinder finder{app, strategy};
    RecordingSplitScreen splitScreen;
    std::shared_ptr<platform::RecordingAnalyticsClient> analytics = std::make_shared<platform::RecordingAnalyticsClient>();
    // Both stay null until show(), which is why the destructor checks before it empties the stack.
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<SolutionScreen> screen;
};

// Follows one reply from the request to the page, the screen's own state, the timing log and
// analytics. The expression has a backslash and quotes on purpose: as a script string
// \frac{x}{2}="1" must become \\frac{x}{2}=\"1\", while the request and the analytics label must
// carry it unescaped.
TEST_F(SolutionScreenTest, StepsFromTheServiceReachThePageExactlyAndLiftTheCover) {
    app.settings().setSteps(norvalix::StepOption::hideSteps);
    show(R"(\frac{x}{2}="1")", true);
    // The cover is up from the moment the screen shows and must stay until the steps are handed
    // over, which renderSteps() brings about.
    EXPECT_FALSE(screen->loaderView()->isHidden());
    renderSteps();

    ASSERT_EQ(page().loads().size(), 1u);
    EXPECT_THAT(page().loads()[0].url, HasSubstr("Render_iphone_en.html"));
    // The empty third argument stands where a signed-in user's id goes, as the offline test shows
    // with "user-7". The last one is the step option set above; the default seen in other tests is
    // "showSteps".
    EXPECT_EQ(callsStartingWith("readStepsResponse("),
              std::vector<std::string>{std::string(R"(readStepsResponse("\\frac{x}{2}=\"1\"", "Unlimited", "", )") +
                                       norvalix::SolutionPageBridge::jsonOrStringLiteral(kSteps) + ", 375, 11, \"hideSteps\");"});
    EXPECT_TRUE(screen->loaderView()->isHidden());
    EXPECT_TRUE(screen->inAppLoader()->isHidden());
    EXPECT_TRUE(screen->isShareShown());
    EXPECT_EQ(screen->stepsResponseObject(), kSteps);
    EXPECT_EQ(screen->topic(), "Equations");
    ASSERT_TRUE(standIn.waitForRequests(1));
    // One request proves that loading the page and the stepsReady report did not fetch the steps a
    // second time.
    const auto stepsRequests = standIn.requests("/pub_api/steps");
    ASSERT_EQ(stepsRequests.size(), 1u);
    EXPECT_EQ(stepsRequests[0].queryValue("query"), R"(\frac{x}{2}="1")");
    EXPECT_EQ(stepsRequests[0].queryValue("origin"), "input");

    // The render time is logged with the reply's metadata.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return std::ranges::count(logInfos(), "SolutionStepsRenderTiming") == 1; }));
    // Other detailed logs share this path, so the loop passes over them and checks the timing
    // entry alone.
    for (const auto& request : standIn.requests("/detailedLog")) {
        if (request.formValue("info1") != "SolutionStepsRenderTiming") continue;
        EXPECT_EQ(request.formValue("topic"), "Equations");
        EXPECT_EQ(request.formValue("subject"), "Algebra");
    }
    const auto events = analytics->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().category, "solution");
    EXPECT_EQ(events.back().label, R"(\frac{x}{2}="1")");
}

TEST_F(SolutionScreenTest, OfflineStepsComeFromTheNotebookCacheWithoutARequest) {
    insertCachedNote("x^2=4", R"({"topic":"Quadratics","steps":[]})");
    app.fakeUserAccountModel().setLoggedIn(true, "user-7");
    show("x^2=4", false, norvalix::SolutionOrigin::notebook);
    renderSteps();

    // Steps that are valid JSON are passed as JSON.parse of a quoted string, so the quotes inside
    // are escaped once for the script and the page gets an object.
    EXPECT_EQ(callsStartingWith("readStepsResponse("),
              std::vector<std::string>{
                  R"(readStepsResponse("x^2=4", "Unlimited", "user-7", JSON.parse("{\"topic\":\"Quadratics\",\"steps\":[]}"), 375, 11, "showSteps");)"});
    EXPECT_EQ(screen->topic(), "Quadratics");
    EXPECT_EQ(standIn.requestCount("/pub_api/steps"), 0u);
    EXPECT_EQ(logger.cachedQueries, std::vector<std::string>{"x^2=4"});
}

// The proxy page does not parse as JSON, so it goes to the page as a plain string literal without
// JSON.parse. The page still gets its call and can decide what to show.
TEST_F(SolutionScreenTest, AnEmptyOrNonJSONReplyReachesThePageAsAText) {
    standIn.reply("GET", "/pub_api/steps", ScriptedReply::text("<html>proxy</html>"));
    show("y=1", true);
    renderSteps();
    EXPECT_EQ(callsStartingWith("readStepsResponse("),
              std::vector<std::string>{
                  R"(readStepsResponse("y=1", "Unlimited", "", "<html>proxy</html>", 375, 11, "showSteps");)"});
}

// The body is the word null, which is valid JSON but holds no steps, and the screen treats it as a
// failed request. The alert comes up before any page load, so this test must not call
// renderSteps(), which would wait for one.
TEST_F(SolutionScreenTest, AFailedStepsRequestAlertsAndItsOKPopsTheScreen) {
    standIn.reply("GET", "/pub_api/steps", ScriptedReply::text("null"));
    show("unknown", true);
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return platform::uitest::currentAlert(ui.window()) != nullptr; }));
    auto* alert = platform::uitest::currentAlert(ui.window());
    EXPECT_FALSE(alert->title().has_value());
    EXPECT_EQ(alert->message(), norvalix::LocalizationMacro::Localize("NULL_STEPS_RESPONSE"));
    EXPECT_TRUE(page().loads().empty());
    ASSERT_TRUE(platform::uitest::answerAlert(*alert, norvalix::LocalizationMacro::Localize("COMMON_OK")));
    ui.pump();
    // The one controller left is the plain root put there by show(), so OK took the solution
    // screen off the stack.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// Signing in comes before show(), so the screen is opened by a known user. The save takes its
// topic from the steps reply, which is why renderSteps() has to finish before the route is played.
TEST_F(SolutionScreenTest, SavingAndRemovingSignedInTellThePageTheOutcome) {
    app.fakeUserAccountModel().setLoggedIn(true, "user-1");
    standIn.reply("POST", "/api/notebook/addNote", ScriptedReply::json({{"success", true}}));
    // Two removals get two answers in turn: an empty JSON object, which counts as success, then an
    // empty reply with status 500, which counts as failure.
    standIn.replySequence("POST", "/api/notebook/deleteNotes",
                          {ScriptedReply::json(nlohmann::json::object()), ScriptedReply::empty(500)});
    show("2x+3=7", true);
    renderSteps();

    EXPECT_EQ(navigate("bridge://render/saveNote"), platform::web::NavigationDecision::cancel);
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !callsStartingWith("saveNote").empty(); }));
    EXPECT_EQ(callsStartingWith("saveNote"), std::vector<std::string>{"saveNoteSuccess();"});
    const auto saves = standIn.requests("/api/notebook/addNote");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].formValue("problem"), "2x+3=7");
    EXPECT_EQ(saves[0].formValue("topic"), "Equations");
    EXPECT_EQ(saves[0].formValue("savedFrom"), "Solutions");
    EXPECT_EQ(saves[0].formValue("license"), "Unlimited");

    navigate("bridge://render/removeNote");
    // Waiting for the first outcome before asking again keeps the two scripted replies matched to
    // their removals.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return callsStartingWith("removeNote").size() == 1; }));
    navigate("bridge://render/removeNote");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return callsStartingWith("removeNote").size() == 2; }));
    EXPECT_EQ(callsStartingWith("removeNote"), (std::vector<std::string>{"removeNoteSuccess();", "removeNoteFailure();"}));
    EXPECT_TRUE(splitScreen.prompts.empty());
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return std::ranges::count(logInfos(), "SaveClickedSignedIn") == 1; }));
}

// Nobody is signed in here, and the page uses its signIn route instead of saveNote. The screen
// passes the question on to its split view delegate and makes no note request itself.
TEST_F(SolutionScreenTest, SigningInToSaveAsksTheSplitScreenAndSavesNothing) {
    show("2x+3=7", true);
    renderSteps();
    EXPECT_EQ(navigate("bridge://render/signIn"), platform::web::NavigationDecision::cancel);
    // Read straight after the decision with no pumping, so the prompt has to be raised while the
    // route is being handled.
    ASSERT_EQ(splitScreen.prompts.size(), 1u);
    EXPECT_EQ(splitScreen.prompts[0].reason, "Save");
    EXPECT_EQ(splitScreen.prompts[0].loginText, norvalix::LocalizationMacro::Localize("LOGIN_BUTTON"));
    EXPECT_EQ(splitScreen.prompts[0].cancelText, norvalix::LocalizationMacro::Localize("COMMON_CANCEL"));
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return std::ranges::count(logInfos(), "SaveClickedNotSignedIn") == 1; }));
    EXPECT_EQ(standIn.requestCount("/api/notebook/addNote"), 0u);
    EXPECT_TRUE(callsStartingWith("saveNote").empty());
}

// The answer in the route is percent-encoded: x%3D2 is decoded to x=2 before it becomes the
// solution parameter. The origin given to show() travels with the verification, here as "example".
TEST_F(SolutionScreenTest, VerifyingAnAnswerHandsTheReplyToThePage) {
    standIn.reply("GET", "/api/verifySolution", ScriptedReply::text(R"({"problem":"2x+3=7","solution":"x=2","correct":true})"));
    show("2x+3=7", true, norvalix::SolutionOrigin::example);
    renderSteps();
    navigate("bridge://render/verify?q=x%3D2");
    // The loader is up as soon as the route is decided and goes down when the reply is handled,
    // after a success and after the failure further down.
    EXPECT_FALSE(screen->inAppLoader()->isHidden());
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !callsStartingWith("verificationResult(").empty(); }));
    EXPECT_EQ(callsStartingWith("verificationResult("),
              std::vector<std::string>{R"(verificationResult(JSON.parse("{\"problem\":\"2x+3=7\",\"solution\":\"x=2\",\"correct\":true}"));)"});
    const auto verifications = standIn.requests("/api/verifySolution");
    ASSERT_EQ(verifications.size(), 1u);
    EXPECT_EQ(verifications[0].queryValue("solution"), "x=2");
    EXPECT_EQ(verifications[0].queryValue("origin"), "example");
    EXPECT_TRUE(screen->inAppLoader()->isHidden());

    // A failed verification: an alert, nothing for the page.
    standIn.reply("GET", "/api/verifySolution", ScriptedReply::empty(500));
    navigate("bridge://render/verify?q=x%3D3");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return platform::uitest::currentAlert(ui.window()) != nullptr; }));
    EXPECT_EQ(platform::uitest::currentAlert(ui.window())->message(),
              norvalix::LocalizationMacro::Localize("SOLUTION_VERIFICATION_FAILED"));
    // Still the one call from the successful verification, so the failed one reached the user and
    // not the page.
    EXPECT_EQ(callsStartingWith("verificationResult(").size(), 1u);
    EXPECT_TRUE(screen->inAppLoader()->isHidden());
}

// Plays the routes one after another on one screen, so the order counts: newQuery must leave the
// screen's problem alone for the log checks that follow, and mobileRender, which replaces the
// problem, comes last.
TEST_F(SolutionScreenTest, EveryRouteDoesItsWorkWithItsParameters) {
    show("2x+3=7", true);
    renderSteps();
    // Taken after the first render. newQuery adds one steps request and mobileRender another,
    // which is where the plus 2 at the end comes from.
    const std::size_t stepsRequests = standIn.requestCount("/pub_api/steps");

    // Another form: the steps go to the page, the screen keeps its own problem.
    navigate("bridge://render/newQuery?q=3x%3D6");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !callsStartingWith("receiveNewSteps(").empty(); }));
    EXPECT_EQ(callsStartingWith("receiveNewSteps("), std::vector<std::string>{std::string("receiveNewSteps(") + norvalix::SolutionPageBridge::jsonOrStringLiteral(kSteps) + ", \"showSteps\")"});
    EXPECT_EQ(standIn.requests("/pub_api/steps").back().queryValue("query"), "3x=6");
    // The new form went to the page under 3x=6, yet the screen still stands for the problem it was
    // opened with. Later logs depend on that.
    EXPECT_EQ(screen->currentExpression(), "2x+3=7");
    EXPECT_EQ(screen->stepsResponseObject(), kSteps);

    // Logs, the keypad and the clear control only log.
    navigate("bridge://render/norvalix_log?info1=StepOpened&info2=3&action=Verify");
    // The action decides the logged type: Verify is passed on as "Verify", while Step is logged as
    // "Solutions".
    navigate("bridge://render/norvalix_log?info1=Shown&info2=x&action=Step");
    EXPECT_EQ(navigate("openkeypad://open"), platform::web::NavigationDecision::cancel);
    navigate("bridge://render/clear");
    // Logs are separate requests and may come in any order, so the wait adds up the four names. A
    // sum of 4 with one entry sent for each name means that all have arrived.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] {
        const auto infos = logInfos();
        return std::ranges::count(infos, "StepOpened") + std::ranges::count(infos, "Shown") +
                   std::ranges::count(infos, "OpenInput") + std::ranges::count(infos, "Clear") == 4;
    }));
    for (const auto& request : standIn.requests("/detailedLog")) {
        const auto info1 = request.formValue("info1");
        if (info1 == "StepOpened") {
            EXPECT_EQ(request.formValue("type"), "Verify");
            EXPECT_EQ(request.formValue("info2"), "3");
            // The log names the screen's own problem and not the 3x=6 that the page asked for just
            // before.
            EXPECT_EQ(request.formValue("query"), "2x+3=7");
        }
        if (info1 == "Shown") {
            EXPECT_EQ(request.formValue("type"), "Solutions");
        }
        if (info1 == "OpenInput" || info1 == "Clear") {
            EXPECT_EQ(request.formValue("type"), "Pad");
        }
    }
    EXPECT_TRUE(screen->keypadViewController()->isKeypadOpen());

    // A link the page follows to anywhere but its own files is refused.
    EXPECT_EQ(navigate("https://example.invalid/help"), platform::web::NavigationDecision::cancel);

    // Another problem: the same screen fetches it (origin dym, always from the service).
    navigate("bridge://render/mobileRender?query=x%2B1%3D2");
    // Expression, forced fetch and origin are checked before any pumping: the screen takes them
    // over while it handles the route, and the request that follows is built from them. The plus
    // sign is written %2B in the route and decodes to x+1=2.
    EXPECT_EQ(screen->currentExpression(), "x+1=2");
    EXPECT_TRUE(screen->forceWeb());
    EXPECT_EQ(screen->solutionOrigin(), static_cast<int>(norvalix::SolutionOrigin::dym));
    EXPECT_FALSE(screen->loaderView()->isHidden());
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return standIn.requestCount("/pub_api/steps") == stepsRequests + 2; }));
    EXPECT_EQ(standIn.requests("/pub_api/steps").back().queryValue("query"), "x+1=2");
    EXPECT_EQ(standIn.requests("/pub_api/steps").back().queryValue("origin"), "dym");
}

// Both schemes are registered as openable before the links are followed. The bridge address is
// rewritten for the other app: graphing-calculator?functions= becomes functions-graph?functions=,
// and the practice path is kept behind the new scheme.
TEST_F(SolutionScreenTest, GraphAndPracticeLinksOpenTheCompanionApps) {
    auto& application = platform::Application::shared();
    application.registerOpenableScheme("norvalix-gc");
    application.registerOpenableScheme("norvalix-practice");
    show("2x+3=7", true);
    renderSteps();
    EXPECT_EQ(navigate("bridge://render/graphing-calculator?functions=y%3Dx%5E2"), platform::web::NavigationDecision::cancel);
    EXPECT_EQ(navigate("bridge://render/practice/algebra/equations#level=2"), platform::web::NavigationDecision::cancel);
    ui.pump();
    std::vector<std::string> opened;
    for (const auto& url : application.openedURLs()) opened.push_back(url.url);
    // Contains accepts a match at any position, so the test does not depend on the order in which
    // the links were opened.
    EXPECT_THAT(opened, Contains(HasSubstr("norvalix-gc:functions-graph?functions=y")));
    EXPECT_THAT(opened, Contains(HasSubstr("norvalix-practice:practice/algebra/equations")));
}

// Two widths are at play. The service is asked for pixels, 101 times 1.5 = 151.5, rounded to 152,
// while the page gets back the 101 it named, which is its layout width. The image travels as
// base64 text inside the script call.
TEST_F(SolutionScreenTest, StepImagesAreAskedAtTheirPixelWidthAndInjected) {
    standIn.reply("GET", "/image", ScriptedReply::text("PNGDATA"));
    show("2x+3=7", true);
    renderSteps();
    const std::string imageURL = "/image?id=7";
    // The image address has its own question mark and equals sign, so it is encoded before it
    // becomes a parameter of the route. The step id s%221 decodes to s"1 and has to be escaped
    // again in the script.
    navigate("bridge://render/requestImage?url=" + app.networking().urlEncode(imageURL) +
             "&stepID=s%221&width=101&pixelRatio=1.5");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !callsStartingWith("injectImage(").empty(); }));
    EXPECT_EQ(callsStartingWith("injectImage("), std::vector<std::string>{R"(injectImage("s\"1", 101, "UE5HREFUQQ==");)"});
    const auto images = standIn.requests("/image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].queryValue("width"), "152");
}

// Needs no fixture because the function is static. A ratio of 3 counts as 2, so 100 gives 200; 101
// at 1.5 is 151.5 and gives 152. A ratio that is not a number takes the cap as well, so 50 gives
// 100 and not an undefined integer.
TEST(SolutionScreenImageWidth, RatioIsCappedAtTwoAndRoundedAwayFromZero) {
    EXPECT_EQ(SolutionScreen::imagePixelWidth(100, 3.0f), 200);
    EXPECT_EQ(SolutionScreen::imagePixelWidth(101, 1.5f), 152);
    EXPECT_EQ(SolutionScreen::imagePixelWidth(0, 1.0f), 0);
    EXPECT_EQ(SolutionScreen::imagePixelWidth(50, std::nanf("")), 100);
}

TEST_F(SolutionScreenTest, KeypadKeysAndAnUnchangedOrientationReachThePageAsTheyShould) {
    show("2x+3=7", true);
    renderSteps();
    // Drops the calls made while rendering, so the final comparison can list the whole sequence
    // from here on.
    page().clearCalls();
    // The key is already percent-encoded and must reach the page unchanged, in single quotes; the
    // screen does not decode or encode it again.
    screen->keypadPressed("%5Cfrac%7B%7D%7B%7D", 3, true);
    screen->addPrime();
    screen->backspace();
    screen->moveLeft();
    screen->moveRight();
    screen->keypadPressedGo();
    screen->keypadWillOpen();
    screen->keypadWillClose();
    screen->orientationDidChange();  // the same orientation: no setWidth
    // Turning the status bar is what makes the next notice count as a change. The test does not
    // resize the window, so the width sent is still 375.
    platform::Application::shared().setStatusBarOrientation(platform::InterfaceOrientation::landscapeLeft);
    screen->orientationDidChange();
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return page().isQuiet(); }));
    // One exact list checks order, text and the absence of a second setWidth together. The
    // semicolons belong to the calls, so adding or dropping one fails the test.
    EXPECT_EQ(calls(), (std::vector<std::string>{"addToInput('%5Cfrac%7B%7D%7B%7D',3, true)", "addPrimeToInput()", "revert()",
                                                 "moveLeft()", "moveRight()", "appVerify();", "onKeypadOpened(true);",
                                                 "onKeypadOpened(false);", "setWidth(375)"}));
}

// Goes through three kinds of load failure and what each leaves behind: a bridge address changes
// nothing, a cancelled load lifts the cover silently, and a real failure alerts and is recorded.
// The test waits for the load but does not render, because rendering would lift the cover that the
// first two cases look at.
TEST_F(SolutionScreenTest, APageThatFailsToLoadAlertsUnlessTheLoadWasCancelledOrARoute) {
    show("2x+3=7", true);
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return screen->webview() && !page().loads().empty(); }));
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return page().isQuiet(); }));
    // A route that the screen does not have, which the engine could not load: nothing happens.
    for (const char* url : {"bridge://render/noSuchRoute?q=1", "BRIDGE://render/x"}) {
        platform::Error route = platform::Error::withDescription(platform::web::urlErrorDomain,
                                                                 platform::web::urlErrorUnsupportedURL, "unsupported URL");
        route.userInfo["NSErrorFailingURLStringKey"] = url;
        screen->didFailProvisionalNavigation(*screen->webview(), route);
        EXPECT_FALSE(screen->loaderView()->isHidden()) << url;
        EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr) << url;
        EXPECT_TRUE(app.recordingCrashReporter().records().empty()) << url;
    }
    screen->didFailProvisionalNavigation(*screen->webview(), platform::Error(platform::web::urlErrorDomain,
                                                                             platform::web::urlErrorCancelled));
    EXPECT_TRUE(screen->loaderView()->isHidden());
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);
    EXPECT_TRUE(app.recordingCrashReporter().records().empty());

    // The description of the error becomes the alert's message. The count of one record also shows
    // that the earlier failures added none.
    screen->didFail(*screen->webview(), platform::Error::withDescription(platform::web::urlErrorDomain,
                                                                         platform::web::urlErrorFileDoesNotExist, "gone"));
    auto* alert = platform::uitest::currentAlert(ui.window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), norvalix::LocalizationMacro::Localize("COMMON_ERROR"));
    EXPECT_EQ(alert->message(), "gone");
    EXPECT_EQ(app.recordingCrashReporter().records().size(), 1u);
}

// A second appearance starts over: cover up and share button gone at once, then one more request
// and a second page load. Push and pop are not animated, so the state can be read directly after
// them.
TEST_F(SolutionScreenTest, ComingBackShowsTheCoverAndFetchesAgain) {
    show("2x+3=7", true);
    renderSteps();
    ASSERT_TRUE(standIn.waitForRequests(1));
    const std::size_t before = standIn.requestCount("/pub_api/steps");
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(screen->loaderView()->isHidden());
    EXPECT_FALSE(screen->isShareShown());
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return standIn.requestCount("/pub_api/steps") == before + 1; }));
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return page().loads().size() == 2; }));
}

}  // namespace
