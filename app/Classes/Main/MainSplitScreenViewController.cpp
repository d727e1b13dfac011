/*
 * Builds the primary column around the main screen and shows solutions in the secondary column,
 * with an interstitial ad in between when one is ready. showSolutionWith either calls
 * displaySolution at once or parks its arguments in the `AfterAd` fields, presents the ad and
 * returns; interstitialDidDismissScreen then replays them and loads the next ad. Layout changes
 * flow down from setBig and orientationChanged to the tabs that follow the large layout. The
 * collapse and separation callbacks move a solution between the primary stack and the secondary
 * column when the number of columns changes.
 */
#include "Classes/Main/MainSplitScreenViewController.hpp"

#include "Classes/AdsInformation.hpp"
#include "Classes/AppDelegate.hpp"
#include "Classes/Main/BlankSolutionViewController.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Main/MainScreenTabs.hpp"
#include "Classes/NorvalixConstants.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/UI/LoginView.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/View.hpp"

#include <algorithm>

namespace norvalix {

namespace {

std::string displayModeNumber(platform::SplitViewControllerDisplayMode mode) {
    return std::to_string(static_cast<int>(mode));
}

}  // namespace

MainSplitScreenViewController::MainSplitScreenViewController(AppDelegate& application) : application_(application) {}

MainSplitScreenViewController::~MainSplitScreenViewController() {
    // An ad may still be held elsewhere, for instance while it is on screen, and would then call a
    // destroyed delegate. The list therefore covers earlier ads as well as the current one, and
    // lock() skips those already gone.
    for (auto& made : interstitialsMade_) {
        if (auto ad = made.lock()) ad->setDelegate(nullptr);
    }
    // Cleared only if it still points here, so that a newer split screen's registration survives.
    if (application_.topLevelViewController() == this) application_.setTopLevelViewController(nullptr);
}

platform::NavigationController* MainSplitScreenViewController::primaryNavigationController() const {
    // The primary column is the first child. Null when there are no children or the first is not a
    // navigation controller; callers must check.
    if (viewControllers().empty()) return nullptr;
    return dynamic_cast<platform::NavigationController*>(viewControllers().front().get());
}

MainScreen* MainSplitScreenViewController::mainScreen() const {
    platform::NavigationController* navigation = primaryNavigationController();
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    // Looks at the bottom of the stack, not the top, so the main screen is found even when other
    // screens are pushed over it.
    return dynamic_cast<MainScreen*>(navigation->viewControllers().front().get());
}

void MainSplitScreenViewController::viewDidLoad() {
    setDelegate(this);
    application_.setTopLevelViewController(this);
    platform::consolePrint("Horizontal trait: " +
                           std::to_string(static_cast<int>(traitCollection().horizontalSizeClass)));
    setPreferredDisplayMode(platform::SplitViewControllerDisplayMode::allVisible);

    // The tabs exist as soon as `make` returns, so the layout flag and the delegate below reach
    // them before the screen is shown.
    auto main = MainScreen::make(application_);
    const platform::Rect frame = view()->frame();
    // Large only on a tablet taller than wide: 768 by 1024 gives true, 1024 by 768 gives false,
    // and so does an exact square.
    main->setBig(traitCollection().userInterfaceIdiom == platform::UserInterfaceIdiom::pad &&
                 frame.size.width < frame.size.height);
    platform::NavigationController* navigation = primaryNavigationController();
    // Without a navigation controller the new main screen is released on return, and no ad is
    // loaded.
    if (!navigation) {
        platform::consolePrint("whoooooo no");
        return;
    }
    main->setSplitScreenDelegate(this);
    // mainScreen() searches only the first place of the stack, so the main screen has to be the
    // first one pushed.
    navigation->pushViewController(main, false);
    loadInterstitial();
}

void MainSplitScreenViewController::viewDidAppear(bool) {
    // Assigning replaces an earlier observation, so repeated appearances do not add up. The weak
    // handle keeps the notification centre from holding the screen.
    orientationObserver_ = platform::ScopedObserver(
        platform::NotificationCenter::defaultCenter(),
        platform::NotificationCenter::defaultCenter().addObserver(
            platform::Application::deviceOrientationDidChangeNotification,
            [handle = weak()](const platform::Notification&) {
                if (auto* split = static_cast<MainSplitScreenViewController*>(handle.get())) split->orientationChanged();
            }));
}

void MainSplitScreenViewController::viewWillDisappear(bool) {
    // Every observation of this screen ends here; the orientation is its only one.
    orientationObserver_.reset();
}

std::optional<platform::TraitCollection> MainSplitScreenViewController::overrideTraitCollectionForChildViewController(
    const platform::ViewController* child) const {
    // An upright tablet gets a compact width forced on the split screen from outside. Its children
    // would inherit that, so they are given regular sizes here and keep their tablet layout inside
    // the single column.
    if (platform::Application::shared().userInterfaceIdiom() == platform::UserInterfaceIdiom::pad &&
        platform::isPortrait(platform::Application::shared().statusBarOrientation())) {
        platform::TraitCollection regular;
        regular.horizontalSizeClass = platform::UserInterfaceSizeClass::regular;
        regular.verticalSizeClass = platform::UserInterfaceSizeClass::regular;
        return regular;
    }
    return platform::SplitViewController::overrideTraitCollectionForChildViewController(child);
}

void MainSplitScreenViewController::setBig(bool big) {
    MainScreen* main = mainScreen();
    if (!main) return;
    // The flag is set on the tabs first, so that they already have the new value when
    // orientationOrBigChanged is called on them.
    main->setBig(big);
    forwardOrientationOrBigChanged();
}

void MainSplitScreenViewController::orientationChanged() {
    const platform::InterfaceOrientation orientation = platform::Application::shared().statusBarOrientation();
    // Recorded before the check below, so it is up to date even when the tabs are not told.
    lastStatusBarOrientation_ = orientation;
    platform::NavigationController* navigation = primaryNavigationController();
    MainScreen* main = mainScreen();
    // The tabs are told only while the main screen is on top of the primary stack; a rotation
    // under a pushed screen is not passed on.
    if (!navigation || !main || navigation->topViewController() != main) return;
    forwardOrientationOrBigChanged();
}

void MainSplitScreenViewController::forwardOrientationOrBigChanged() {
    MainScreen* main = mainScreen();
    if (!main) return;
    for (const auto& tab : main->viewControllers()) {
        if (auto* sensitive = dynamic_cast<MainScreenBigSensitiveViewController*>(tab.get())) {
            sensitive->orientationOrBigChanged();
        }
    }
}

// --- Collapse and separation

bool MainSplitScreenViewController::splitViewControllerCollapseSecondary(platform::SplitViewController&,
                                                                         platform::ViewController& secondary,
                                                                         platform::ViewController& primary) {
    // True means the secondary has been dealt with and is dropped. That holds for whatever is not
    // a SolutionScreen itself.
    if (dynamic_cast<SolutionScreen*>(&secondary) == nullptr) return true;  // the placeholder goes
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(&primary)) {
        // The solution joins the primary stack, where the navigation bar carries the way back, so
        // the bar must be visible.
        navigation->setNavigationBarHidden(false, false);
    }
    return false;  // pushed onto the primary stack, as by default
}

