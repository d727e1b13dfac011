/*
 * Runs a calculator-style home screen: a web page holds the input box, native views below it show
 * tabs, a subject row and an examples list, and a keypad and a suggestion list lie over them.
 * Native code reaches the page by running script calls in it, and the page answers by navigating
 * to special URLs, which are caught before they load and turned into actions. Sizes live in the
 * constants of three layout constraints: code changes a constant, then layoutContent recomputes
 * the frames from them. The views and constraints must be in place before viewDidLoad, which
 * builds the keypad last.
 */
#include "Classes/Input/HomeScreen.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExampleListing.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Input/ExamplesCell.hpp"
#include "Classes/Input/SubjectTexts.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/Language.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "Classes/Utils/ViewExtensions.hpp"
#include "Classes/Utils/WebViewExtensions.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/sdk/AnalyticsClient.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/web/PageGeometry.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>

namespace norvalix {

namespace {

using namespace std::chrono_literals;

// Used for the first layout, as the smallest height of the loading cover, and as the page height
// when there is no height constraint.
constexpr double kInitialPageHeight = 60;
constexpr double kTabStripHeight = 44;
constexpr double kSubjectRowHeight = 40;
constexpr double kExamplesHeaderHeight = 32;
// Handed to the keypad when it is made and added again in layoutContent, so the keypad and the
// area reserved for it agree on the size.
constexpr double kKeypadToggleThickness = 20;

const platform::Color kArrowTint = platform::Color::rgba(0x6f / 255.0, 0x6f / 255.0, 0x6f / 255.0, 1);
constexpr double kArrowSide = 32;

// The height in whole points that the page's text asks for: the decimal number the text starts
// with ("12px" is 12; "1e+308" is that number, not 1), truncated; nothing when that is no height
// of a page on a screen, or 0 (the page always has its input box).
std::optional<long> pageHeight(const std::optional<std::string>& text) {
    // A route without the parameter is treated like an unreadable number, so the caller has a
    // single case to handle.
    if (!text) return std::nullopt;
    double value = 0;
    // from_chars ignores the locale and skips no leading blanks, so " 12" fails. A number too
    // large for a double, such as "1e999", comes back as an error and is dropped as well.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end == text->data()) return std::nullopt;
    // Truncation comes before the zero test, so "0.7" becomes 0 and is refused, while "120.8"
    // gives 120.
    const double points = std::trunc(value);
    // The range has to be checked while the value is still a double: converting one that does not
    // fit in a long is undefined behaviour.
    if (!platform::web::isPageLength(points) || points == 0) return std::nullopt;
    return static_cast<long>(points);
}

// Gives six decimals, so 60 prints as "60.000000". snprintf cuts a longer number to the buffer and
// still ends it with a null, which is enough for the console lines it serves.
std::string formatDouble(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

}  // namespace

// ---- The nib --------------------------------------------------------------------------------

void registerHomeScreenNibIfNeeded() {
    // Each HomeScreen constructor comes through here, so every registration after the first must
    // do nothing.
    if (platform::Nib::isRegistered(HomeScreen::nibName)) return;
    // The builder captures nothing, so it is tied to no particular screen; it finds the one it is
    // building for through nib.owner().
    platform::Nib::registerNib(HomeScreen::nibName, [](platform::NibContext& nib) {
        using Mask = platform::AutoresizingMask;
        // A design size only. The autoresizing masks adapt the views to the real size, and
        // layoutContent then replaces most of these frames.
        constexpr double width = 375, height = 667;
        auto root = nib.topLevel(nib.make<platform::View>());
        root->setFrame({0, 0, width, height});
        root->setBackgroundColor(platform::Color::white(1));

        auto main = nib.make<platform::View>();
        main->setFrame(root->bounds());
        main->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
        root->addSubview(main);

        auto webview = nib.make<platform::LegacyWebView>();
        webview->setFrame({0, 0, width, kInitialPageHeight});
        webview->setAutoresizingMask(Mask::flexibleWidth);
        main->addSubview(webview);

        auto tabs = nib.make<platform::ScrollView>();
        tabs->setFrame({0, kInitialPageHeight, width, kTabStripHeight});
        tabs->setAutoresizingMask(Mask::flexibleWidth);
        tabs->setShowsHorizontalScrollIndicator(false);
        main->addSubview(tabs);

        // The control that opens the subject list: the subject's title and an arrow.
        auto subjectButton = nib.make<platform::Button>();
        // The fixed heights stack up: the page ends at 60 and the strip at 104, which is where
        // this row starts.
        subjectButton->setFrame({0, kInitialPageHeight + kTabStripHeight, width, kSubjectRowHeight});
        subjectButton->setAutoresizingMask(Mask::flexibleWidth);
        subjectButton->setBackgroundColor(platform::Color::white(0.96));
        subjectButton->setIsAccessibilityElement(true);
        subjectButton->setAccessibilityIdentifier("SelectSubject");
        // The action is looked up by this string, so it has to match the name given to
        // defineAction in the constructor.
        nib.action(*subjectButton, platform::ControlEvents::touchUpInside, "openSubSubjectList:");
        main->addSubview(subjectButton);
        auto subjectLabel = nib.make<platform::Label>();
        // The 24 is a 16 point leading margin plus an 8 point trailing one. At width 375 the label
        // is 319 wide and ends at 335, exactly where the arrow begins.
        subjectLabel->setFrame({16, 0, width - 24 - kArrowSide, kSubjectRowHeight});
        subjectLabel->setAutoresizingMask(Mask::flexibleWidth);
        subjectLabel->setFont(platform::Font::systemFont(15));
        subjectButton->addSubview(subjectLabel);
        auto arrow = nib.make<platform::ImageView>();
        // Centred vertically: (40 - 32) / 2 leaves 4 points above and below the arrow.
        arrow->setFrame({width - 8 - kArrowSide, (kSubjectRowHeight - kArrowSide) / 2, kArrowSide, kArrowSide});
        arrow->setAutoresizingMask(Mask::flexibleLeftMargin);
        arrow->setContentMode(platform::ContentMode::scaleAspectFit);
        subjectButton->addSubview(arrow);

        auto header = nib.make<platform::View>();
        header->setFrame({0, kInitialPageHeight + kTabStripHeight + kSubjectRowHeight, width, kExamplesHeaderHeight});
        header->setAutoresizingMask(Mask::flexibleWidth);
        main->addSubview(header);
        auto toggle = nib.make<platform::Button>();
        toggle->setFrame({16, 0, width - 32, kExamplesHeaderHeight});
        toggle->setAutoresizingMask(Mask::flexibleWidth);
        toggle->setFont(platform::Font::boldSystemFont(15));
        toggle->setContentHorizontalAlignment(platform::ControlContentHorizontalAlignment::leading);
        header->addSubview(toggle);

        // 60 + 44 + 40 + 32 gives 176, so the table starts out 491 points high in the 667 point
        // design.
        const double tableTop = kInitialPageHeight + kTabStripHeight + kSubjectRowHeight + kExamplesHeaderHeight;
        auto table = nib.make<platform::TableView>();
        table->setFrame({0, tableTop, width, height - tableTop});
        table->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
        main->addSubview(table);

        // The suggestions cover the strip and the list while the keypad is open.
        auto suggestions = nib.make<platform::View>();
        // Starts with no height and hidden; tryEnableSuggest shows it once the keypad is open and
        // there is room.
        suggestions->setFrame({0, kInitialPageHeight, width, 0});
        suggestions->setAutoresizingMask(Mask::flexibleWidth);
        suggestions->setBackgroundColor(platform::Color::white(1));
        suggestions->setHidden(true);
        main->addSubview(suggestions);

        auto keypadTarget = nib.make<platform::View>();
        // An empty strip on the bottom edge. It gets a real height from layoutContent only after
        // viewDidLoad has made the keypad controller.
        keypadTarget->setFrame({0, height, width, 0});
        keypadTarget->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleTopMargin);
        main->addSubview(keypadTarget);

        // Added last so that it lies on top of the page; webViewDidFinishLoad hides it.
        auto loader = nib.make<platform::View>();
        loader->setFrame(webview->frame());
        loader->setAutoresizingMask(Mask::flexibleWidth);
        loader->setBackgroundColor(platform::Color::white(1));
        main->addSubview(loader);

        // These names pair with the defineOutlet calls in the constructor, so rename them in both
        // places.
        nib.outlet("view", root);
        nib.outlet("mainView", main);
        nib.outlet("webview", webview);
        nib.outlet("firstLevelTabsScroll", tabs);
        nib.outlet("openSubSubjectsButton", subjectButton);
        nib.outlet("openSubSubjectsLabel", subjectLabel);
        nib.outlet("arrowImageView", arrow);
        nib.outlet("examplesHeaderContainer", header);
        nib.outlet("examplesToggle", toggle);
        nib.outlet("examplesTableView", table);
        nib.outlet("suggestionContainer", suggestions);
        nib.outlet("keypadTargetView", keypadTarget);
        nib.outlet("inAppLoader", loader);
        // The constraints go to the owner directly because they have no outlets. An owner of
        // another type gets the views without them.
        if (auto* screen = dynamic_cast<HomeScreen*>(nib.owner())) {
            using platform::LayoutAttribute;
            using platform::LayoutRelation;
            // The constants start at 60 for the page height and 0 for the keypad's bottom offset
            // and the suggestion height. From here on they, not the frames, are the source for
            // layoutContent.
            screen->setNibConstraints(
                platform::LayoutConstraint::make(webview.get(), LayoutAttribute::height, LayoutRelation::equal,
                                                 kInitialPageHeight),
                platform::LayoutConstraint::make(keypadTarget.get(), LayoutAttribute::bottom, LayoutRelation::equal, 0),
                platform::LayoutConstraint::make(suggestions.get(), LayoutAttribute::height, LayoutRelation::equal, 0));
        }
    });
}

// ---- Making ---------------------------------------------------------------------------------

HomeScreen::HomeScreen(AppDelegate& application) : HomeScreen(application, application.examplesLibrary()) {}

// The body registers the nib and defines its outlets and actions, all of which must be done before
// the view is loaded. Both the application and the examples library are used without being owned,
// so they have to outlive the screen.
HomeScreen::HomeScreen(IApplication& application, const ExamplesLibrary* examplesLibrary)
    : platform::ViewController(nibName), application_(application), examplesLibrary_(examplesLibrary) {
    registerHomeScreenNibIfNeeded();
    registerExamplesCellNibsIfNeeded();
    defineOutlet("mainView", mainView_);
    defineOutlet("webview", webview_);
    defineOutlet("firstLevelTabsScroll", firstLevelTabsScroll_);
    // Marked optional, so a nib may leave the subject row out; layoutContent then skips the row
    // and moves the views below it up.
    defineOutlet("openSubSubjectsButton", openSubSubjectsButton_, platform::OutletUse::optional);
    defineOutlet("openSubSubjectsLabel", openSubSubjectsLabel_);
    defineOutlet("arrowImageView", arrowImageView_);
    defineOutlet("examplesHeaderContainer", examplesHeaderContainer_);
    defineOutlet("examplesToggle", examplesToggle_);
    defineOutlet("examplesTableView", examplesTableView_);
    defineOutlet("suggestionContainer", suggestionContainer_);
    defineOutlet("keypadTargetView", keypadTargetView_);
    defineOutlet("inAppLoader", inAppLoader_);
    defineAction("openSubSubjectList:", [this](platform::Responder*) { openSubSubjectList(); });
    // The button's tag carries the index for clickedGo. Senders that are not views are ignored,
    // and so are negative tags, since -1 cast to size_t would become a huge index.
    defineAction("clickedGo:", [this](platform::Responder* sender) {
        if (auto* button = dynamic_cast<platform::View*>(sender); button && button->tag() >= 0)
            clickedGo(static_cast<std::size_t>(button->tag()));
    });
}

// The views and child controllers are shared objects that can outlive this screen, and they hold
// it as a delegate, so the link is cut here. The null checks cover a screen whose view was never
// loaded.
HomeScreen::~HomeScreen() {
    if (webview_) webview_->setDelegate(nullptr);
    if (examplesTableView_) {
        examplesTableView_->setDataSource(nullptr);
        examplesTableView_->setDelegate(nullptr);
    }
    for (auto& tab : firstLevelTabsArray_) tab->setDelegate(nullptr);
    if (suggestionController_) suggestionController_->setDelegate(nullptr);
    if (keypadViewController_) {
        keypadViewController_->setDelegate(nullptr);
        keypadViewController_->setKeypadDelegate(nullptr);
    }
}

// Called by the nib builder. The keypad bottom constraint must arrive before viewDidLoad, which
// passes it on to the keypad controller.
void HomeScreen::setNibConstraints(std::shared_ptr<platform::LayoutConstraint> webViewHeightConstraint,
                                   std::shared_ptr<platform::LayoutConstraint> keypadBottomConstraint,
                                   std::shared_ptr<platform::LayoutConstraint> suggestionHeightConstraint) {
    webViewHeightConstraint_ = std::move(webViewHeightConstraint);
    keypadBottomConstraint_ = std::move(keypadBottomConstraint);
    suggestionHeightConstraint_ = std::move(suggestionHeightConstraint);
}

// ---- Helpers --------------------------------------------------------------------------------

std::string HomeScreen::evaluate(const std::string& call) {
    // An empty result stands both for "no page" and for a page that returned nothing;
    // getCurrentExpression treats the two alike.
    if (!webview_) return std::string();
    return webview_->stringByEvaluatingJavaScriptFromString(call);
}

// Unlike evaluate, this neither waits for the script nor returns its result, so use it only where
// nothing that follows depends on the answer.
void HomeScreen::send(const std::string& call) {
    if (webview_) webview_->evaluateJavaScriptWithoutWaiting(call);
}

void HomeScreen::sendUsage(LogActivityType type, const std::string& info1, const std::string& info2,
                           const std::string& initialQuery) {
    application_.networking().sendDetailedLog(type, info1, info2, initialQuery, 0, false, false);
}

// Only the exact identifier "en" counts as English; a regional form such as "en-GB" would count as
// non-English and switch suggestions off in tryEnableSuggest.
bool HomeScreen::isNonEnglish() const { return languageIdentifier() != "en"; }

std::string HomeScreen::languageIdentifier() const { return Language::getCurrentLanguageIdentifier(); }

// Without a navigation controller there is no bar to change, so the call does nothing.
void HomeScreen::setNavigationBarHidden(bool hidden, bool animated) {
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(hidden, animated);
}

void HomeScreen::setTabBarHidden(bool hidden) {
    if (auto* tabs = tabBarController()) tabs->tabBar().setHidden(hidden);
}

// ---- Main screen ----------------------------------------------------------------------------

void HomeScreen::becameActive() {
    // The keypad is brought in line with isBig_ again here, and coming back to the app counts as
    // entering the main screen.
    if (keypadViewController_) keypadViewController_->refreshWithBig(isBig_);
    logMainScreen();
}

// Reads isBig_ instead of taking it as an argument, so the field must hold its new value before
// this is called. viewDidAppear runs it too, so it has to be harmless when nothing has changed.
void HomeScreen::orientationOrBigChanged() {
    if (examplesTableView_) examplesTableView_->reloadData();
    if (keypadViewController_) keypadViewController_->refreshWithBig(isBig_);
    decideSuggestVisible();
}

void HomeScreen::logMainScreen() {
    // One visit produces two records, a usage entry and a camera event. It is logged on becoming
    // active and on return from a solution, not at every appearance.
    sendUsage(LogActivityType::solutions, "Enter", std::string(), std::string());
    application_.networking().logCameraEvent(std::string(), "MobileMainActivity", "iOS", 0, false);
}

// ---- The page -------------------------------------------------------------------------------

void HomeScreen::setupInput() {
    if (!webview_) return;
    const std::string url = application_.networking().staticLocalURL(pageName);
    // The page reports its own height and the view is resized to fit, so the web view itself
    // should not scroll or bounce.
    webview_->scrollView().setScrollEnabled(false);
    webview_->scrollView().setBounces(false);
    removeGestures(*webview_);
    // The delegate is set before the load starts, so that the first routes sent by the page, such
    // as its ready message, are caught.
    webview_->setDelegate(this);
    // The page reads the bundle's folder beside it (KaTeX and its fonts), and nothing else.
    webview_->loadRequest(platform::WebRequest(url));
}

void HomeScreen::loadCachedInput() {
    // The stored call is moved out and cleared before it runs, so a second ready message cannot
    // replay it.
    if (cachedInput_) {
        const std::string call = *cachedInput_;
        cachedInput_.reset();
        evaluate(call);
    }
    // Set only after the stored call has run, so the flag never claims readiness while that input
    // is still waiting.
    webViewReady_ = true;
}

void HomeScreen::setHeightOfWebviewFromURL(const InputRouteMatch& route) {
    // A height that no input page on a screen has (none, no number, 0, -5000, 9.2e18) is not the
    // page's: the input box keeps its height.
    const auto asked = pageHeight(route.parameter("h"));
    if (!asked) return;
    const long height = *asked;
    // The constant must change before the two calls below, because both layoutContent and
    // availableHeight read the page height from it. With "h" of "120.8" the page becomes 120 high
    // and the strip moves to y 120.
    if (webViewHeightConstraint_) webViewHeightConstraint_->setConstant(static_cast<double>(height));
    // Kept apart from the constraint so that goToSolutionScreenWithExpression can put the page's
    // last requested height back.
    webViewHeight_ = static_cast<double>(height);
    layoutContent();
    // A taller page leaves less room for suggestions, so whether they still fit is decided again.
    tryEnableSuggest(keypadViewController_ && keypadViewController_->isKeypadOpen());
    platform::consolePrint("New height: " + std::to_string(height));
}

// Tells both the suggestion list and the page about isBig_, so the two do not end up in different
// sizes.
void HomeScreen::refreshInputViewSize() {
    setSuggestionListBig(isBig_);
    const std::string call = InputPageBridge::setBig(isBig_);
    evaluate(call);
    platform::consolePrint("Set big: " + call);
}

// Returning false stops the navigation, so a message from the page does not replace the page. URLs
// that match no route, including the page's own, load as usual.
bool HomeScreen::shouldStartLoadWithRequest(platform::LegacyWebView&, const platform::WebRequest& request,
                                            platform::LegacyWebViewNavigationType) {
    const auto route = InputPageBridge::matchRoute(request.url);
    if (!route) return true;
    handleRoute(*route);
    return false;
}

void HomeScreen::handleRoute(const InputRouteMatch& route) {
    switch (route.route) {
        case InputRoute::openKeypad:
            sendUsage(LogActivityType::pad, "OpenInput", std::string(), std::string());
            if (keypadViewController_) keypadViewController_->openKeypad();
            break;
        // Clears only the suggestions and runs no script in the page, unlike clear(), which
        // empties the input box too.
        case InputRoute::clear:
            sendUsage(LogActivityType::pad, "Clear", std::string(), std::string());
            clearSuggestionList();
            break;
        case InputRoute::suggest: {
            // A route without a query is passed on as an empty query rather than dropped, so the
            // list is still told about it.
            const std::string query = route.parameter("query").value_or("");
            platform::consolePrint("Suggest query: " + query);
            suggestInList(query);
            break;
        }
        case InputRoute::height: setHeightOfWebviewFromURL(route); break;
        case InputRoute::ready: loadCachedInput(); break;
    }
}

void HomeScreen::webViewDidFinishLoad(platform::LegacyWebView& webView) {
    if (inAppLoader_) inAppLoader_->setHidden(true);
    // The user agent is stored only when this screen was built with the shared delegate itself. A
    // screen made with some other IApplication leaves it alone, and a null delegate fails the same
    // comparison.
    if (auto* delegate = AppDelegate::sharedDelegate(); delegate == &application_) {
        delegate->setUserAgent(webView.request().valueForHTTPHeaderField("User-Agent"));
    }
    if (keypadViewController_) keypadViewController_->refreshWithBig(isBig_);
}

void HomeScreen::didFailLoadWithError(platform::LegacyWebView&, const platform::Error& error) {
    platform::consolePrint(error.description());
}

// ---- Input ----------------------------------------------------------------------------------

void HomeScreen::keypadPressed(const std::string& text, std::int32_t moveback, bool fromPad) {
    // Shared by the keypad and by suggestionClickedWithQuery; fromPad tells the page which of the
    // two the text came from.
    evaluate(InputPageBridge::addToInput(text, moveback, fromPad));
}
void HomeScreen::backspace() { evaluate(InputPageBridge::revert()); }
void HomeScreen::moveLeft() { evaluate(InputPageBridge::moveLeft()); }
void HomeScreen::moveRight() { evaluate(InputPageBridge::moveRight()); }
void HomeScreen::addPrime() { evaluate(InputPageBridge::addPrimeToInput()); }
void HomeScreen::keypadPressedGo() { getCurrentExpression(); }

// The suggestions belong to the old text, so they go together with it.
void HomeScreen::clear() {
    evaluate(InputPageBridge::clearTextfield());
    clearSuggestionList();
}

void HomeScreen::getCurrentExpression() {
    // The script call must be the waiting kind, since the next step needs its result.
    const std::string expression = evaluate(InputPageBridge::getExpression());
    if (expression.empty()) {
        auto alert = platform::AlertController::make(std::nullopt, LocalizationMacro::Localize("PLEASE_ENTER_PROBLEM"),
                                                     platform::AlertControllerStyle::alert);
        alert->addAction(platform::AlertAction::make(LocalizationMacro::Localize("COMMON_OK"),
                                                     platform::AlertActionStyle::cancel));
        presentViewController(alert, true);
        return;
    }
    // Typed input is marked with its own origin and asks for forceWeb, without insisting on the
    // steps.
    goToSolutionScreenWithExpression(expression, static_cast<int>(SolutionOrigin::input), true, false);
}

void HomeScreen::goToSolutionScreenWithExpression(const std::string& expression, int origin, bool forceWeb,
                                                  bool alwaysShowSteps) {
    // The keypad is closed first, then the expression is written into the page, and only then is
    // the solution shown, so the home screen is already in its final state when it gets covered.
    if (keypadViewController_) keypadViewController_->closeKeypad();
    setCurrentExpression(expression, false);
    // Without a split view delegate no solution appears, but the expression has still been placed
    // in the input box.
    if (mainSplitViewDelegate_) mainSplitViewDelegate_->showSolutionWith(expression, origin, forceWeb, alwaysShowSteps);
    // viewIfLoaded avoids loading the view merely to lay it out.
    if (auto* root = viewIfLoaded()) root->layoutIfNeeded();
    // Goes back to the height last asked for by the page, in case the constant was changed on the
    // way.
    if (webViewHeightConstraint_) webViewHeightConstraint_->setConstant(webViewHeight_);
}

// Clears first, so the old suggestions do not stay beside the new expression. The keypad flag is
// overwritten on each call, so passing false also cancels an earlier request to open the keypad.
void HomeScreen::setCurrentExpression(const std::string& expression, bool showKeypadOnLoad) {
    clear();
    send(InputPageBridge::replaceInput(expression));
    openKeypadOnLoad_ = showKeypadOnLoad;
}

void HomeScreen::openOCRScreen() {
    if (keypadViewController_) keypadViewController_->closeKeypad();
    openCameraScreen();
}

// ---- Around the keypad ----------------------------------------------------------------------

void HomeScreen::keypadWillOpen() {
    // Makes room for the keypad by hiding the header and both bars; keypadWillClose undoes each of
    // these steps, so a change here needs its counterpart there.
    if (examplesHeaderContainer_) examplesHeaderContainer_->setHidden(true);
    setTabBarHidden(true);
    setNavigationBarHidden(true, true);
    closeExamples();
    evaluate(InputPageBridge::setFocus());
}

void HomeScreen::keypadWillClose() {
    setNavigationBarHidden(false, true);
    setTabBarHidden(false);
    if (auto* tabs = tabBarController()) tabs->view()->setClipsToBounds(true);
    openExamples();
    if (examplesHeaderContainer_) examplesHeaderContainer_->setHidden(false);
}

void HomeScreen::keypadDidOpen() {
    // The order matters: the surrounding views settle first, since hiding the bars may have
    // changed this screen's bounds. layoutContent then places the views from those bounds, and
    // tryEnableSuggest measures the resulting frames.
    if (auto* tabs = tabBarController()) {
        tabs->view()->setNeedsLayout();
        tabs->view()->layoutIfNeeded();
    }
    layoutContent();
    tryEnableSuggest(true);
    evaluate(InputPageBridge::makeInputBoxLarge(true));
}

void HomeScreen::keypadDidClose() {
    if (auto* tabs = tabBarController()) {
        tabs->view()->setNeedsLayout();
        tabs->view()->layoutIfNeeded();
    }
    layoutContent();
    // States outright that the keypad is closed instead of asking the controller, so the
    // suggestions are switched off whatever it reports at this moment.
    tryEnableSuggest(false);
    evaluate(InputPageBridge::makeInputBoxLarge(false));
}

// The reported number is not used; layoutContent reads the height from the keypad's own
// constraint.
void HomeScreen::keypadHeightUpdatedWithNewHeight(double) { refreshInputViewSize(); }

// ---- Suggestions ----------------------------------------------------------------------------

double HomeScreen::availableHeight() {
    // The room between the page and the keypad, less a 15 point gap. With a main view of 667, a
    // keypad area of 260 and a page of 60 it is 667 - 260 - 15 - 60 = 332. The keypad height comes
    // from its frame, so layoutContent must have run first. Missing views count as 0, and the
    // result can be negative.
    const double mainHeight = mainView_ ? mainView_->frame().size.height : 0;
    const double keypadHeight = keypadTargetView_ ? keypadTargetView_->frame().size.height : 0;
    const double webY = webview_ ? webview_->frame().origin.y : 0;
    const double webHeight = webViewHeightConstraint_ ? webViewHeightConstraint_->constant() : 0;
    const double result = mainHeight - keypadHeight - 15.0 - (webY + webHeight);
    platform::consolePrint("Calculating suggestions height. Main height: " + formatDouble(mainHeight) +
                           ", keypad height: " + formatDouble(keypadHeight) + ", webframe height: " +
                           formatDouble(webHeight) + ", webframe bottom y: " + formatDouble(webY + webHeight) +
                           ". Resulting height: " + formatDouble(result));
    return result;
}

// The one place that decides whether suggestions show. They need more room than the minimum,
// English, the user's preference and an open keypad; if one of these fails, the container is
// hidden.
void HomeScreen::tryEnableSuggest(bool keypadOpen) {
    const double height = availableHeight();
    const bool roomy = height > minimumSuggestionHeight;
    const bool on = roomy && !isNonEnglish() && application_.persistence().suggestionPreference() && keypadOpen;
    // The height depends on the room alone, so the list may be handed 332 while it is being
    // switched off. With too little room it gets 0.
    enableSuggestionList(on, roomy ? height : 0.0);
    if (suggestionContainer_) suggestionContainer_->setHidden(!on);
    // The list was given the height constraint, so the frames are recomputed in case its constant
    // has changed.
    layoutContent();
}

void HomeScreen::decideSuggestVisible() { tryEnableSuggest(keypadViewController_ && keypadViewController_->isKeypadOpen()); }

void HomeScreen::suggestionClickedWithQuery(const std::string& query) {
    clear();
    sendUsage(LogActivityType::solutions, "SuggestClick", std::string(), std::string());
    // A suggestion is inserted as if typed, with the cursor left at the end of the text (moveback
    // 0). The earlier clear() makes it replace the input instead of adding to it.
    keypadPressed(query, 0, false);
}

// The suggestion list, from the storyboard "Suggest", fills the suggestion area.
void HomeScreen::setupSuggestions() {
    suggestionController_ = SuggestListViewController::fromStoryboard(&application_);
    // If the storyboard gives no controller, the screen works without suggestions: the helpers
    // below test the pointer and do nothing.
    if (!suggestionController_) return;
    suggestionController_->setDelegate(this);
    embedChildViewController(*this, suggestionController_, suggestionContainer_.get());
}

void HomeScreen::suggestInList(const std::string& query) {
    if (suggestionController_) suggestionController_->suggest(query);
}

void HomeScreen::clearSuggestionList() {
    if (suggestionController_) suggestionController_->clear();
}

// Passes the constraint along with the height, so the list controller can resize the area that
// layoutContent later reads from it.
void HomeScreen::enableSuggestionList(bool on, double height) {
    if (suggestionController_) suggestionController_->enable(on, suggestionHeightConstraint_, height);
}

void HomeScreen::setSuggestionListBig(bool big) {
    if (suggestionController_) suggestionController_->setIsBig(big);
}

// The camera screen, the initial scene of the storyboard "CameraOCR".
void HomeScreen::openCameraScreen() {
    auto camera = CameraOCRViewController::instantiateFromStoryboard();
    auto* navigation = navigationController();
    // The camera can only be pushed onto a navigation stack, so without one the request is
    // dropped.
    if (!camera || !navigation) return;
    camera->setSplitScreenDelegate(mainSplitViewDelegate_);
    camera->setDelegate(this);
    navigation->pushViewController(camera, true);
}

// ---- Life cycle -----------------------------------------------------------------------------

void HomeScreen::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    // Stays false until the page sends its ready route, which is handled in loadCachedInput.
    webViewReady_ = false;
    screenName_ = LocalizationMacro::Localize("HOME_TITLE");
    setupInput();
    setupSuggestions();
    if (examplesTableView_) {
        examplesTableView_->setDataSource(this);
        examplesTableView_->setDelegate(this);
        examplesTableView_->setTableFooterView(std::make_shared<platform::View>());
    }
    openExamples();
    createFirstLevelTabs();
    // Needs the bottom constraint that the nib builder supplied. Until this point
    // keypadViewController_ is null, which is why the page callbacks check it.
    keypadViewController_ = std::make_shared<CompleteKeypadViewController>(
        keypadBottomConstraint_, true, application_, false, false, false, nullptr, 0.0, kKeypadToggleThickness, false);
    CompleteKeypadViewController::embed(keypadViewController_, *this, keypadTargetView_.get(), this, this);
    // The app's chevron in the row's grey, pointing the other way in a right-to-left layout.
    if (arrowImageView_) {
        if (auto image = bundleImage(arrowImageName, platform::Bundle::main())) {
            arrowImageView_->setImage(platform::imageFlippedForLayoutDirection(
                std::make_shared<const platform::Image>(templateImage(*image, kArrowTint)),
                arrowImageView_->effectiveUserInterfaceLayoutDirection()));
        }
    }
    // The first layout that can place the keypad area, since layoutContent skips it while there is
    // no keypad controller.
    layoutContent();
}

