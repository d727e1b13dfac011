// The main container and the split screen, launched as the window's root on a phone and on a
// tablet in both orientations: the large layout, the columns, solutions pushed or shown as the
// detail, separation and collapse, the sign-in prompt, shared lists and the interstitial's rules.
#include "ShellFixture.hpp"

#include "Classes/AdsInformation.hpp"
#include "Classes/Main/BlankSolutionViewController.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/ui/AlertController.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace apptests {
namespace {

using norvalix::SolutionOrigin;
using norvalix::SolutionScreen;

// The helpers look for solutions in the two places the split can put them, the second column or
// the top of the primary stack. Each call looks again, so a result is good only until the next
// request, turn or dismissal, and the controllers own what the raw pointers refer to.
class MainSplitScreenTest : public ShellFixture {
protected:
    // Null has two meanings here: there is only one column, or the second column holds something
    // other than a solution, such as the blank screen.
    SolutionScreen* detailSolution() {
        if (split().viewControllers().size() < 2) return nullptr;
        return dynamic_cast<SolutionScreen*>(split().viewControllers()[1].get());
    }
    // Looks only at the top of the stack, so a solution lying under another screen gives null.
    SolutionScreen* pushedSolution() { return dynamic_cast<SolutionScreen*>(primary().topViewController()); }
    int solutionsOn(const platform::NavigationController& navigation) {
        int count = 0;
        // The comparison is a bool, so each solution adds 1 and each other controller adds 0.
        for (const auto& controller : navigation.viewControllers()) count += dynamic_cast<SolutionScreen*>(controller.get()) != nullptr;
        return count;
    }
    // Sends the request through the split's own entry point and pumps, so callers can check the
    // outcome on the next line. The defaults matter to the tests that pass other values: these
    // show that an argument really reached the solution.
    void show(const std::string& expression, SolutionOrigin origin = SolutionOrigin::input, bool forceWeb = true,
              bool alwaysShowSteps = false) {
        split().showSolutionWith(expression, static_cast<int>(origin), forceWeb, alwaysShowSteps);
        pump();
    }
};

TEST_F(MainSplitScreenTest, APhoneShowsOneColumnWithTheMainScreenAndPushesSolutions) {
    launchShell(Device::phone, phonePortrait);

    EXPECT_FALSE(delegate->big());
    EXPECT_TRUE(split().isCollapsed());
    EXPECT_EQ(split().viewControllers().size(), 1u);
    ASSERT_EQ(primary().viewControllers().size(), 1u);
    EXPECT_EQ(primary().topViewController(), &mainScreen());
    EXPECT_EQ(delegate->topLevelViewController(), &split());
    EXPECT_EQ(split().preferredDisplayMode(), platform::SplitViewControllerDisplayMode::allVisible);

    // Origin, web flag and steps flag all differ from the defaults of show, so the checks below
    // can't pass on default values.
    show("2x+3=7", SolutionOrigin::example, false, true);
    ASSERT_NE(pushedSolution(), nullptr);
    EXPECT_EQ(primary().viewControllers().size(), 2u);
    EXPECT_EQ(pushedSolution()->currentExpression(), "2x+3=7");
    EXPECT_EQ(pushedSolution()->solutionOrigin(), static_cast<int>(SolutionOrigin::example));
    EXPECT_FALSE(pushedSolution()->forceWeb());
    EXPECT_EQ(pushedSolution()->alwaysShowSteps(), 1);
    EXPECT_EQ(pushedSolution()->navigationControllerForDisplay(), &primary());
    EXPECT_FALSE(primary().isNavigationBarHidden());
}

TEST_F(MainSplitScreenTest, ATabletOnItsSideShowsTwoColumnsAndReplacesTheDetail) {
    launchShell(Device::pad, padLandscape);

    EXPECT_FALSE(delegate->big());
    EXPECT_FALSE(split().isCollapsed());
    EXPECT_FALSE(container().forcedTraitCollection().has_value());
    ASSERT_EQ(split().viewControllers().size(), 2u);
    // Until a solution is asked for, the blank screen fills the second column, which is why
    // detailSolution would still be null here.
    EXPECT_NE(dynamic_cast<norvalix::BlankSolutionViewController*>(split().viewControllers()[1].get()), nullptr);

    show("x^2=4");
    ASSERT_NE(detailSolution(), nullptr);
    EXPECT_EQ(detailSolution()->currentExpression(), "x^2=4");
    EXPECT_EQ(primary().viewControllers().size(), 1u);
    // Kept only to compare addresses. Nothing here holds the first screen, so it must not be
    // dereferenced once the next request has replaced it.
    SolutionScreen* first = detailSolution();
    show("y=3");
    ASSERT_NE(detailSolution(), nullptr);
    EXPECT_NE(detailSolution(), first);
    EXPECT_EQ(detailSolution()->currentExpression(), "y=3");
    // Still two controllers: the new solution took the place of the old one and did not add a
    // column.
    EXPECT_EQ(split().viewControllers().size(), 2u);
}

TEST_F(MainSplitScreenTest, AnUprightTabletIsBigInOneColumnAndTurningItSeparatesTheSolution) {
    launchShell(Device::pad, padPortrait);

    EXPECT_TRUE(delegate->big());
    EXPECT_TRUE(split().isCollapsed());
    ASSERT_TRUE(container().forcedTraitCollection().has_value());
    EXPECT_EQ(container().forcedTraitCollection()->horizontalSizeClass, platform::UserInterfaceSizeClass::compact);
    // The forced compact width reaches the split, which is what keeps it to one column on a 768
    // point wide screen.
    EXPECT_EQ(split().traitCollection().horizontalSizeClass, platform::UserInterfaceSizeClass::compact);
    // The screens in the one column still lay out as regular-sized.
    EXPECT_EQ(primary().traitCollection().horizontalSizeClass, platform::UserInterfaceSizeClass::regular);
    EXPECT_EQ(primary().traitCollection().verticalSizeClass, platform::UserInterfaceSizeClass::regular);
    EXPECT_GE(bigUpdateCount, 1);

    show("x+1=2");
    ASSERT_NE(pushedSolution(), nullptr);

    // The launch is only known to post at least one update, so the turns are measured from this
    // count: one more after the first turn, two more after the second.
    const int updatesBefore = bigUpdateCount;
    turn(padLandscape);
    EXPECT_FALSE(delegate->big());
    EXPECT_FALSE(container().forcedTraitCollection().has_value());
    EXPECT_FALSE(split().isCollapsed());
    ASSERT_NE(detailSolution(), nullptr);
    EXPECT_EQ(detailSolution()->currentExpression(), "x+1=2");
    // The solution has moved, not been copied: the primary stack is back to the main screen alone.
    EXPECT_EQ(primary().viewControllers().size(), 1u);
    EXPECT_EQ(bigUpdateCount, updatesBefore + 1);

    // Upright again: the solution goes back onto the one column's stack, with the bar shown.
    primary().setNavigationBarHidden(true);
    turn(padPortrait);
    EXPECT_TRUE(delegate->big());
    EXPECT_TRUE(split().isCollapsed());
    ASSERT_NE(pushedSolution(), nullptr);
    EXPECT_EQ(pushedSolution()->currentExpression(), "x+1=2");
    // The bar was hidden just before the turn, so this passes only if collapsing shows it again.
    EXPECT_FALSE(primary().isNavigationBarHidden());
    EXPECT_EQ(bigUpdateCount, updatesBefore + 2);
}

TEST_F(MainSplitScreenTest, CollapsingDropsThePlaceholderAndSeparatingWithOnlyTheMainScreenBringsItBack) {
    launchShell(Device::pad, padLandscape);
    // The app starts on its side so that the blank screen exists before the columns merge. A stack
    // of one afterwards means it was not pushed onto the main screen.
    turn(padPortrait);
    EXPECT_EQ(primary().viewControllers().size(), 1u);
    EXPECT_EQ(split().viewControllers().size(), 1u);

    turn(padLandscape);
    // Stops the test here if the second column is absent, since the next lines index into it.
    ASSERT_EQ(split().viewControllers().size(), 2u);
    EXPECT_NE(dynamic_cast<norvalix::BlankSolutionViewController*>(split().viewControllers()[1].get()), nullptr);
    EXPECT_EQ(split().viewControllers()[1]->storyboardIdentifier(), "BlankSolution");
}

TEST_F(MainSplitScreenTest, SeparatingWithASignInScreenOverTwoSolutionsShowsTheFirstAndKeepsTheRest) {
    launchShell(Device::pad, padPortrait);
    show("first");
    show("second");
    auto login = std::make_shared<norvalix::LoginView>(*delegate, "Save");
    // Pushed straight onto the stack without animation. The test keeps its own reference so it can
    // later check that this very screen stayed.
    primary().pushViewController(login, false);
    pump();
    // From the bottom up: main screen, "first", "second", sign-in screen.
    ASSERT_EQ(primary().viewControllers().size(), 4u);

    turn(padLandscape);
    ASSERT_NE(detailSolution(), nullptr);
    // Of the two solutions the lower one becomes the detail. The main and sign-in screens stay in
    // the primary column, and "second" is no longer on that stack.
    EXPECT_EQ(detailSolution()->currentExpression(), "first");
    ASSERT_EQ(primary().viewControllers().size(), 2u);
    EXPECT_EQ(primary().viewControllers()[0].get(), &mainScreen());
    EXPECT_EQ(primary().viewControllers()[1], login);
    EXPECT_EQ(solutionsOn(primary()), 0);
}

TEST_F(MainSplitScreenTest, TheAllowedOrientationsFollowTheDeviceAndItsSize) {
    struct Case {
        Device device;
        platform::Size size;
        platform::InterfaceOrientationMask mask;
    };
    const Case cases[] = {
        {Device::pad, padPortrait, platform::InterfaceOrientationMask::all},
        {Device::pad, padLandscape, platform::InterfaceOrientationMask::all},
        {Device::phone, largePhonePortrait, platform::InterfaceOrientationMask::allButUpsideDown},
        {Device::phone, phonePortrait, platform::InterfaceOrientationMask::portrait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height);
        launchShell(c.device, c.size);
        EXPECT_EQ(container().supportedInterfaceOrientations(), c.mask);
        // The condition can only be true in the phone rows, so a tablet row passes whether or not
        // it is big.
        EXPECT_FALSE(c.device == Device::phone && delegate->big());
        // Each row launches the app anew, so the delegate of this row goes before the next launch.
        discardDelegate();
    }
}

TEST_F(MainSplitScreenTest, TheSignInPromptFromASaveWhileSignedOutPushesTheSignInScreen) {
    // Set before the launch so that the reply is in place before the solution is opened.
    standIn.reply("GET", "/pub_api/steps", testsupport::ScriptedReply::text(R"({"steps":[]})"));
    launchShell(Device::phone, phonePortrait);
    // The prompt belongs to the signed-out case, so the test stops if the fake account starts
    // signed in.
    ASSERT_FALSE(delegate->userAccountModel().isLoggedIn());
    show("x^2=9");
    SolutionScreen* solution = pushedSolution();
    ASSERT_NE(solution, nullptr);
    // The web view may not exist at first, so the wait accepts a null one and ends only when a
    // page has been loaded and is quiet. The navigation below dereferences that web view and
    // relies on this.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] {
        auto* page = solution->webview() ? platform::web::ScriptedPageEngine::of(*solution->webview()) : nullptr;
        return page && !page->loads().empty() && page->isQuiet();
    }));

    // The page speaks to the app by navigating to a bridge address; here the test makes that
    // navigation in place of the page's own script.
    platform::web::ScriptedPageEngine::of(*solution->webview())->navigate("bridge://render/signIn");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return platform::uitest::currentAlert(window()) != nullptr; }));
    platform::AlertController* alert = platform::uitest::currentAlert(window());
    EXPECT_EQ(alert->title(), norvalix::LocalizationMacro::Localize("SOLUTION_SIGN_IN_TO_SAVE"));
    // A prompt with no message and one with an empty message both pass.
    EXPECT_EQ(alert->message().value_or(""), "");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), norvalix::LocalizationMacro::Localize("LOGIN_BUTTON"));
    EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::defaultStyle);
    EXPECT_EQ(alert->actions()[1]->style(), platform::AlertActionStyle::cancel);

    ASSERT_TRUE(platform::uitest::answerAlert(window(), norvalix::LocalizationMacro::Localize("LOGIN_BUTTON")));
    pump();
    auto* login = dynamic_cast<norvalix::LoginView*>(primary().topViewController());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->reason(), "Save");
    // Main screen, solution and sign-in screen: the prompt's answer pushes on top and leaves the
    // solution in place.
    EXPECT_EQ(primary().viewControllers().size(), 3u);
}

