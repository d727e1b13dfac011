/*
 * Fetches the worked steps of a math expression and shows them in a local web page, which talks
 * back through navigation requests. Each appearance starts a refresh: the finder's reply is
 * stored, the page is loaded, and only when the page sends the stepsReady route are the steps
 * passed to it by script. That script's completion takes the loader away and shows the share
 * button. Other routes lead to notes, verification, images, the keypad and further queries, which
 * mostly answer by running another script. The current expression is the shared state behind
 * nearly all of these, so it must be set before a refresh.
 */
#include "Classes/Solution/SolutionScreen.hpp"

#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NoteDataFinderType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/StepOption.hpp"
#include "Classes/Utils/GraphLinker.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "Classes/Utils/PracticeLinker.hpp"
#include "Classes/Utils/WebViewExtensions.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Format.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/sdk/AnalyticsClient.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/web/PageEngine.hpp"
#include "platform/web/WebRequest.hpp"

#include <cmath>
#include <cstdlib>

namespace norvalix {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps the measure right when the device's time is changed. The cast drops
// fractions: 12.9 ms counts as 12.
long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

platform::Rect fullFrame(const platform::View& parent) { return parent.bounds(); }

// The cover takes the parent's size and follows it through its flexible width and height. An alpha
// of 1 hides what is below, while 0.6 lets it show through.
std::shared_ptr<platform::View> makeCover(platform::NibContext& nib, const platform::View& parent, double alpha) {
    auto cover = nib.make<platform::View>();
    cover->setFrame(fullFrame(parent));
    cover->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth | platform::AutoresizingMask::flexibleHeight);
    cover->setBackgroundColor(platform::Color::white(alpha));
    return cover;
}

// The integer value of a text as the platform reads one ("12px" is 12); 0 for no number.
int integerValue(const std::optional<std::string>& text) {
    if (!text) return 0;
    return static_cast<int>(std::strtol(text->c_str(), nullptr, 10));
}

// The single-precision value of a text as the platform reads one; 0 for no number ("nan"
// reads as NaN, which the ratio rule counts as 2).
float floatValue(const std::optional<std::string>& text) {
    if (!text) return 0.0f;
    char* end = nullptr;
    const float value = std::strtof(text->c_str(), &end);
    // strtof leaves end at the start when it reads no number. Trailing text is accepted, so "1.5x"
    // gives 1.5.
    return end == text->c_str() ? 0.0f : value;
}

}  // namespace

void registerSolutionScreenNibIfNeeded() {
    // The constructor calls this for each screen, so the check keeps the registration to one.
    if (platform::Nib::isRegistered(SolutionScreen::nibName)) return;
    platform::Nib::registerNib(SolutionScreen::nibName, [](platform::NibContext& nib) {
        using Mask = platform::AutoresizingMask;
        auto root = nib.topLevel(nib.make<platform::View>());
        root->setFrame(platform::Rect(0, 0, 375, 667));
        root->setBackgroundColor(platform::Color::white(1));

        // Later subviews lie over earlier ones, so the order below matters: page, keypad area,
        // banner, then the covers. The main loader is added last and lies on top of everything.
        auto webview = platform::WebView::fromNib(nib, platform::WebViewArchive{}, "WKWebView_IBWrapper");
        webview->setFrame(fullFrame(*root));
        webview->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
        root->addSubview(webview);

        // The keypad container's area along the bottom edge; its constraint moves the keypad.
        auto keypadTarget = nib.make<platform::View>();
        keypadTarget->setFrame(platform::Rect(0, root->bounds().size.height, root->bounds().size.width, 0));
        keypadTarget->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleTopMargin);
        root->addSubview(keypadTarget);

        // The banner ad along the bottom edge, hidden and of no height until an ad is shown.
        auto banner = nib.make<platform::View>();
        banner->setFrame(platform::Rect(0, root->bounds().size.height, root->bounds().size.width, 0));
        banner->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleTopMargin);
        banner->setHidden(true);
        root->addSubview(banner);

        // This cover is translucent, so the page stays visible while a verification or a new query
        // runs.
        auto inAppLoader = makeCover(nib, *root, 0.6);
        inAppLoader->setHidden(true);
        root->addSubview(inAppLoader);
        auto screenshotLoader = makeCover(nib, *root, 1);
        screenshotLoader->setHidden(true);
        root->addSubview(screenshotLoader);

        // Unlike the other two covers, this one is not hidden: the screen starts out covered until
        // there are steps to show.
        auto loader = makeCover(nib, *root, 1);
        auto spinner = nib.make<platform::ActivityIndicatorView>();
        spinner->setActivityIndicatorViewStyle(platform::ActivityIndicatorViewStyle::gray);
        // Half the size less 20 centres the 40 by 40 spinner: in 375 by 667 its corner is at
        // 167.5, 313.5. The four flexible margins keep it centred when the size changes.
        spinner->setFrame(platform::Rect(root->bounds().size.width / 2 - 20, root->bounds().size.height / 2 - 20, 40, 40));
        spinner->setAutoresizingMask(Mask::flexibleLeftMargin | Mask::flexibleRightMargin | Mask::flexibleTopMargin |
                                     Mask::flexibleBottomMargin);
        loader->addSubview(spinner);
        root->addSubview(loader);

        nib.outlet("view", root);
        nib.outlet("webview", webview);
        nib.outlet("loaderView", loader);
        nib.outlet("loadProgressSpinner", spinner);
        nib.outlet("inAppLoader", inAppLoader);
        nib.outlet("screenshotLoader", screenshotLoader);
        nib.outlet("keypadTargetView", keypadTarget);
        nib.outlet("bannerView", banner);
        // The constraint is given to the screen while the nib is being loaded, before viewDidLoad
        // passes it to the keypad. An owner of another type gets none.
        if (auto* screen = dynamic_cast<SolutionScreen*>(nib.owner())) {
            screen->setKeypadBottomConstraint(platform::LayoutConstraint::make(
                keypadTarget.get(), platform::LayoutAttribute::bottom, platform::LayoutRelation::equal, 0));
        }
    });
}

