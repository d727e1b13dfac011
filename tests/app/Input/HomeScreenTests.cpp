// The input screen and its page bridge on the scripted page engine: what it evaluates in the page
// and when, what it does for each route, Go, the camera's hand-back and when suggestions may show.
#include "tests/app/Input/HomeScreenTestFixture.hpp"

#include "Classes/Interfaces/NoteDataFinderType.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/ui/AlertController.hpp"
#include "platform/ui/TabBarController.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using inputtests::HomeScreenTest;
using norvalix::LogActivityType;
using platform::web::NavigationDecision;
using Solution = testsupport::RecordingSplitScreen::Solution;

// The fixture's "Limits" prefix \lim_{x\to } as it reaches the page: backslash becomes %5C, braces
// %7B and %7D, the space %20, while "_" stays. The second argument is the subject's "moveback" of
// 1.
constexpr const char* kLimitsPrefix = "addToInput('%5Clim_%7Bx%5Cto%20%7D',1)";
// From the prefix solve\: the backslash is encoded and the colon kept. "Equations" has no
// "moveback", so the number is 0.
constexpr const char* kEquationsPrefix = "addToInput('solve%5C:',0)";

// Compares subject identifiers and not topic ones, so "Algebra" finds the subject inside the topic
// of that name. The first match in file order is returned as a copy, and a JSON null when nothing
// matches.
nlohmann::json subjectNamed(const nlohmann::json& topics, const std::string& identifier) {
    for (const auto& topic : topics)
        for (const auto& subject : topic["subjects"])
            if (subject["identifier"] == identifier) return subject;
    return nullptr;
}

// Counts calls whose whole text is equal, so a difference of one space counts as another call. The
// result is signed, which lets the tests compare it with plain integer literals.
long count(const std::vector<std::string>& calls, const std::string& call) {
    return std::count(calls.begin(), calls.end(), call);
}

TEST_F(HomeScreenTest, SetUpLoadsTheInputPageWithoutScrollingOrZoom) {
    show();
    ASSERT_EQ(page().loads().size(), 1u);
    EXPECT_EQ(page().loads().front().kind, platform::web::ScriptedPageEngine::LoadKind::url) << "by its file URL";
    EXPECT_EQ(page().loads().front().url, networking.staticLocalURL("Input"));
    EXPECT_FALSE(home->webview()->scrollView().isScrollEnabled());
    EXPECT_FALSE(home->webview()->scrollView().bounces());
    // Loading and being ready are two separate states: show() returns after the load, and the
    // screen turns ready at the page's own "/ready" route, which has not been sent here.
    EXPECT_FALSE(home->webViewReady());
    EXPECT_EQ(home->screenName(), norvalix::LocalizationMacro::Localize("HOME_TITLE"));
    // Loaded: the cover is lifted.
    EXPECT_TRUE(home->inAppLoader()->isHidden());
    EXPECT_FALSE(home->keypadViewController()->isKeypadOpen());
}

// The remembered subject's prefix waits for "/ready" and is then inserted once; a later choice
// before "/ready" replaces the earlier one; after "/ready" a choice goes in at once.
TEST_F(HomeScreenTest, ASubjectChosenBeforeReadyIsInsertedOnceOnReadyAndOnlyTheLastOne) {
    // The library has to be made before show(), which otherwise builds one with no remembered
    // topic or subject, and then no prefix would be waiting.
    makeLibrary(inputtests::smallExamples(), "Algebra", "Equations");
    show();
    EXPECT_EQ(home->cachedInput(), std::optional<std::string>(kEquationsPrefix));
    EXPECT_THAT(calls(), Not(Contains(kEquationsPrefix)));

    // The waiting prefix is a single slot and not a queue, so this choice overwrites the
    // "Equations" prefix stored when the screen was set up.
    home->setSubSubject(subjectNamed(inputtests::smallExamples(), "Limits"));
    EXPECT_EQ(home->cachedInput(), std::optional<std::string>(kLimitsPrefix));

    const std::size_t before = calls().size();
    pageReady();
    EXPECT_TRUE(home->webViewReady());
    EXPECT_FALSE(home->cachedInput().has_value());
    EXPECT_EQ(count(callsSince(before), kLimitsPrefix), 1);
    // Counted over the whole history and not from `before`, to prove that the replaced prefix did
    // not slip into the page at an earlier moment either.
    EXPECT_EQ(count(calls(), kEquationsPrefix), 0);

    // A second "/ready" inserts nothing again.
    pageReady();
    // Still 1 over all calls: the first "/ready" emptied the slot, so the second finds nothing to
    // insert.
    EXPECT_EQ(count(calls(), kLimitsPrefix), 1);

    home->setSubSubject(subjectNamed(inputtests::smallExamples(), "Equations"));
    // Read without pumping first: once the page is ready the call is made before setSubSubject()
    // returns, and the slot stays empty.
    EXPECT_EQ(calls().back(), kEquationsPrefix);
    EXPECT_FALSE(home->cachedInput().has_value());
}