TEST_F(MainSplitScreenTest, CancellingTheSignInPromptPushesNothing) {
    launchShell(Device::pad, padLandscape);
    // Calls the prompt directly with fixed texts, so no page, solution or localised string is
    // involved, and the button can be answered by its literal title.
    split().showLoginPrompt("Signed out", "Disconnected", "Sign in", "Cancel");
    pump();
    ASSERT_NE(platform::uitest::currentAlert(window()), nullptr);
    EXPECT_EQ(platform::uitest::currentAlert(window())->title(), "Signed out");
    ASSERT_TRUE(platform::uitest::answerAlert(window(), "Cancel"));
    pump();
    EXPECT_EQ(platform::uitest::currentAlert(window()), nullptr);
    EXPECT_EQ(primary().viewControllers().size(), 1u);
}

TEST_F(MainSplitScreenTest, WithAdsOffNoAdIsMadeAndNothingWaits) {
    // The fixture's ads flag is off unless a test sets it, so this launch runs without ads.
    launchShell(Device::phone, phonePortrait);
    show("a");
    show("b");
    EXPECT_TRUE(interstitials().empty());
    EXPECT_FALSE(split().wasDisplayingInterstitial());
    EXPECT_EQ(solutionsOn(primary()), 2);
}

TEST_F(MainSplitScreenTest, AReadyInterstitialComesFirstAndTheRequestFollowsItsDismissal) {
    // Must be set before the launch, because loading the split's view already starts the first ad.
    adsOn = true;
    launchShell(Device::phone, phonePortrait);
    // The split screen's view load starts an ad for the build's unit, without test devices.
    ASSERT_EQ(interstitials().size(), 1u);
    EXPECT_EQ(interstitials()[0]->adUnitID(), norvalix::AdsInformation::interstitialAdUnit());
    ASSERT_EQ(interstitials()[0]->loads().size(), 1u);
    EXPECT_TRUE(interstitials()[0]->loads()[0].testDevices.empty());

    // Not loaded yet: the solution comes at once and a new ad starts loading.
    show("first");
    EXPECT_EQ(solutionsOn(primary()), 1);
    ASSERT_EQ(interstitials().size(), 2u);
    // The split now holds the second ad, while the client's list still keeps the first at index 0.
    // That is why index 1 is the one finished, shown and dismissed below.
    EXPECT_EQ(split().interstitial(), interstitials()[1].get());

    // Loaded: the next request waits behind the ad.
    interstitials()[1]->finishLoading();
    pump();
    // Again values unlike the defaults, so the checks after the dismissal prove that the whole
    // request was kept, not just its expression.
    show("second", SolutionOrigin::notebook, false, true);
    EXPECT_TRUE(interstitials()[1]->isOnScreen());
    EXPECT_EQ(interstitials()[1]->presentations().size(), 1u);
    EXPECT_TRUE(split().wasDisplayingInterstitial());
    EXPECT_EQ(split().expressionAfterAd(), "second");
    EXPECT_EQ(solutionsOn(primary()), 1);
    // Parking a request starts no further ad; the next one comes with the dismissal.
    EXPECT_EQ(interstitials().size(), 2u);

    // Closed: the waiting request is shown as it was asked for, and another ad loads.
    interstitials()[1]->dismiss();
    pump();
    EXPECT_FALSE(split().wasDisplayingInterstitial());
    ASSERT_NE(pushedSolution(), nullptr);
    EXPECT_EQ(pushedSolution()->currentExpression(), "second");
    EXPECT_EQ(pushedSolution()->solutionOrigin(), static_cast<int>(SolutionOrigin::notebook));
    EXPECT_FALSE(pushedSolution()->forceWeb());
    EXPECT_EQ(pushedSolution()->alwaysShowSteps(), 1);
    // One ad from the launch, one from the request that found none ready, one from the dismissal.
    EXPECT_EQ(interstitials().size(), 3u);
    // The parked origin is reset once used.
    EXPECT_EQ(split().solutionOriginAfterAd(), SolutionOrigin::unknown);
}