SolutionScreen::SolutionScreen(IApplication& application) : platform::ViewController(nibName), application_(application) {
    registerSolutionScreenNibIfNeeded();
    defineOutlet("webview", webview_);
    defineOutlet("loaderView", loaderView_);
    defineOutlet("loadProgressSpinner", loadProgressSpinner_);
    defineOutlet("inAppLoader", inAppLoader_);
    defineOutlet("screenshotLoader", screenshotLoader_);
    defineOutlet("keypadTargetView", keypadTargetView_);
    // The banner is the one outlet that may be missing, so code that uses bannerView_ has to allow
    // for null.
    defineOutlet("bannerView", bannerView_, platform::OutletUse::optional);
    // The name must match the "share" action that showShare gives its bar button, or the tap would
    // not reach share().
    defineAction("share", [this](platform::Responder*) { share(); });
}

SolutionScreen::~SolutionScreen() {
    // The banner and the web view hold this screen as their delegate. Clearing it keeps them from
    // calling a destroyed screen if something else still holds them.
    if (bannerAd_) bannerAd_->setDelegate(nullptr);
    if (webview_) {
        webview_->setNavigationDelegate(nullptr);
        webview_->scrollView().setDelegate(nullptr);
    }
}

void SolutionScreen::setSolutionExpression(std::optional<std::string> expression, bool forceWeb, int origin,
                                           int alwaysShowSteps) {
    // This only stores the request; nothing is fetched until refreshSolution or the next
    // appearance of the screen.
    currentExpression_ = std::move(expression);
    forceWeb_ = forceWeb;
    solutionOrigin_ = origin;
    alwaysShowSteps_ = alwaysShowSteps;
}

platform::NavigationController* SolutionScreen::navigationControllerForDisplay() const {
    // The cast is sound because the setter below accepts nothing but a NavigationController. The
    // reference is weak, so this gives null once the controller is gone.
    return static_cast<platform::NavigationController*>(navigationControllerForDisplay_.get());
}

void SolutionScreen::setNavigationControllerForDisplay(platform::NavigationController* navigation) {
    navigationControllerForDisplay_ = navigation != nullptr ? navigation->weak() : platform::WeakResponder();
}

// ---- Fetching and rendering -----------------------------------------------------------------

void SolutionScreen::refreshSolution() {
    // The same path serves the first appearance, each return to the screen and the mobileRender
    // route.
    showLoader(true);
    setupAds();
    requestSolution();
}