TEST_F(HomeScreenTest, KeypadTextReplacingAndClearingBeforeReadyAreSentAtOnceAndNotQueued) {
    makeLibrary(inputtests::smallExamples(), "Algebra", "Equations");
    show();
    const std::size_t before = calls().size();
    // The keypad hands over text that is already percent-encoded. It must pass unchanged, since a
    // second encoding would turn %5Cpi into %255Cpi.
    home->keypadPressed("%5Cpi", 0, true);
    home->setCurrentExpression("y", false);
    EXPECT_THAT(page().waitedCalls(), Not(Contains("addToInput('y', 0, false)")))
        << "the main queue waited for the page to take the expression";
    home->clear();
    // The first "clearTextfield()" belongs to setCurrentExpression(), which clears and then adds,
    // and the last one to clear(). The spacing tells the sources apart: a key's call has no space
    // before its number, a whole expression's call has one.
    EXPECT_THAT(callsSince(before), ElementsAre("addToInput('%5Cpi',0, true)", "clearTextfield()",
                                                "addToInput('y', 0, false)", "clearTextfield()"));
    // Clearing the text field does not drop the waiting prefix, so it is still inserted at
    // "/ready".
    EXPECT_EQ(home->cachedInput(), std::optional<std::string>(kEquationsPrefix));
    const std::size_t atReady = calls().size();
    pageReady();
    // ElementsAre also rules out extra calls: the key and the expression sent earlier are not
    // repeated at "/ready".
    EXPECT_THAT(callsSince(atReady), ElementsAre(kEquationsPrefix));
}

TEST_F(HomeScreenTest, EditingKeysReachThePageAsTheirCalls) {
    show();
    pageReady();
    const std::size_t before = calls().size();
    home->keypadPressed("%5Cfrac%7B%7D%7B%7D", 2, true);
    // The page's name for a backspace is "revert()"; the other editing keys keep names close to
    // their own.
    home->backspace();
    home->moveLeft();
    home->moveRight();
    home->addPrime();
    EXPECT_THAT(callsSince(before), ElementsAre("addToInput('%5Cfrac%7B%7D%7B%7D',2, true)", "revert()", "moveLeft()",
                                                "moveRight()", "addPrimeToInput()"));
}