void HomeScreen::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    if (examplesToggle_) {
        examplesToggle_->setIsAccessibilityElement(true);
        examplesToggle_->setAccessibilityLabel("EXAMPLES_BUTTON");
    }
    // Keeps the bar hidden if the keypad is still open, matching what keypadWillOpen set up.
    setNavigationBarHidden(keypadViewController_ && keypadViewController_->isKeypadOpen(), false);
    if (examplesTableView_) examplesTableView_->reloadData();
    if (keypadViewController_) keypadViewController_->refreshWithBig(isBig_);
    const auto traits = traitCollection();
    platform::consolePrint("Home Screen: horizontal " + std::to_string(static_cast<long>(traits.horizontalSizeClass)) +
                           ", vertical " + std::to_string(static_cast<long>(traits.verticalSizeClass)));
    // Back from a solution screen that has left the navigation stack.
    const auto covering = std::exchange(coveringController_, {}).lock();
    // The flag and the remembered controller are both taken and reset, so one visit to a solution
    // is counted once.
    if (std::exchange(coveredBySolution_, false)) {
        bool stillStacked = false;
        if (auto* navigation = navigationController(); navigation && covering) {
            for (const auto& controller : navigation->viewControllers())
                if (controller == covering) stillStacked = true;
        }
        // A solution still on the stack has not been left, so it is not logged as a return. One
        // that was popped, or already destroyed so that lock() gave null, is.
        if (!stillStacked) logMainScreen();
    }
    addBottomEdgeShadow(*this);
    layoutContent();
}