void SolutionScreen::requestSolution() {
    // The share button goes away first, so the user cannot share a page that is about to be
    // replaced. It comes back when the new steps are drawn.
    showShare(false);
    showLoader(true);
    platform::AnalyticsClient::shared()->sendEvent("solution", "search", currentExpression_.value_or(""), std::nullopt);
    const std::string expression = currentExpression_.value_or("");
    // The origin is kept as a plain int; a value outside the enumeration is sent as unknown.
    const auto origin = fromRaw<SolutionOrigin>(solutionOrigin_).value_or(SolutionOrigin::unknown);
    application_.noteDataFinder().findData(
        expression, expression, forceWeb_, origin,
        guarded([](SolutionScreen& screen, const std::string& steps, const std::string& metadata) {
            // An empty reply is replaced by emptyStepsReply, so the page is still loaded and still
            // gets a response to read.
            screen.stepsResponseObject_ = steps.empty() ? std::string(emptyStepsReply) : steps;
            // The topic is kept for addNote, which saves it with the note. Empty metadata clears
            // the topic of an earlier query.
            screen.topic_ = metadata.empty() ? std::nullopt : std::optional<std::string>(metadata);
            // The steps are not drawn yet. They wait in stepsResponseObject_ until the loaded page
            // sends stepsReady and displaySteps picks them up.
            screen.loadStaticHtml();
        }),
        guarded([](SolutionScreen& screen, const std::string& message) {
            // The finder's message serves as a localization key. The alert's only button runs
            // cancelLoading, which leaves the screen, since there is nothing to show on it.
            screen.presentAlert(std::nullopt, LocalizationMacro::Localize(message), platform::AlertActionStyle::cancel,
                                [weakScreen = screen.weak()] {
                                    // The user may answer much later, so the handler looks the
                                    // screen up again through the weak reference.
                                    if (auto* responder = weakScreen.get())
                                        static_cast<SolutionScreen*>(responder)->cancelLoading();
                                },
                                false);
        }));
}

void SolutionScreen::loadStaticHtml() {
    if (!webview_) return;
    // A load still under way is stopped first. If that is reported as a cancelled load,
    // failedLoading raises no alert for it.
    webview_->stopLoading();
    const std::string url = application_.networking().staticLocalURL(pageName);
    // The page reads the bundle's folder beside it (KaTeX and its fonts), and nothing else.
    const auto slash = url.rfind('/');
    // The second argument is the folder the page may read, with its slash: "dir/page.html" gives
    // "dir/". An address without a slash is passed whole.
    webview_->loadFileURL(url, slash == std::string::npos ? url : url.substr(0, slash + 1));
}

void SolutionScreen::displaySteps() {
    // The width and the step option are read now, at the time of drawing, so they reflect a
    // rotation or a changed setting since the request.
    const std::string call = SolutionPageBridge::readStepsResponse(
        currentExpression_.value_or(""), license, application_.userAccountModel().connectedID(),
        stepsResponseObject_.value_or(emptyStepsReply), viewWidth(), renderVersion, stepOptionText());
    // The two flags make this the call that ends the loading and logs the render time.
    runJavascript(call, true, true);
}

void SolutionScreen::runJavascript(const std::string& script) { runJavascript(script, false, false); }

void SolutionScreen::runJavascript(const std::string& script, bool hideLoader, bool logRender) {
    // Without a web view the completion below does not run either, so nothing in it may be relied
    // on in that case.
    if (!webview_) return;
    // The clock starts before the script is handed over, so the logged time covers the page's
    // whole evaluation of it.
    const auto start = Clock::now();
    webview_->evaluateJavaScript(
        script, guarded([hideLoader, logRender, start](SolutionScreen& screen, const std::optional<nlohmann::json>&,
                                                        const std::optional<platform::Error>& error) {
            // An error is recorded, but the steps below still run, so a failing script does not
            // leave the user behind the loader.
            if (error) screen.application_.crashReporter().recordError(*error);
            // Both loaders are cleared here: the opaque one after a full load and the translucent
            // one after newQuery.
            if (hideLoader) {
                screen.showLoader(false);
                screen.showShare(true);
                screen.setHidden(screen.inAppLoader_.get(), true);
            }
            if (logRender) {
                const long long elapsed = millisecondsSince(start);
                auto& networking = screen.application_.networking();
                // The stored reply is parsed again just for its subject, topic and subtopic.
                const auto metadata = networking.parseJsonSteps(screen.stepsResponseObject_.value_or(""));
                const auto field = [&](const std::optional<std::string> StepsMetadataParse::*member) {
                    // A reply that cannot be parsed and a field that is absent both end up as an
                    // empty string in the log.
                    return metadata ? (*metadata).*member : std::nullopt;
                };
                networking.sendDetailedLogExtraFields(
                    LogActivityType::solutions, "SolutionStepsRenderTiming", std::string(),
                    field(&StepsMetadataParse::subject).value_or(""), field(&StepsMetadataParse::topic).value_or(""),
                    field(&StepsMetadataParse::subtopic).value_or(""), screen.currentExpression_, elapsed, false,
                    false);
            }
        }));
}