TEST_F(HomeScreenTest, RoutesAreServedAndCancelledAndNoOtherPageLoads) {
    show();
    pageReady();
    // Showing the screen may already have logged events; clearing them lets the indexes below
    // start at 0.
    networking.logs.clear();

    // The path ends in "/clear", yet the scheme decides: the single log entry is "OpenInput" and
    // no "Clear" follows it.
    EXPECT_EQ(navigate("openkeypad://anything/clear"), NavigationDecision::cancel);
    EXPECT_TRUE(home->keypadViewController()->isKeypadOpen());
    ASSERT_EQ(networking.logs.size(), 1u);
    EXPECT_EQ(networking.logs[0].type, LogActivityType::pad);
    EXPECT_EQ(networking.logs[0].info1, "OpenInput");
    // Both optionals hold an empty string here, which is not the same as holding no value.
    EXPECT_EQ(networking.logs[0].info2, std::optional<std::string>(""));
    EXPECT_EQ(networking.logs[0].initialQuery, std::optional<std::string>(""));

    EXPECT_EQ(navigate("bridge://input/clear"), NavigationDecision::cancel);
    ASSERT_EQ(networking.logs.size(), 2u);
    EXPECT_EQ(networking.logs[1].type, LogActivityType::pad);
    EXPECT_EQ(networking.logs[1].info1, "Clear");

    EXPECT_EQ(navigate("bridge://input/suggest?query=x%5E2"), NavigationDecision::cancel);
    // The suggest route is served without a usage event, so the count stays at the two entries
    // from opening and clearing.
    EXPECT_EQ(networking.logs.size(), 2u);

    EXPECT_EQ(navigate("bridge://input/height?h=120"), NavigationDecision::cancel);
    // The accepted height has to arrive in three places: the stored value, the constraint and,
    // after layout, the web view's real frame.
    EXPECT_EQ(home->webViewHeight(), 120);
    EXPECT_EQ(home->webViewHeightConstraint()->constant(), 120);
    EXPECT_EQ(home->webview()->frame().size.height, 120);

    // A height that no input page has keeps the one before; a number's start is read whole.
    for (const char* query : {"", "?h=", "?h=tall", "?h=NaN", "?h=Infinity", "?h=1e%2B308", "?h=-1000000000",
                              "?h=18000000000000000000", "?h=-5000", "?h=9200000000000000000", "?h=0", "?h=0.9",
                              "?h=100001"}) {
        // Refused heights are still cancelled as navigations. Among them, 1e%2B308 decodes to
        // 1e+308, far beyond an integer's range, 0.9 has no whole point in it, and 100001 is one
        // above the largest height accepted below. The 120 set before must survive each of them.
        EXPECT_EQ(navigate(std::string("bridge://input/height") + query), NavigationDecision::cancel);
        EXPECT_EQ(home->webViewHeight(), 120) << query;
        EXPECT_EQ(home->webViewHeightConstraint()->constant(), 120) << query;
    }
    // Trailing text is ignored (88px gives 88), a fraction is cut and not rounded (90.7 gives 90),
    // and an exponent counts (1e2 gives 100, not 1). 100000 is itself still accepted.
    for (const auto& [query, height] : {std::pair{"?h=88px", 88}, std::pair{"?h=90.7", 90}, std::pair{"?h=1e2", 100},
                                        std::pair{"?h=100000", 100000}, std::pair{"?h=120", 120}}) {
        navigate(std::string("bridge://input/height") + query);
        EXPECT_EQ(home->webViewHeight(), height) << query;
    }

    // Nothing but the page's own files loads.
    EXPECT_EQ(navigate("about:blank"), NavigationDecision::cancel);
}

TEST_F(HomeScreenTest, GoWithAnEmptyInputShowsTheAlertAndLeavesTheKeypadOpen) {
    show();
    pageReady();
    openKeypad();
    // The scripted answer must be in place before Go, because Go asks the page for its expression
    // and decides by the reply.
    page().answer("getExpression()", nlohmann::json(""));
    home->keypadPressedGo();
    ui.pump();
    auto* alert = dynamic_cast<platform::AlertController*>(home->presentedViewController());
    // The test stops here if no alert is up, as the lines below dereference the pointer.
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), std::nullopt);
    EXPECT_EQ(alert->message(), std::optional<std::string>(norvalix::LocalizationMacro::Localize("PLEASE_ENTER_PROBLEM")));
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), std::optional<std::string>(norvalix::LocalizationMacro::Localize("COMMON_OK")));
    EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::cancel);
    EXPECT_TRUE(home->keypadViewController()->isKeypadOpen());
    EXPECT_TRUE(split.solutions.empty());
}