void HomeScreen::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    if (!screenName_.empty() && platform::AnalyticsClient::shared()) platform::AnalyticsClient::shared()->sendScreenView(screenName_);
    // The request is used up here even if there is no keypad, so the keypad opens at most once per
    // request.
    if (std::exchange(openKeypadOnLoad_, false) && keypadViewController_) keypadViewController_->openKeypad();
    // Sizes are final only once the screen is showing, so the list, the keypad and the suggestions
    // are brought up to date again.
    orientationOrBigChanged();
}

void HomeScreen::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    if (keypadViewController_) keypadViewController_->closeKeypad();
}

void HomeScreen::viewDidDisappear(bool animated) {
    platform::ViewController::viewDidDisappear(animated);
    // The controller now on top of the navigation stack is what covers the screen.
    coveringController_.reset();
    // Old values are dropped first, so that disappearing for another reason, such as a tab change,
    // leaves no stale solution behind.
    coveredBySolution_ = false;
    if (auto* navigation = navigationController(); navigation && !navigation->viewControllers().empty()) {
        const auto& top = navigation->viewControllers().back();
        // If this screen is still on top, something other than a push hid it. Other pushed
        // screens, such as the camera, are not remembered either, so coming back from them is not
        // logged.
        if (top.get() != this && std::dynamic_pointer_cast<SolutionScreen>(top)) {
            // Held weakly, so remembering the solution screen does not keep it alive after it is
            // popped.
            coveringController_ = top;
            coveredBySolution_ = true;
        }
    }
}