// ---- The notebook ---------------------------------------------------------------------------

void SolutionScreen::addNote() {
    // The page learns the outcome only through the script in the callback, which lets it show the
    // note as saved or not.
    application_.networking().saveNote(currentExpression_.value_or(""), license, topic_.value_or(""), "Solutions",
                                       guarded([](SolutionScreen& screen, bool success) {
                                           screen.runJavascript(success ? SolutionPageBridge::saveNoteSuccess()
                                                                        : SolutionPageBridge::saveNoteFailure());
                                       }));
}

void SolutionScreen::removeNote() {
    application_.networking().removeNote(currentExpression_.value_or(""),
                                         guarded([](SolutionScreen& screen, bool success) {
                                             // As with saving, success and failure each have their
                                             // own script, and neither touches the loaders.
                                             screen.runJavascript(success ? SolutionPageBridge::removeNoteSuccess()
                                                                          : SolutionPageBridge::removeNoteFailure());
                                         }));
}

void SolutionScreen::openLoginViewReason(const std::string& reason) {
    // The sign-in screen belongs to the split screen, which asks first and then pushes it onto
    // its navigation controller.
    if (!splitViewDelegate_ || !navigationControllerForDisplay()) return;
    splitViewDelegate_->showLoginPrompt(LocalizationMacro::Localize("SOLUTION_SIGN_IN_TO_SAVE"), reason,
                                        LocalizationMacro::Localize("LOGIN_BUTTON"),
                                        LocalizationMacro::Localize("COMMON_CANCEL"));
}

// ---- Verification, other forms, images, links -----------------------------------------------

void SolutionScreen::verifyAnswer(const std::optional<std::string>& answer) {
    // The cover stays up until the reply arrives; both the success and the failure branch take it
    // down.
    setHidden(inAppLoader_.get(), false);
    sendUsage(LogActivityType::verify, "Click", std::string(), currentExpression_);
    const auto start = Clock::now();
    const auto origin = fromRaw<SolutionOrigin>(solutionOrigin_).value_or(SolutionOrigin::unknown);
    application_.networking().verify(
        currentExpression_.value_or(""), answer.value_or(""), origin,
        guarded([start](SolutionScreen& screen, bool success, const std::optional<std::string>& reply) {
            // On success the page shows the verdict, which may be that the answer is wrong. The
            // alert below is for a request that failed.
            if (success) {
                screen.runJavascript(SolutionPageBridge::verificationResult(reply.value_or("")));
                // The time runs from the request to the reply. It does not wait for the page to
                // finish drawing the result.
                screen.sendUsage(LogActivityType::solutions, "VerifyResponseTiming", std::string(),
                                 screen.currentExpression_, millisecondsSince(start));
                screen.setHidden(screen.inAppLoader_.get(), true);
                return;
            }
            screen.setHidden(screen.inAppLoader_.get(), true);
            screen.presentAlert(std::nullopt, LocalizationMacro::Localize("SOLUTION_VERIFICATION_FAILED"),
                                platform::AlertActionStyle::cancel, {}, true);
        }));
}

void SolutionScreen::newQuery(const std::optional<std::string>& query) {
    setHidden(inAppLoader_.get(), false);
    // The option is read before the request and travels with it, so a setting changed meanwhile
    // does not affect this reply.
    const std::string stepOption = stepOptionText();
    const std::string text = query.value_or("");
    const auto origin = fromRaw<SolutionOrigin>(solutionOrigin_).value_or(SolutionOrigin::unknown);
    // The search is forced to the web whatever forceWeb_ says. currentExpression_ is left alone,
    // so notes, links and verification still refer to the original problem.
    application_.noteDataFinder().findData(
        text, text, true, origin,
        guarded([stepOption](SolutionScreen& screen, const std::string& steps, const std::string&) {
            // The steps go into the page already on show, with no reload. The first flag clears
            // the cover once the script has run; the second keeps this out of the render timing.
            screen.runJavascript(SolutionPageBridge::receiveNewSteps(steps, stepOption), true, false);
        }),
        guarded([](SolutionScreen& screen, const std::string&) {
            screen.setHidden(screen.inAppLoader_.get(), true);
            screen.presentAlert(std::nullopt, LocalizationMacro::Localize("SOLUTION_TYPE_CHANGE_FAILED"),
                                platform::AlertActionStyle::cancel, {}, true);
        }));
}