TEST_F(HomeScreenTest, GoWithAProblemClosesTheKeypadPutsTheProblemBackAndAsksForItsSolution) {
    show();
    pageReady();
    openKeypad();
    page().answer("getExpression()", nlohmann::json("x^2"));
    navigate("bridge://input/height?h=90");
    // Taken after the height navigation, so the list below holds what Go itself sends.
    const std::size_t before = calls().size();
    home->keypadPressedGo();
    EXPECT_FALSE(home->keypadViewController()->isKeypadOpen());
    // The problem read from the page is written back in percent-encoded form, with "^" as %5E,
    // after the field is cleared.
    EXPECT_THAT(callsSince(before), ElementsAre("getExpression()", "clearTextfield()", "addToInput('x%5E2', 0, false)"));
    // The solution request gets the plain "x^2" and not the encoded text that went to the page.
    EXPECT_THAT(split.solutions, ElementsAre(Solution{"x^2", static_cast<int>(norvalix::SolutionOrigin::input), true, false}));
    // Closing the keypad must not reset the height that the page last reported.
    EXPECT_EQ(home->webViewHeightConstraint()->constant(), 90);
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

// The view showing another page than the screen's own (it never should): the expression, which
// may come from the notebook or the camera, is handed to nothing.
TEST_F(HomeScreenTest, AnExpressionIsHandedOnlyToTheScreensOwnPage) {
    show();
    pageReady();
    // The address changes without a navigation, so the screen gets no chance to cancel it. The
    // check therefore has to look at the page's current address when the expression is handed
    // over.
    page().changeURLWithoutNavigation("https://elsewhere.invalid/");
    const std::size_t before = calls().size();
    home->setCurrentExpression("x^2=4", false);
    // Gives a call that was merely postponed the chance to run, so that the empty list below means
    // it was dropped.
    ui.pump();
    EXPECT_THAT(callsSince(before), ElementsAre()) << "a script ran in another page";
}

// The camera's Edit: the LaTeX goes in percent-encoded as it is (no doubled backslashes), and
// the keypad opens at the next appearance, once.
TEST_F(HomeScreenTest, TheCamerasExpressionReplacesTheInputAndOpensTheKeypadAtTheNextAppearance) {
    show();
    pageReady();
    const std::size_t before = calls().size();
    // The C++ literal stands for \frac{1}{2}, so each single backslash must give one %5C. The
    // second argument asks for the keypad, which is remembered in openKeypadOnLoad().
    home->setCurrentExpression("\\frac{1}{2}", true);
    EXPECT_THAT(callsSince(before), ElementsAre("clearTextfield()", "addToInput('%5Cfrac%7B1%7D%7B2%7D', 0, false)"));
    EXPECT_TRUE(home->openKeypadOnLoad());
    EXPECT_FALSE(home->keypadViewController()->isKeypadOpen());

    // Another screen on top, then back: the input screen appears again.
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    // The pushed screen must really have covered the input screen before it is popped, or there
    // would be no new appearance to open the keypad.
    ui.pump();
    navigation->popViewControllerAnimated(false);
    ui.advance(300ms);
    EXPECT_TRUE(home->keypadViewController()->isKeypadOpen());
    // The request is used up by this appearance, so a later return to the screen does not open the
    // keypad again.
    EXPECT_FALSE(home->openKeypadOnLoad());
}

TEST_F(HomeScreenTest, TheKeypadsOpeningFocusesAndEnlargesTheBoxAndHidesTheExamples) {
    show();
    pageReady();
    const std::size_t before = calls().size();
    openKeypad();
    const auto opened = callsSince(before);
    // Contains is used because this test leaves open the order of the calls and whether opening
    // makes others.
    EXPECT_THAT(opened, Contains("setFocus()"));
    EXPECT_THAT(opened, Contains("makeInputBoxLarge(true)"));
    EXPECT_TRUE(home->examplesTableView()->isHidden());
    EXPECT_TRUE(home->examplesHeaderContainer()->isHidden());
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(home->examplesToggle()->titleForState(platform::ControlState::normal),
              std::optional<std::string>(norvalix::LocalizationMacro::Localize("EXAMPLES_TOGGLE_TITLE")));

    // A new starting point, so that the call with "false" is known to come from closing.
    const std::size_t closing = calls().size();
    home->keypadViewController()->closeKeypad();
    ui.advance(300ms);
    EXPECT_THAT(callsSince(closing), Contains("makeInputBoxLarge(false)"));
    EXPECT_FALSE(home->examplesTableView()->isHidden());
    EXPECT_FALSE(home->examplesHeaderContainer()->isHidden());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_EQ(home->examplesToggle()->titleForState(platform::ControlState::normal),
              std::optional<std::string>(norvalix::LocalizationMacro::Localize("EXAMPLES_TITLE")));
}

TEST_F(HomeScreenTest, TheKeypadsHeightChangeSendsTheBigFlag) {
    show();
    pageReady();
    home->setIsBig(true);
    // The height passed in does not appear in the page's call. It is the moment at which the
    // current big flag is sent.
    home->keypadHeightUpdatedWithNewHeight(400);
    EXPECT_EQ(calls().back(), "setBig(true);");
    home->setIsBig(false);
    home->keypadHeightUpdatedWithNewHeight(300);
    EXPECT_EQ(calls().back(), "setBig(false);");
}

// Suggestions show only with the keypad open, in English, with the preference on and more than
// 30 points left between the page and the keypad.
TEST_F(HomeScreenTest, SuggestionsShowOnlyInEnglishWithThePreferenceOnTheKeypadOpenAndRoom) {
    show();
    pageReady();
    navigate("bridge://input/height?h=60");
    EXPECT_TRUE(home->suggestionContainer()->isHidden());  // keypad closed
    openKeypad();
    EXPECT_FALSE(home->suggestionContainer()->isHidden());

    // The page's height that leaves exactly 30 points, and one point less.
    const double room = home->mainView()->frame().size.height - home->keypadTargetView()->frame().size.height - 15.0 -
                        home->webview()->frame().origin.y;
    // `room` is what the page and the free space share, so a page 30 points shorter leaves 30
    // free. The cast drops a fraction: with a room of 300.5, `exact` is 270 and 30.5 points
    // remain.
    const int exact = static_cast<int>(room) - 30;
    navigate("bridge://input/height?h=" + std::to_string(exact));
    EXPECT_NEAR(home->availableHeight(), 30.0, 1.0);
    // Because of that fraction the space may be 30 or slightly more, so the expectation follows
    // the measured value. One point taller leaves less than 30 and must hide the list; two points
    // shorter than `exact` leaves at least 32 and must show it.
    EXPECT_EQ(home->suggestionContainer()->isHidden(), home->availableHeight() <= 30.0);
    navigate("bridge://input/height?h=" + std::to_string(exact + 1));
    EXPECT_TRUE(home->suggestionContainer()->isHidden());
    navigate("bridge://input/height?h=" + std::to_string(exact - 2));
    EXPECT_FALSE(home->suggestionContainer()->isHidden());

    app.persistence().setSuggestionPreference(false);
    // The conditions are checked again on this call, so the test makes it after each change of
    // preference or language.
    home->orientationOrBigChanged();
    EXPECT_TRUE(home->suggestionContainer()->isHidden());
    app.persistence().setSuggestionPreference(true);
    home->orientationOrBigChanged();
    EXPECT_FALSE(home->suggestionContainer()->isHidden());

    setLanguage("es");
    home->orientationOrBigChanged();
    EXPECT_TRUE(home->suggestionContainer()->isHidden());
    setLanguage("en");
    home->orientationOrBigChanged();
    EXPECT_FALSE(home->suggestionContainer()->isHidden());

    home->keypadViewController()->closeKeypad();
    ui.advance(300ms);
    EXPECT_TRUE(home->suggestionContainer()->isHidden());
}

// The page's expressions reach the suggestion list, which is cleared with the input; a chosen
// suggestion (escaped for the quoted argument, not percent-encoded) replaces the input.
TEST_F(HomeScreenTest, SuggestionsFollowThePageAndAChosenOneReplacesTheInput) {
    show();
    pageReady();
    auto* list = home->suggestionController();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->delegate(), home.get());
    EXPECT_EQ(list->viewIfLoaded()->superview(), home->suggestionContainer());
    navigate("bridge://input/suggest?query=%5Cint%5C:x%5C:dx");
    // The query decodes to \int\:x\:dx. In the list each \: has become a space and the closing
    // "dx" is gone, which leaves the space after x.
    EXPECT_EQ(list->cachedQuery(), "\\int x ");
    home->clear();
    EXPECT_EQ(list->cachedQuery(), "");

    networking.logs.clear();
    const std::size_t before = calls().size();
    // The text passed is f\'\\left(x\\right), already escaped for a quoted script argument. It
    // must go in untouched: the page's script then reads it as f'\left(x\right).
    home->suggestionClickedWithQuery("f\\'\\\\left(x\\\\right)");
    EXPECT_THAT(callsSince(before), ElementsAre("clearTextfield()", "addToInput('f\\'\\\\left(x\\\\right)',0, false)"));
    EXPECT_THAT(logInfos(), ElementsAre("SuggestClick"));
    EXPECT_EQ(networking.logs[0].type, LogActivityType::solutions);
}