void HomeScreen::didReceiveMemoryWarning() {
    platform::ViewController::didReceiveMemoryWarning();
    // The pictures and the record of their order describe the same cache, so they are emptied
    // together.
    examplePictures_.clear();
    examplePictureOrder_.clear();
}

void HomeScreen::viewDidLayoutSubviews() {
    platform::ViewController::viewDidLayoutSubviews();
    layoutContent();
}

// The subject row: its title from the leading edge, the arrow at the trailing edge (both
// mirrored in a right-to-left layout).
void HomeScreen::layoutSubjectRow(double width) {
    // Uses the button without a null check; layoutContent calls this only when the button exists.
    const bool rightToLeft =
        openSubSubjectsButton_->effectiveUserInterfaceLayoutDirection() == platform::LayoutDirection::rightToLeft;
    constexpr double titleMargin = 16, arrowMargin = 8;
    // At width 375 the title is 319 wide. Left to right it spans 16 to 335 and the arrow 335 to
    // 367; right to left the arrow spans 8 to 40 and the title 40 to 359. Below 56 points the
    // width stops at 0 instead of going negative.
    const double titleWidth = std::max(0.0, width - titleMargin - arrowMargin - kArrowSide);
    if (arrowImageView_) {
        arrowImageView_->setFrame({rightToLeft ? arrowMargin : width - arrowMargin - kArrowSide,
                                   (kSubjectRowHeight - kArrowSide) / 2, kArrowSide, kArrowSide});
    }
    if (openSubSubjectsLabel_) {
        openSubSubjectsLabel_->setFrame(
            {rightToLeft ? width - titleMargin - titleWidth : titleMargin, 0, titleWidth, kSubjectRowHeight});
    }
}