long long SolutionScreen::imagePixelWidth(int width, float pixelRatio) {
    // The ratio is capped at 2, so a width of 120 at ratio 3 asks for 240 pixels. NaN needs its
    // own case because std::min would pass it on to the rounding.
    const float ratio = std::isnan(pixelRatio) ? 2.0f : std::min(pixelRatio, 2.0f);
    // Halves round away from zero: a width of 101 at ratio 1.5 is 151.5 and becomes 152.
    return std::llround(static_cast<float>(width) * ratio);
}

void SolutionScreen::handleImageRequestWithURL(const SolutionRouteMatch& route) {
    const std::string url = route.parameter("url").value_or("");
    const std::string stepID = route.parameter("stepID").value_or("");
    const int width = integerValue(route.parameter("width"));
    const long long pixelWidth = imagePixelWidth(width, floatValue(route.parameter("pixelRatio")));
    // Only success is handled; when a request fails, the page is not told.
    application_.networking().requestImage(url, pixelWidth).onSuccess(
        [self = weak(), stepID, width](const std::string& image) {
            // The page gets the width it asked for, not the pixel width, so a sharper image still
            // takes the same space. The call is built on the completing thread, and only the web
            // view work moves to the main queue.
            std::string call = SolutionPageBridge::injectImage(stepID, width, image);
            platform::DispatchQueue::main().async([self, call = std::move(call)] {
                if (auto* responder = self.get()) {
                    auto& screen = *static_cast<SolutionScreen*>(responder);
                    if (screen.webview_) screen.webview_->evaluateJavaScript(call);
                }
            });
        },
        platform::immediateExecutor());
}

void SolutionScreen::handlePracticeLinkWithURL(const std::string& url) {
    // The pattern is compiled once and kept for later calls.
    static const std::optional<platform::Regex> pattern =
        platform::Regex::compile("(/practice/.*)", platform::RegexOptions::caseInsensitive);
    if (!pattern) return;
    for (const auto& match : pattern->matches(url)) {
        // The group takes everything from "/practice/" to the end, so "host/practice/algebra/1"
        // opens "/practice/algebra/1". The case of the letters does not matter.
        PracticeLinker::openPractice(application_, match[1], currentExpression_.value_or(""), *this);
    }
}

// ---- Loaders and navigation -----------------------------------------------------------------

void SolutionScreen::setHidden(platform::View* view, bool hidden) {
    // Accepting null lets callers pass an outlet that is not connected, such as the optional
    // banner.
    if (view) view->setHidden(hidden);
}

void SolutionScreen::showLoader(bool show) {
    setHidden(loaderView_.get(), !show);
    // Showing always restarts the spinner, so a caller that wants a still cover has to stop it
    // afterwards. Hiding leaves it running under the hidden cover.
    if (show && loadProgressSpinner_) loadProgressSpinner_->startAnimating();
}

void SolutionScreen::showShare(bool show) {
    // The flag is what isShareShown reports, so it also tells that a drawing script has completed
    // since the last request.
    shareShown_ = show;
    if (show) {
        auto image = bundleImage(shareImageName, platform::Bundle::main());
        // If the bundle has no share image, the system's action icon takes its place; the action
        // behind it is the same.
        auto item = image ? std::make_shared<platform::BarButtonItem>(std::move(image), platform::BarButtonItemStyle::plain,
                                                                      this, "share")
                          : std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::action, this, "share");
        item->setAccessibilityLabel(LocalizationMacro::Localize("BTN_SHARE_DESC"));
        item->setTintColor(platform::Color::white(1));
        navigationItem().setRightBarButtonItem(std::move(item));
    } else {
        navigationItem().setRightBarButtonItem(nullptr);
    }
}