std::shared_ptr<platform::ViewController> MainSplitScreenViewController::splitViewControllerSeparateSecondary(
    platform::SplitViewController&, platform::ViewController& primary) {
    auto* navigation = dynamic_cast<platform::NavigationController*>(&primary);
    if (!navigation) return nullptr;
    // Null asks for the default separation, which moves the top screen to the secondary column;
    // with a solution on top that is the wanted result.
    if (dynamic_cast<SolutionScreen*>(navigation->topViewController()) != nullptr) return nullptr;
    const auto stack = navigation->viewControllers();
    if (stack.empty()) return makeBlankSolution();
    // A solution lower in the stack is pulled out. From [main, solution, login] the solution goes
    // to the secondary column and the primary keeps [main, login]. With several solutions the
    // lowest one is returned, and none of them stays in the primary stack.
    std::shared_ptr<platform::ViewController> firstSolution;
    std::vector<std::shared_ptr<platform::ViewController>> others;
    for (const auto& controller : stack) {
        if (dynamic_cast<SolutionScreen*>(controller.get()) != nullptr) {
            if (!firstSolution) firstSolution = controller;
        } else {
            others.push_back(controller);
        }
    }
    // The stack is left untouched when it holds no solution; the placeholder fills the secondary
    // column.
    if (!firstSolution) return makeBlankSolution();
    // The solution must leave the primary stack before it is returned, since a view controller can
    // have only one parent.
    navigation->setViewControllers(std::move(others), true);
    return firstSolution;
}

void MainSplitScreenViewController::splitViewControllerWillChangeDisplayMode(
    platform::SplitViewController&, platform::SplitViewControllerDisplayMode mode) {
    platform::consolePrint("SPLIT new display mode: " + displayModeNumber(mode));
}

std::shared_ptr<platform::ViewController> MainSplitScreenViewController::makeBlankSolution() {
    if (platform::Storyboard* board = storyboard()) {
        // Falls through to a plain instance when there is no storyboard or it yields nothing, so
        // the result is not null.
        if (auto blank = board->instantiateViewController(blankSolutionIdentifier)) return blank;
    }
    return std::make_shared<BlankSolutionViewController>();
}

// --- Solutions and the interstitial

bool MainSplitScreenViewController::adsOn() const {
    return application_.displayConfiguration().shouldDisplayAds();
}

void MainSplitScreenViewController::showSolutionWith(const std::string& expression, int origin, bool forceWeb,
                                                     bool alwaysShowSteps) {
    // The ad comes first only if it is loaded, ads are still on and snapshot mode is off. Whether
    // ads are on is asked again here because it can change after the ad was loaded.
    if (interstitial_ && interstitial_->isReady() && adsOn() && !NorvalixConstants().snapshotMode()) {
        expressionAfterAd_ = expression;
        forceWebAfterAd_ = forceWeb;
        alwaysShowStepsAfterAd_ = alwaysShowSteps;
        // A number that matches no SolutionOrigin is stored as `unknown`. On the direct path below
        // the raw number is passed on unchanged.
        solutionOriginAfterAd_ = fromRaw<SolutionOrigin>(origin).value_or(SolutionOrigin::unknown);
        interstitial_->present(this);
        return;
    }
    // No ad is ready, so one is requested for a later solution; this one is shown without waiting
    // for it.
    if (adsOn()) loadInterstitial();
    displaySolution(expression, origin, forceWeb, alwaysShowSteps);
}