TEST_F(MainSplitScreenTest, ARequestWhileTheAdIsOnScreenIsShownAtOnceAndTheParkedOneStillFollows) {
    adsOn = true;
    launchShell(Device::pad, padLandscape);
    interstitials()[0]->finishLoading();
    pump();
    show("parked");
    ASSERT_TRUE(split().wasDisplayingInterstitial());

    // The ad on screen is no longer ready: this one is not parked but shown, and a new ad loads.
    show("meanwhile");
    ASSERT_NE(detailSolution(), nullptr);
    EXPECT_EQ(detailSolution()->currentExpression(), "meanwhile");
    // The request shown at once leaves the parked one untouched.
    EXPECT_EQ(split().expressionAfterAd(), "parked");
    EXPECT_EQ(interstitials().size(), 2u);

    interstitials()[0]->dismiss();
    pump();
    ASSERT_NE(detailSolution(), nullptr);
    // The parked solution replaces "meanwhile" in the detail, so the older request ends up on
    // screen.
    EXPECT_EQ(detailSolution()->currentExpression(), "parked");
    EXPECT_FALSE(split().wasDisplayingInterstitial());
    EXPECT_EQ(interstitials().size(), 3u);
}

TEST_F(MainSplitScreenTest, ADismissalWithNothingParkedShowsNothing) {
    adsOn = true;
    launchShell(Device::pad, padLandscape);
    interstitials()[0]->finishLoading();
    pump();
    // Presented by the test and not by the split, so no request is waiting when it closes.
    interstitials()[0]->present(nullptr);
    interstitials()[0]->dismiss();
    pump();
    EXPECT_EQ(detailSolution(), nullptr);
    // The count stays at the launch's single ad: this dismissal doesn't load another either.
    EXPECT_EQ(interstitials().size(), 1u);
}