void SolutionScreen::cancelLoading() {
    showShare(false);
    showLoader(true);
    // This must follow showLoader, which starts the spinner. With hidesWhenStopped set, a plain
    // white cover remains while the screen is popped.
    if (loadProgressSpinner_) loadProgressSpinner_->stopAnimating();
    hideAdView();
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void SolutionScreen::loadingTimedOut() {
    // The cover stays up with its spinner stopped, and the query goes into the error's details so
    // that the report shows what was being solved.
    showLoader(true);
    if (loadProgressSpinner_) loadProgressSpinner_->stopAnimating();
    application_.crashReporter().recordError(platform::Error(
        renderErrorDomain, renderTimeoutCode, {{"REQUESTED_QUERY", currentExpression_.value_or("")}}));
}

void SolutionScreen::showViewController(std::shared_ptr<platform::ViewController> controller,
                                        platform::Responder* sender) {
    auto* navigation = navigationController();
    if (!navigation) {
        platform::ViewController::showViewController(std::move(controller), sender);
        return;
    }
    // A solution opened from a solution takes the place of the top screen: a stack of list and
    // first solution becomes list and second, so going back leads to the list. Other screens are
    // pushed on top.
    if (std::dynamic_pointer_cast<SolutionScreen>(controller)) {
        replaceTopViewController(*navigation, std::move(controller), true);
    } else {
        navigation->pushViewController(std::move(controller), true);
    }
}

void SolutionScreen::presentAlert(const std::optional<std::string>& title, const std::string& message,
                                  platform::AlertActionStyle style, std::function<void()> handler, bool animated) {
    auto alert = platform::AlertController::make(title, message, platform::AlertControllerStyle::alert);
    platform::AlertAction::Handler actionHandler;
    // The wrapper drops the action argument that handlers here do not need. An empty handler is
    // left empty, since calling an empty std::function would throw.
    if (handler) actionHandler = [handler = std::move(handler)](platform::AlertAction&) { handler(); };
    alert->addAction(platform::AlertAction::make(LocalizationMacro::Localize("COMMON_OK"), style, std::move(actionHandler)));
    presentViewController(alert, animated);
}

void SolutionScreen::sendUsage(LogActivityType type, const std::string& info1, const std::optional<std::string>& info2,
                               const std::optional<std::string>& initialQuery, long long milliseconds) {
    application_.networking().sendDetailedLog(type, info1, info2, initialQuery, milliseconds, false, false);
}

// The page is given whole points: a width of 375.5 is passed as 375.
int SolutionScreen::viewWidth() { return static_cast<int>(std::trunc(view()->bounds().size.width)); }

std::string SolutionScreen::stepOptionText() {
    return StepOptionString::convertStepOption(application_.persistence().steps());
}

void SolutionScreen::refreshBig() {
    // The keypad is made in viewDidLoad, so it may not exist yet when this is called.
    if (keypadViewController_) keypadViewController_->refreshWithBig(application_.big());
}

void SolutionScreen::refreshWidth() { runJavascript(SolutionPageBridge::setWidth(viewWidth())); }

void SolutionScreen::orientationDidChange() {
    const int orientation = static_cast<int>(platform::Application::shared().statusBarOrientation());
    // A device can turn without the status bar following. Comparing with the last orientation
    // avoids laying out the header and the page again for nothing.
    if (orientation == currentOrientation_) return;
    currentOrientation_ = orientation;
    setupNavigationControllerHeader(*this);
    refreshWidth();
    if (keypadViewController_) keypadViewController_->refreshWithBig(application_.big());
}

// ---- The answer keypad ----------------------------------------------------------------------

void SolutionScreen::keypadPressed(const std::string& text, std::int32_t moveback, bool fromPad) {
    // The answer being typed lives in the page, not in the screen. Each key is passed on as a
    // script, and the text comes back only as the q parameter of the verify route.
    runJavascript(SolutionPageBridge::addToInput(text, moveback, fromPad));
}
void SolutionScreen::addPrime() { runJavascript(SolutionPageBridge::addPrimeToInput()); }
void SolutionScreen::backspace() { runJavascript(SolutionPageBridge::revert()); }
void SolutionScreen::moveLeft() { runJavascript(SolutionPageBridge::moveLeft()); }
void SolutionScreen::moveRight() { runJavascript(SolutionPageBridge::moveRight()); }
void SolutionScreen::keypadPressedGo() { runJavascript(SolutionPageBridge::appVerify()); }
void SolutionScreen::keypadWillOpen() {
    // The banner's space goes to the page while the keypad is open.
    hideAdView();
    runJavascript(SolutionPageBridge::onKeypadOpened(true));
}
void SolutionScreen::keypadWillClose() {
    // displayAdView checks the configuration itself, so closing the keypad brings no banner back
    // for a user without ads.
    displayAdView();
    runJavascript(SolutionPageBridge::onKeypadOpened(false));
}

// ---- Routes ---------------------------------------------------------------------------------

void SolutionScreen::decidePolicyFor(platform::WebView&, const platform::NavigationAction& navigationAction,
                                     std::function<void(platform::NavigationActionPolicy)> decisionHandler) {
    // An address that matches a route is a message from the page and not a place to go; all others
    // load as usual.
    const auto route = SolutionPageBridge::matchRoute(navigationAction.request.url);
    if (!route) {
        decisionHandler(platform::NavigationActionPolicy::allow);
        return;
    }
    // The decision is given before the route is handled, because handling may itself load the page
    // again, as mobileRender does. Each path calls the handler exactly once.
    decisionHandler(platform::NavigationActionPolicy::cancel);
    handleRoute(*route);
}

void SolutionScreen::handleRoute(const SolutionRouteMatch& route) {
    switch (route.route) {
        case SolutionRoute::signIn:
            openLoginViewReason(signInReason);
            sendUsage(LogActivityType::solutions, "SaveClickedNotSignedIn", std::string(), std::string());
            break;
        case SolutionRoute::saveNote:
            sendUsage(LogActivityType::solutions, "SaveClickedSignedIn", std::string(), std::string());
            addNote();
            break;
        case SolutionRoute::removeNote: removeNote(); break;
        // The page sends this once it can take the steps, which is what completes a load begun in
        // loadStaticHtml.
        case SolutionRoute::stepsReady: displaySteps(); break;
        case SolutionRoute::mobileRender:
            // The new query becomes the current expression, so later notes, links and
            // verifications refer to it. It has to be set before refreshSolution, which reads it.
            setSolutionExpression(route.parameter("query"), true, static_cast<int>(SolutionOrigin::dym), 0);
            refreshSolution();
            break;
        case SolutionRoute::verify: verifyAnswer(route.parameter("q")); break;
        case SolutionRoute::log: {
            const auto action = route.parameter("action");
            // Only the exact text "Verify" is logged under verify; another action, or none, goes
            // under solutions.
            sendUsage(action == std::optional<std::string>("Verify") ? LogActivityType::verify : LogActivityType::solutions,
                      route.parameter("info1").value_or(""), route.parameter("info2"), currentExpression_);
            break;
        }
        case SolutionRoute::leaveFeedback:
            sendFeedback();
            break;
        case SolutionRoute::openKeypad:
            sendUsage(LogActivityType::pad, "OpenInput", std::string(), std::string());
            if (keypadViewController_) keypadViewController_->openKeypad();
            break;
        case SolutionRoute::newQuery: newQuery(route.parameter("q")); break;
        case SolutionRoute::graphingCalculator:
            GraphLinker::openGraph(application_, route.parameter("functions").value_or(""), *this);
            break;
        case SolutionRoute::clear: sendUsage(LogActivityType::pad, "Clear", std::string(), std::string()); break;
        case SolutionRoute::requestImage: handleImageRequestWithURL(route); break;
        // Practice links need the whole address, because the path is cut out of it by a pattern
        // and not read from a parameter.
        case SolutionRoute::practice: handlePracticeLinkWithURL(route.url); break;
    }
}

void SolutionScreen::didFail(platform::WebView&, const platform::Error& error) { failedLoading(error); }

void SolutionScreen::didFailProvisionalNavigation(platform::WebView&, const platform::Error& error) {
    failedLoading(error);
}

// Failures before and after the page begins to arrive both end here, so they are treated alike.
void SolutionScreen::failedLoading(const platform::Error& error) {
    // A route of the page's that the screen does not have is no page that failed: the page stays
    // as it is, and neither the user nor the crash reports hear of it.
    const auto failingURL = error.userInfo.find("NSErrorFailingURLStringKey");
    // The type is checked before get, which would throw on a value that is not a string.
    if (failingURL != error.userInfo.end() && failingURL->is_string() &&
        SolutionPageBridge::isBridgeURL(failingURL->get<std::string>())) {
        return;
    }
    // The loader is taken down before the check for cancellation, so a cancelled load uncovers the
    // page too, but without a report or an alert.
    showLoader(false);
    if (error.code == platform::web::urlErrorCancelled) return;
    application_.crashReporter().recordError(error);
    platform::consolePrint("Failed loading with error: " + error.description());
    auto alert = platform::AlertController::make(LocalizationMacro::Localize("COMMON_ERROR"), error.localizedDescription(),
                                                 platform::AlertControllerStyle::alert);
    alert->addAction(platform::AlertAction::make(LocalizationMacro::Localize("COMMON_OK"),
                                                 platform::AlertActionStyle::defaultStyle));
    presentViewController(alert, true);
}

// ---- View life cycle ------------------------------------------------------------------------

void SolutionScreen::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    if (webview_) {
        // The delegate must be set before any load, as the page's routes arrive through
        // decidePolicyFor.
        webview_->setNavigationDelegate(this);
        webview_->scrollView().setDelegate(this);
        removeGestures(*webview_);
        webview_->scrollView().setDirectionalLockEnabled(false);
    }
    // This is the starting value that orientationDidChange compares with, so the first
    // notification without a real turn is ignored.
    currentOrientation_ = static_cast<int>(platform::Application::shared().statusBarOrientation());
    // The name is read before setHeader runs. If there is no title it stays empty, and
    // viewDidAppear then sends no screen view.
    screenName_ = title().value_or("");
    setupNavigationControllerHeader(*this);
    setHeader(*this, LocalizationMacro::Localize("SOLUTION_TITLE"));
    if (loadProgressSpinner_) loadProgressSpinner_->setHidesWhenStopped(true);
    // The height starts at 0, and setBannerHeight changes it when an ad is shown or hidden.
    adBannerHeight_ = platform::LayoutConstraint::make(bannerView_.get(), platform::LayoutAttribute::height,
                                                       platform::LayoutRelation::equal, 0);
    // The keypad for typing an answer: verify mode, not the primary screen.
    keypadViewController_ = std::make_shared<CompleteKeypadViewController>(
        keypadBottomConstraint_, false, application_, false, false, false, nullptr, 0.0, 20.0, true);
    // This relies on the nib being loaded: the target view and the bottom constraint come from
    // there, so it cannot move to the constructor.
    CompleteKeypadViewController::embed(keypadViewController_, *this, keypadTargetView_.get(), this, this);
}

