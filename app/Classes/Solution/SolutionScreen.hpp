#pragma once
// The step-by-step solution of one problem. The split screen makes one for every problem the
// user asks to solve, sets its expression and shows it. On every appearance the screen asks the
// steps finder for the service's steps reply (offline from the notebook's cache where it can),
// loads the local page "Render" into its web view and, once the page reports "stepsReady",
// hands it the reply. The page calls back by navigating to the routes of SolutionPageBridge,
// which the screen cancels and serves: saving and removing the note (the sign-in prompt when
// nobody is signed in), verifying an answer typed on the keypad container, the steps of another
// form of the problem, step images, the companion apps' graph and practice links, usage logs
// and the feedback mail.
//
// Thread: main queue only; every callback it receives (web view, service client, steps finder)
// arrives there. The one exception is the step-image task's continuation, which only builds its
// call and posts the evaluation to the main queue.
// Ownership: the container that shows it owns it (make it with std::make_shared); the screen
// owns its views through its nib's outlets and its keypad container as a child. It keeps the
// application object, which outlives it; every callback holds the screen weakly.
//
//   auto screen = std::make_shared<SolutionScreen>(application);
//   screen->setSolutionExpression("2x+3=7", false, static_cast<int>(SolutionOrigin::example), 1);
//   screen->setNavigationControllerForDisplay(navigation);
//   navigation->pushViewController(screen, true);   // viewDidAppear fetches and renders
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/Keypad/CompleteKeypadViewController.hpp"
#include "Classes/Keypad/KeypadView.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Solution/SolutionPageBridge.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/WKWebView_IBWrapper.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/sdk/MobileAds.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/ShareAndMail.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/web/WebView.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class SolutionScreen : public platform::ViewController,
                       public platform::WebViewNavigationDelegate,
                       public platform::ScrollViewDelegate,
                       public KeypadViewDelegate,
                       public CompleteKeypadViewControllerDelegate,
                       public platform::BannerAdDelegate,
                       public platform::MailComposeViewControllerDelegate {
public:
    static constexpr const char* nibName = "SolutionScreen";
    static constexpr const char* pageName = "Render";
    static constexpr const char* license = "Unlimited";
    // The page's second number of "readStepsResponse", passed unchanged.
    static constexpr int renderVersion = 11;
    static constexpr const char* renderErrorDomain = "NorvalixSolutionRender";
    static constexpr long renderTimeoutCode = -10;
    static constexpr const char* isBigUpdatedNotification = "isBigUpdatedNotification";
    // What an empty steps reply becomes: a quoted JSON string.
    static constexpr const char* emptyStepsReply = "\"{}\"";
    static constexpr const char* signInReason = "Save";

    explicit SolutionScreen(IApplication& application);
    ~SolutionScreen() override;

    // Sets the expression, forceWeb, the origin (a raw SolutionOrigin) and alwaysShowSteps, in
    // that order, and nothing else.
    void setSolutionExpression(std::optional<std::string> expression, bool forceWeb, int origin, int alwaysShowSteps);

    const std::optional<std::string>& currentExpression() const { return currentExpression_; }
    bool forceWeb() const { return forceWeb_; }
    int solutionOrigin() const { return solutionOrigin_; }
    int alwaysShowSteps() const { return alwaysShowSteps_; }
    const std::optional<std::string>& stepsResponseObject() const { return stepsResponseObject_; }
    const std::optional<std::string>& topic() const { return topic_; }
    const std::string& screenName() const { return screenName_; }
    int currentOrientation() const { return currentOrientation_; }

    // Where the sign-in screen goes (held weakly).
    platform::NavigationController* navigationControllerForDisplay() const;
    void setNavigationControllerForDisplay(platform::NavigationController* navigation);
    // The split screen, which shows the sign-in prompt (not owned; may be null).
    void setSplitViewDelegate(MainSplitViewControllerDetailDelegate* delegate) { splitViewDelegate_ = delegate; }

    // --- Outlets (the nib's)
    WKWebView_IBWrapper* webview() const { return webview_.get(); }
    platform::View* loaderView() const { return loaderView_.get(); }
    platform::ActivityIndicatorView* loadProgressSpinner() const { return loadProgressSpinner_.get(); }
    platform::View* inAppLoader() const { return inAppLoader_.get(); }
    platform::View* screenshotLoader() const { return screenshotLoader_.get(); }
    platform::View* keypadTargetView() const { return keypadTargetView_.get(); }
    const std::shared_ptr<platform::LayoutConstraint>& keypadBottomConstraint() const { return keypadBottomConstraint_; }
    void setKeypadBottomConstraint(std::shared_ptr<platform::LayoutConstraint> constraint) {
        keypadBottomConstraint_ = std::move(constraint);
    }
    // The share button of the navigation item is there only while the steps are rendered.
    bool isShareShown() const { return shareShown_; }

    // --- Operations
    void refreshSolution();
    void requestSolution();
    void loadStaticHtml();
    void displaySteps();
    void addNote();
    void removeNote();
    void verifyAnswer(const std::optional<std::string>& answer);
    void newQuery(const std::optional<std::string>& query);
    void handleImageRequestWithURL(const SolutionRouteMatch& route);
    void handlePracticeLinkWithURL(const std::string& url);
    void openLoginViewReason(const std::string& reason);
    void showLoader(bool show);
    void cancelLoading();
    void runJavascript(const std::string& script);
    void runJavascript(const std::string& script, bool hideLoader, bool logRender);
    void refreshBig();
    void refreshWidth();
    void orientationDidChange();
    void loadingTimedOut();
    void showViewController(std::shared_ptr<platform::ViewController> controller, platform::Responder* sender) override;
    // Nothing: the page cannot be zoomed.
    platform::View* viewForZoomingInScrollView(platform::ScrollView&) { return nullptr; }
    // The share button (its action belongs to sharing).
    void showShare(bool show);

    // The pixel width a step image is asked for: width x min(ratio, 2), halves away from zero;
    // a ratio that is no number counts as 2.
    static long long imagePixelWidth(int width, float pixelRatio);

    CompleteKeypadViewController* keypadViewController() const { return keypadViewController_.get(); }

    // --- KeypadViewDelegate and CompleteKeypadViewControllerDelegate: the answer keypad
    void keypadPressed(const std::string& text, std::int32_t moveback, bool fromPad) override;
    void addPrime() override;
    void backspace() override;
    void moveLeft() override;
    void moveRight() override;
    void keypadPressedGo() override;
    void keypadWillOpen() override;
    void keypadWillClose() override;
    void keypadDidOpen() override {}
    void keypadDidClose() override {}
    void keypadHeightUpdatedWithNewHeight(double) override {}

    // --- View life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // --- platform::WebViewNavigationDelegate
    void decidePolicyFor(platform::WebView& webView, const platform::NavigationAction& navigationAction,
                         std::function<void(platform::NavigationActionPolicy)> decisionHandler) override;
    void didFail(platform::WebView& webView, const platform::Error& error) override;
    void didFailProvisionalNavigation(platform::WebView& webView, const platform::Error& error) override;

    // --- Sharing, the feedback mail and the banner ad
    // The banner's height while it is shown.
    static constexpr double adBannerShownHeight = 50.0;
    static constexpr const char* shareImageName = "share_white.png";
    static constexpr const char* feedbackSubjectKey = "FEEDBACK_SUBJECT";
    // What the user is told when no picture of the page can be made.
    static constexpr const char* pictureFailedKey = "SOLUTION_PICTURE_FAILED";
    // Shares a picture of the whole page (a link to the web solver on systems without page
    // snapshots) through the share sheet; says so when no picture can be made.
    void share();
    // The web solver's page of the problem: the site (the build's setting, WebSolverLinks) +
    // "/solver/step-by-step/" + the service client's encoding of the expression, as one path
    // segment (the "/" and "?" it leaves escaped too) + "?or=ios".
    std::string getLinkToSolution();
    // The feedback mail, with a picture of the whole page where the system can make one (when
    // it cannot, the user is told, and the mail goes without it).
    virtual void sendFeedback();
    // Prepares and loads the banner while ads are on; hides it otherwise.
    virtual void setupAds();
    virtual void hideAdView();
    // Shows the banner, only while ads are on.
    virtual void displayAdView();
    platform::View* bannerView() const { return bannerView_.get(); }
    platform::BannerAd* bannerAd() const { return bannerAd_.get(); }
    const std::shared_ptr<platform::LayoutConstraint>& adBannerHeight() const { return adBannerHeight_; }
    // Whether the system's web views take page snapshots, which the page's picture needs; without
    // them sharing sends the link and the feedback mail goes without a picture. Every web view
    // of this platform takes them; tests may say otherwise (nothing: back to the platform's).
    static bool pageSnapshotsAvailable();
    static void setPageSnapshotsAvailableForTesting(std::optional<bool> available);
    // How long a page picture waits after each scroll (tests make it 0).
    void setScreenshotSettleDelay(std::chrono::microseconds delay) { screenshotSettleDelay_ = delay; }

    // --- platform::BannerAdDelegate
    void adViewDidReceiveAd(platform::BannerAd&) override {}
    void adViewDidFailToReceiveAd(platform::BannerAd& banner, const platform::Error& error) override;
    // --- platform::MailComposeViewControllerDelegate
    void mailComposeControllerDidFinish(platform::MailComposeViewController& controller,
                                        platform::MailComposeResult result, std::optional<platform::Error> error) override;

private:
    // The route's work; true when it was one of the page's routes (the navigation is cancelled).
    void handleRoute(const SolutionRouteMatch& route);
    void failedLoading(const platform::Error& error);
    void presentAlert(const std::optional<std::string>& title, const std::string& message,
                      platform::AlertActionStyle style, std::function<void()> handler, bool animated);
    void sendUsage(LogActivityType type, const std::string& info1, const std::optional<std::string>& info2,
                   const std::optional<std::string>& initialQuery, long long milliseconds = 0);
    void setHidden(platform::View* view, bool hidden);
    void setBannerHeight(double height);
    // The share sheet with `items`, pointed at the share button on a pad.
    void presentShareSheet(std::vector<platform::ActivityItem> items);
    void composeFeedback(const std::optional<platform::Image>& attachment);
    // Shows the picture loader and takes a picture of the whole page; then, on the main queue and
    // while the screen exists, records a failure, hides the loader and hands `done` the picture
    // (nothing after a failure). One picture is made at a time: a call while one is being made
    // is ignored. `done` runs only while the screen exists.
    void takePagePicture(std::function<void(const std::optional<platform::Image>&)> done);
    int viewWidth();
    std::string stepOptionText();
    // Runs `work` with the screen when it still exists.
    template <class F>
    auto guarded(F work) {
        return [self = weak(), work = std::move(work)](auto&&... arguments) mutable {
            if (auto* responder = self.get()) work(*static_cast<SolutionScreen*>(responder), arguments...);
        };
    }

    IApplication& application_;
    std::optional<std::string> currentExpression_;
    bool forceWeb_ = false;
    int solutionOrigin_ = 0;
    int alwaysShowSteps_ = 0;
    std::optional<std::string> stepsResponseObject_;
    std::optional<std::string> topic_;
    platform::WeakResponder navigationControllerForDisplay_;
    MainSplitViewControllerDetailDelegate* splitViewDelegate_ = nullptr;
    int currentOrientation_ = 0;
    std::string screenName_;
    bool shareShown_ = false;

    std::shared_ptr<WKWebView_IBWrapper> webview_;
    std::shared_ptr<platform::View> loaderView_;
    std::shared_ptr<platform::ActivityIndicatorView> loadProgressSpinner_;
    std::shared_ptr<platform::View> inAppLoader_;
    std::shared_ptr<platform::View> screenshotLoader_;
    std::shared_ptr<platform::View> keypadTargetView_;
    std::shared_ptr<platform::LayoutConstraint> keypadBottomConstraint_;
    std::shared_ptr<CompleteKeypadViewController> keypadViewController_;
    std::shared_ptr<platform::View> bannerView_;
    std::shared_ptr<platform::BannerAd> bannerAd_;
    std::shared_ptr<platform::LayoutConstraint> adBannerHeight_;
    std::chrono::microseconds screenshotSettleDelay_{200000};
    // Whether a page picture is being made. Main thread.
    bool pictureInProgress_ = false;

    std::vector<platform::ScopedObserver> observers_;
};

// Puts `controller` in place of the navigation controller's top one (which must exist).
void replaceTopViewController(platform::NavigationController& navigation,
                              std::shared_ptr<platform::ViewController> controller, bool animated);

// Registers the nib "SolutionScreen" unless one of that name is registered already.
void registerSolutionScreenNibIfNeeded();

}  // namespace norvalix