TEST_F(MainSplitScreenTest, ASharedListOpensItsPreviewPushedInOneColumnAndAsTheDetailInTwo) {
    standIn.reply("POST", "/api/notebook/getList", testsupport::ScriptedReply::json({{"name", "Week 3"}, {"notes", nlohmann::json::array()}}));
    for (platform::Size size : {phonePortrait, padLandscape}) {
        SCOPED_TRACE(size.width);
        // The width picks the device: 375 gives the phone and 1024 the tablet.
        launchShell(size.width < 700 ? Device::phone : Device::pad, size);
        split().openNotebookWithID("list-42");
        pump();
        // The preview's place depends on the layout: top of the stack in one column, last
        // controller of the split in two.
        platform::ViewController* shown = split().isCollapsed() ? primary().topViewController()
                                                                : split().viewControllers().back().get();
        auto* preview = dynamic_cast<norvalix::NotebookViewController*>(shown);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->listID(), "list-42");
        EXPECT_EQ(preview->hostMode(), norvalix::HostMode::previewList);
        EXPECT_EQ(preview->viewNoteHandler(), nullptr);
        // In one column the preview lies over the main screen, making two; in two columns the
        // primary stack is unchanged.
        EXPECT_EQ(primary().viewControllers().size(), split().isCollapsed() ? 2u : 1u);
        discardDelegate();
    }
}

TEST_F(MainSplitScreenTest, TheSplitScreenClearsTheTopLevelSlotWhenItGoes) {
    launchShell(Device::phone, phonePortrait);
    EXPECT_EQ(delegate->topLevelViewController(), &split());
    // Only the window's root is taken away, and the delegate is not told directly. From here on
    // container, split and primary can't be used, as they go through that root; pump needs just
    // the window.
    window().setRootViewController(nullptr);
    pump();
    EXPECT_EQ(delegate->topLevelViewController(), nullptr);
}

}  // namespace
}  // namespace apptests