void SolutionScreen::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    // viewDidAppear fetches again on each appearance, so the old steps are covered and the share
    // button removed before the screen comes into view.
    showLoader(true);
    showShare(false);
    // The setting may have changed while the screen was not listening, so the keypad is brought up
    // to date before the observer is added.
    refreshBig();
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.emplace_back(center, center.addObserver(
        isBigUpdatedNotification, guarded([](SolutionScreen& screen, const platform::Notification&) { screen.refreshBig(); })));
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, true);
}

void SolutionScreen::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observer is added on each appearance and dropped in viewWillDisappear, so a screen that
    // comes and goes does not react twice to one turn.
    observers_.emplace_back(center, center.addObserver(
        platform::Application::deviceOrientationDidChangeNotification,
        guarded([](SolutionScreen& screen, const platform::Notification&) { screen.orientationDidChange(); })));
    if (!screenName_.empty()) platform::AnalyticsClient::shared()->sendScreenView(screenName_);
    // Coming back from a screen pushed on top also lands here, so the solution is then requested
    // and drawn anew.
    refreshSolution();
    const auto traits = traitCollection();
    platform::consolePrint("SPLIT Horizontal size class: " + std::to_string(static_cast<long>(traits.horizontalSizeClass)) +
                           ", vertical: " + std::to_string(static_cast<long>(traits.verticalSizeClass)));
    const auto frame = view()->frame();
    platform::consolePrint("SPLIT Frame: {{" + std::to_string(frame.origin.x) + ", " + std::to_string(frame.origin.y) +
                           "}, {" + std::to_string(frame.size.width) + ", " + std::to_string(frame.size.height) + "}}");
}

void SolutionScreen::viewWillDisappear(bool animated) {
    // Clearing the list ends both subscriptions, the one from viewWillAppear and the one from
    // viewDidAppear.
    observers_.clear();
    platform::ViewController::viewWillDisappear(animated);
}

void SolutionScreen::didReceiveMemoryWarning() {
    platform::ViewController::didReceiveMemoryWarning();
    application_.crashReporter().logFormat("%s line %d $ Received memory warning!",
                                           {platform::FormatArgument(std::string(__func__)),
                                            platform::FormatArgument(static_cast<long long>(__LINE__))});
}

// ---- The navigation controller's replacement of its top screen --------------------------------

void replaceTopViewController(platform::NavigationController& navigation,
                              std::shared_ptr<platform::ViewController> controller, bool animated) {
    // This is a copy of the stack, so the navigation controller sees a single change when it is
    // set below, instead of a pop followed by a push.
    auto controllers = navigation.viewControllers();
    // An empty stack has no top to replace; the new controller is then not shown.
    if (controllers.empty()) return;
    controllers.back() = std::move(controller);
    navigation.setViewControllers(std::move(controllers), animated);
}

}  // namespace norvalix