void MainSplitScreenViewController::displaySolution(const std::string& expression, int origin, bool forceWeb,
                                                    bool alwaysShowSteps) {
    auto screen = std::make_shared<SolutionScreen>(application_);
    // The screen gets its expression, navigation controller and delegate before it is shown. The
    // steps flag is passed as a number, 1 or 0.
    screen->setSolutionExpression(expression, forceWeb, origin, alwaysShowSteps ? 1 : 0);
    screen->setNavigationControllerForDisplay(primaryNavigationController());
    screen->setSplitViewDelegate(this);
    platform::consolePrint("SPLIT - Current display mode: " + displayModeNumber(displayMode()) +
                           ", is collapsed: " + (isCollapsed() ? "true" : "false") +
                           ", number of controllers: " + std::to_string(viewControllers().size()));
    showDetailViewController(std::move(screen), this);
}

void MainSplitScreenViewController::loadInterstitial() {
    // With ads off the current interstitial is kept, but showSolutionWith does not present it.
    if (!adsOn()) return;
    application_.crashReporter().logFormat("Loading interstitial ad.", {});
    interstitial_ = platform::MobileAds::shared()->makeInterstitial(AdsInformation::interstitialAdUnit());
    // When none could be made the member is now null, and showSolutionWith goes straight to the
    // solution.
    if (!interstitial_) return;
    // Entries of destroyed ads are removed at each load, so the list does not grow with the number
    // of ads shown.
    std::erase_if(interstitialsMade_, [](const auto& made) { return made.expired(); });
    interstitialsMade_.push_back(interstitial_);
    // Set before loading starts, so that no result of the load is missed.
    interstitial_->setDelegate(this);
    interstitial_->load(platform::AdRequest{AdsInformation::testDevices()});
}

void MainSplitScreenViewController::interstitialDidReceiveAd(platform::InterstitialAd&) {
    platform::consolePrint("Recieved ad");
}

void MainSplitScreenViewController::interstitialDidFailToReceiveAd(platform::InterstitialAd&,
                                                                   const platform::Error& error) {
    // A failure is only logged. There is no retry here; the next showSolutionWith that finds no
    // ready ad loads another.
    platform::consolePrint("Error receiving ad: " + error.description());
}

void MainSplitScreenViewController::interstitialDidDismissScreen(platform::InterstitialAd&) {
    // The stored expression marks a waiting solution; without it there is nothing to replay.
    if (!expressionAfterAd_) return;
    // Copied out, so that displaySolution does not work on references to fields that are reset
    // below.
    const std::string expression = *expressionAfterAd_;
    const int origin = static_cast<int>(solutionOriginAfterAd_);
    const bool forceWeb = forceWebAfterAd_;
    const bool alwaysShowSteps = alwaysShowStepsAfterAd_;
    displaySolution(expression, origin, forceWeb, alwaysShowSteps);
    // Emptying the expression ends the wait, so a second dismissal would not show the same
    // solution again.
    expressionAfterAd_.reset();
    forceWebAfterAd_ = false;
    alwaysShowStepsAfterAd_ = false;
    solutionOriginAfterAd_ = SolutionOrigin::unknown;
    // An interstitial can be presented once, so a fresh one is loaded for the next solution.
    loadInterstitial();
}

// --- The sign-in prompt and shared lists

void MainSplitScreenViewController::showLoginPrompt(const std::string& message, const std::string& reason,
                                                    const std::string& loginText, const std::string& cancelText) {
    auto alert = platform::AlertController::make(message, std::string(), platform::AlertControllerStyle::alert);
    alert->addAction(platform::AlertAction::make(
        loginText, platform::AlertActionStyle::defaultStyle, [handle = weak(), reason](platform::AlertAction&) {
            // The alert can outlast this screen, so the handle is checked at the tap. The reason
            // is captured by value because the caller's string may be gone by then.
            auto* split = static_cast<MainSplitScreenViewController*>(handle.get());
            if (!split) return;
            if (platform::NavigationController* navigation = split->primaryNavigationController()) {
                navigation->pushViewController(std::make_shared<LoginView>(split->application_, reason), true);
            }
        }));
    // There is no handler: cancelling just closes the alert.
    alert->addAction(platform::AlertAction::make(cancelText, platform::AlertActionStyle::cancel));
    presentViewController(std::move(alert), true);
}

void MainSplitScreenViewController::openNotebookWithID(const std::string& listID) {
    // Takes the same route as displaySolution, so the preview appears where a solution would.
    showDetailViewController(makeNotebookListPreview(application_, listID), this);
}

}  // namespace norvalix