// Places the page, the strip, the subject row, the list, the suggestions and the keypad area
// from the constraints' constants, top to bottom.
void HomeScreen::layoutContent() {
    // Setting frames can trigger viewDidLayoutSubviews, which calls this method again; inLayout_
    // ends that inner call at once.
    if (!mainView_ || !webview_ || inLayout_) return;
    const bool wasLayingOut = std::exchange(inLayout_, true);
    const auto bounds = mainView_->bounds();
    const double width = bounds.size.width;
    const double pageHeight = webViewHeightConstraint_ ? webViewHeightConstraint_->constant() : kInitialPageHeight;
    webview_->setFrame({0, 0, width, pageHeight});
    // The cover never gets smaller than the initial 60 points, even if the page asks for less.
    if (inAppLoader_) inAppLoader_->setFrame({0, 0, width, std::max(pageHeight, kInitialPageHeight)});
    // y is the running top edge, and a missing view takes no space. With a 120 point page the
    // strip is at 120, the subject row at 164, the header at 204 and the table at 236.
    double y = pageHeight;
    if (firstLevelTabsScroll_) {
        firstLevelTabsScroll_->setFrame({0, y, width, kTabStripHeight});
        layoutTabs();
        y += kTabStripHeight;
    }
    if (openSubSubjectsButton_) {
        openSubSubjectsButton_->setFrame({0, y, width, kSubjectRowHeight});
        layoutSubjectRow(width);
        y += kSubjectRowHeight;
    }
    // The header takes its 32 points even while it is hidden, so the table does not jump when the
    // keypad opens.
    if (examplesHeaderContainer_) {
        examplesHeaderContainer_->setFrame({0, y, width, kExamplesHeaderHeight});
        y += kExamplesHeaderHeight;
    }
    // On a short screen the views above may use up all the height; the table then gets 0, not a
    // negative size.
    if (examplesTableView_) examplesTableView_->setFrame({0, y, width, std::max(0.0, bounds.size.height - y)});
    if (keypadTargetView_ && keypadViewController_) {
        const auto* heightConstraint = keypadViewController_->keypadHeightConstraint();
        // The area holds the keys, the toggle strip and any injected view. Keys of 240 with
        // nothing injected give 260, so in a 667 point view with offset 0 the area starts at 407.
        const double keypadHeight =
            (heightConstraint ? heightConstraint->constant() : CompleteKeypadViewController::kSmallKeyboardHeightNormal) +
            kKeypadToggleThickness + keypadViewController_->injectedViewHeight();
        // A positive constant lifts the area and a negative one pushes it below the edge: with
        // that 260 point area, -240 moves its top to 647 and leaves 20 points on screen.
        const double offset = keypadBottomConstraint_ ? keypadBottomConstraint_->constant() : 0;
        keypadTargetView_->setFrame({0, bounds.size.height - keypadHeight - offset, width, keypadHeight});
    }
    if (suggestionContainer_) {
        const double height = suggestionHeightConstraint_ ? suggestionHeightConstraint_->constant() : 0;
        // Starts at the page's bottom edge and leaves y alone, so the suggestions overlay the
        // strip and the list instead of pushing them down.
        suggestionContainer_->setFrame({0, pageHeight, width, std::max(0.0, height)});
    }
    inLayout_ = wasLayingOut;
}

}  // namespace norvalix