// The solution screen's steps never come (its page is not what is tested here).
class SilentNoteDataFinder final : public norvalix::NoteDataFinderType {
public:
    // Neither block is called, so a solution screen that asks for its steps gets no success and no
    // failure.
    void findData(const std::string&, const std::string&, bool, norvalix::SolutionOrigin, SuccessBlock,
                  FailureBlock) override {}
};

TEST_F(HomeScreenTest, BecomingActiveAndComingBackFromASolutionLogTheMainScreen) {
    SilentNoteDataFinder finder;
    app.setNoteDataFinder(&finder);
    show();
    networking.logs.clear();
    networking.cameraEvents.clear();
    home->becameActive();
    EXPECT_THAT(logInfos(), ElementsAre("Enter"));
    EXPECT_EQ(networking.logs[0].type, LogActivityType::solutions);
    using CameraEvent = inputtests::InputScreenNetworking::CameraEvent;
    EXPECT_THAT(networking.cameraEvents, ElementsAre(CameraEvent{"", "MobileMainActivity", "iOS", 0, false}));

    // Coming back from another screen logs nothing.
    networking.logs.clear();
    // An ordinary controller covers the screen first, to show that reappearing is not enough by
    // itself to log "Enter".
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    ui.pump();
    navigation->popViewControllerAnimated(false);
    ui.pump();
    EXPECT_THAT(logInfos(), Not(Contains("Enter")));

    // Coming back from a solution screen (however it was shown, a second one over it included)
    // logs the main screen once.
    navigation->pushViewController(std::make_shared<norvalix::SolutionScreen>(app), false);
    ui.pump();
    navigation->pushViewController(std::make_shared<norvalix::SolutionScreen>(app), false);
    ui.pump();
    navigation->popViewControllerAnimated(false);
    ui.pump();
    // This pop uncovers the first solution screen and not the input screen, so there is nothing to
    // log yet.
    EXPECT_THAT(logInfos(), Not(Contains("Enter")));
    navigation->popViewControllerAnimated(false);
    ui.pump();
    // The logs were last cleared before the plain push, so the 1 covers all the pushes and pops
    // since then.
    EXPECT_EQ(count(logInfos(), "Enter"), 1);
}

