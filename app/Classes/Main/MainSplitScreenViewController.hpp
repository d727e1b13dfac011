#pragma once
// The app's split screen: the main screen with its tabs in the primary column (inside the
// storyboard's navigation controller), and a solution screen or the blank placeholder
// ("BlankSolution") in the detail column. Collapsed (one column), a solution is pushed onto the
// primary stack; separated again, the solution goes back to the detail. It is what every other
// screen reaches through MainSplitViewControllerDetailDelegate: a solution shown, the sign-in
// prompt, the preview of a shared notebook list, and whether an interstitial ad is on screen.
// While ads are on it places a full-screen interstitial before a solution whenever one is loaded
// and ready; the request waits ("parked") until the ad is closed.
//
// Thread: main queue only. Ownership: made by the storyboard "Main" with its two columns; the
// main container owns it. It owns its current interstitial and is the delegate of every
// interstitial it made (it clears them when it goes). It is the application object's top-level
// controller from its view load until it goes.
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/Model/SolutionOrigin.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/sdk/MobileAds.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SplitViewController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class AppDelegate;
class MainScreen;

class MainSplitScreenViewController final : public platform::SplitViewController,
                                            public platform::SplitViewControllerDelegate,
                                            public platform::InterstitialAdDelegate,
                                            public MainSplitViewControllerDetailDelegate {
public:
    static constexpr const char* blankSolutionIdentifier = "BlankSolution";

    // Made by the storyboard "Main", which gives it its columns.
    explicit MainSplitScreenViewController(AppDelegate& application);
    ~MainSplitScreenViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::optional<platform::TraitCollection> overrideTraitCollectionForChildViewController(
        const platform::ViewController* child) const override;

    // The main container's large-layout decision, handed on to the main screen and its tabs.
    void setBig(bool big);
    // The device turned: the main screen's tabs are told when the main screen is on top.
    void orientationChanged();

    // The primary column's navigation controller, or null when the storyboard gave another.
    platform::NavigationController* primaryNavigationController() const;
    // The main screen at the root of the primary column; null when it is not installed.
    MainScreen* mainScreen() const;

    // ---- MainSplitViewControllerDetailDelegate
    void showSolutionWith(const std::string& expression, int origin, bool forceWeb, bool alwaysShowSteps) override;
    void showLoginPrompt(const std::string& message, const std::string& reason, const std::string& loginText,
                         const std::string& cancelText) override;
    void showFailedUserAction() override {}
    void openNotebookWithID(const std::string& listID) override;
    // True from the moment an interstitial is put on screen for a request until it is closed.
    bool wasDisplayingInterstitial() const override { return expressionAfterAd_.has_value(); }

    // The parked request and the ad, as they stand.
    const std::optional<std::string>& expressionAfterAd() const { return expressionAfterAd_; }
    bool forceWebAfterAd() const { return forceWebAfterAd_; }
    bool alwaysShowStepsAfterAd() const { return alwaysShowStepsAfterAd_; }
    SolutionOrigin solutionOriginAfterAd() const { return solutionOriginAfterAd_; }
    platform::InterstitialAd* interstitial() const { return interstitial_.get(); }
    platform::InterfaceOrientation lastStatusBarOrientation() const { return lastStatusBarOrientation_; }

    // ---- platform::SplitViewControllerDelegate
    bool splitViewControllerCollapseSecondary(platform::SplitViewController& split, platform::ViewController& secondary,
                                              platform::ViewController& primary) override;
    std::shared_ptr<platform::ViewController> splitViewControllerSeparateSecondary(
        platform::SplitViewController& split, platform::ViewController& primary) override;
    void splitViewControllerWillChangeDisplayMode(platform::SplitViewController& split,
                                                  platform::SplitViewControllerDisplayMode mode) override;

    // ---- platform::InterstitialAdDelegate
    void interstitialDidReceiveAd(platform::InterstitialAd& ad) override;
    void interstitialDidFailToReceiveAd(platform::InterstitialAd& ad, const platform::Error& error) override;
    void interstitialDidDismissScreen(platform::InterstitialAd& ad) override;

private:
    void displaySolution(const std::string& expression, int origin, bool forceWeb, bool alwaysShowSteps);
    // Only while ads are on.
    void loadInterstitial();
    bool adsOn() const;
    std::shared_ptr<platform::ViewController> makeBlankSolution();
    void forwardOrientationOrBigChanged();

    AppDelegate& application_;
    std::optional<std::string> expressionAfterAd_;
    bool forceWebAfterAd_ = false;
    bool alwaysShowStepsAfterAd_ = false;
    SolutionOrigin solutionOriginAfterAd_ = SolutionOrigin::unknown;
    std::shared_ptr<platform::InterstitialAd> interstitial_;
    // Every interstitial made here that may still report (one on screen outlives its replacement).
    std::vector<std::weak_ptr<platform::InterstitialAd>> interstitialsMade_;
    platform::InterfaceOrientation lastStatusBarOrientation_ = platform::InterfaceOrientation::unknown;
    platform::ScopedObserver orientationObserver_;
};

}  // namespace norvalix