// As in the app: the input screen is a tab of a tab bar controller on the navigation stack.
TEST_F(HomeScreenTest, ComingBackFromASolutionOverTheTabsLogsTheMainScreenAndChangingTabsDoesNot) {
    SilentNoteDataFinder finder;
    app.setNoteDataFinder(&finder);
    makeLibrary(inputtests::smallExamples());
    // The screen is built by hand because show() would make it the root of the navigation
    // controller, while here it has to sit inside a tab.
    home = std::make_shared<norvalix::HomeScreen>(app, library.get());
    auto tabs = std::make_shared<platform::TabBarController>();
    tabs->setViewControllers({home, std::make_shared<platform::ViewController>()});
    navigation = std::make_shared<platform::NavigationController>(tabs);
    ui.show(navigation);
    // The same wait as in show(): the page has to finish loading before its logs are cleared and
    // counting starts.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !page().loads().empty() && page().isQuiet(); }));
    networking.logs.clear();

    // The solution covers the whole tab bar controller, so the input screen is not directly
    // beneath it on the stack and must still notice the return.
    navigation->pushViewController(std::make_shared<norvalix::SolutionScreen>(app), false);
    ui.pump();
    navigation->popViewControllerAnimated(false);
    ui.pump();
    EXPECT_EQ(count(logInfos(), "Enter"), 1);

    tabs->setSelectedIndex(1);
    ui.pump();
    tabs->setSelectedIndex(0);
    ui.pump();
    // The logs are not cleared between the two parts: the total staying at 1 shows that leaving
    // the tab and returning added nothing.
    EXPECT_EQ(count(logInfos(), "Enter"), 1);
}

}  // namespace
