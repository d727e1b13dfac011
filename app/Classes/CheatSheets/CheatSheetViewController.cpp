/*
 * Registers a nib that builds the cheat-sheet screen's views in code, and runs the screen as a
 * cycle around one piece of state, the index of the selected topic. Loading a topic sets the
 * title, starts the spinner, hides the web view and requests the page; the page later navigates to
 * its ready route, which the navigation-policy call catches to show the web view and stop the
 * spinner. The chooser only changes the index and starts the cycle again. The navigation delegate
 * has to be in place before the first load, as the ready route reaches the screen through it
 * alone.
 */
#include "Classes/CheatSheets/CheatSheetViewController.hpp"

#include "Classes/CheatSheets/CheatSheetPageBridge.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/ViewExtensions.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/web/WebRequest.hpp"


namespace norvalix {

namespace {

// The web view begins where the topic control ends, so both take this height: on the 667-point
// root the page gets the 617 points below it.
constexpr double kSelectHeight = 50;
constexpr double kArrowSize = 24;
constexpr const char* kArrowImageName = "cheatsheet_down_arrow";

}  // namespace

void registerCheatSheetNibIfNeeded() {
    // Each controller's constructor calls this function, so every screen after the first finds the
    // nib registered and leaves it as it is.
    if (platform::Nib::isRegistered(CheatSheetViewController::nibName)) return;
    platform::Nib::registerNib(CheatSheetViewController::nibName, [](platform::NibContext& nib) {
        using Mask = platform::AutoresizingMask;
        auto root = nib.topLevel(nib.make<platform::View>());
        // The frames below are computed against this size; the autoresizing masks then carry them
        // to the real screen.
        root->setFrame(platform::Rect(0, 0, 375, 667));
        root->setBackgroundColor(platform::Color::white(1));
        const double width = root->bounds().size.width;
        const double height = root->bounds().size.height;

        // The topic control along the top: the topic's name, centred, and the arrow beside it.
        auto selectButton = nib.make<platform::Button>();
        selectButton->setFrame(platform::Rect(0, 0, width, kSelectHeight));
        selectButton->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleBottomMargin);
        selectButton->setBackgroundColor(platform::Color::white(1));
        selectButton->setAccessibilityLabel(localized(CheatSheetViewController::chooserTitleKey));
        root->addSubview(selectButton);

        auto spinnerSelect = nib.make<platform::Label>();
        // The label leaves 24 + 16 = 40 points free on both sides, though the arrow is only on the
        // right, so the name is centred on the whole control: at 375 points wide it gets 295.
        spinnerSelect->setFrame(platform::Rect(kArrowSize + 16, 0, width - 2 * (kArrowSize + 16), kSelectHeight));
        spinnerSelect->setAutoresizingMask(Mask::flexibleWidth);
        spinnerSelect->setTextAlignment(platform::TextAlignment::center);
        spinnerSelect->setFont(platform::Font::boldSystemFont(18));
        spinnerSelect->setTextColor(colorFrom("#4f4f4f"));
        // The label, the arrow and the rule lie on top of the button and take no touches
        // themselves, so a tap on them still counts as a tap on the button.
        spinnerSelect->setUserInteractionEnabled(false);
        selectButton->addSubview(spinnerSelect);

        auto downArrow = nib.make<platform::ImageView>();
        // At 375 points wide the arrow starts at x = 375 - 24 - 16 = 335 and y = (50 - 24) / 2 =
        // 13; the flexible left margin keeps it 16 points from the right edge.
        downArrow->setFrame(platform::Rect(width - kArrowSize - 16, (kSelectHeight - kArrowSize) / 2, kArrowSize, kArrowSize));
        downArrow->setAutoresizingMask(Mask::flexibleLeftMargin);
        downArrow->setUserInteractionEnabled(false);
        downArrow->setImage(bundleImage(kArrowImageName, platform::Bundle::main()));
        selectButton->addSubview(downArrow);

        auto rule = nib.make<platform::View>();
        rule->setFrame(platform::Rect(0, kSelectHeight - 1, width, 1));
        rule->setAutoresizingMask(Mask::flexibleWidth);
        rule->setBackgroundColor(colorFrom("#e4e4e4"));
        rule->setUserInteractionEnabled(false);
        selectButton->addSubview(rule);

        auto webView = platform::WebView::fromNib(nib, platform::WebViewArchive{}, "WKWebView_IBWrapper");
        webView->setFrame(platform::Rect(0, kSelectHeight, width, height - kSelectHeight));
        webView->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
        root->addSubview(webView);

        // The action and outlet names are matched as strings with the defineAction and
        // defineOutlet calls in the constructor, so a name changed here has to change there too.
        nib.action(*selectButton, platform::ControlEvents::touchUpInside, "showTopicSelect");
        nib.outlet("view", root);
        nib.outlet("webView", webView);
        nib.outlet("spinnerSelect", spinnerSelect);
        nib.outlet("selectButton", selectButton);
        nib.outlet("downArrow", downArrow);
    });
}

CheatSheetViewController::CheatSheetViewController(IApplication& application)
    : platform::ViewController(nibName),
      application_(application),
      cheatSheetArray_{"Algebra", "Derivatives", "Integrals", "Limits", "Trigonometry"} {
    // The base class has been given only the nib's name, so the nib has to be registered before
    // the view is first loaded from it.
    registerCheatSheetNibIfNeeded();
    defineOutlet("webView", webView_);
    defineOutlet("spinnerSelect", spinnerSelect_);
    defineOutlet("selectButton", selectButton_);
    defineOutlet("downArrow", downArrow_);
    defineAction("showTopicSelect", &CheatSheetViewController::showTopicSelect);
}

CheatSheetViewController::~CheatSheetViewController() {
    // The web view is held by shared pointer and may outlive this object, while its delegate is a
    // plain pointer to it; clearing it prevents a call into a destroyed controller.
    if (webView_) webView_->setNavigationDelegate(nullptr);
}

// ---- Topics ---------------------------------------------------------------------------------

void CheatSheetViewController::loadSelectedCheatSheet() {
    const std::string& topic = selectedTopic();
    const std::string url = application_.networking().staticLocalURL(pagePrefix + topic);
    if (spinnerSelect_) spinnerSelect_->setText(localized(topic));
    if (inAppLoader_) inAppLoader_->startAnimating();
    // Without a loaded view there is nothing to show the page in; the selected index is kept, and
    // viewDidLoad loads that topic later.
    if (!webView_) return;
    // Hidden before the request starts, so that the previous sheet does not stand under the new
    // title. Within this class only the ready route shows the web view again.
    webView_->setHidden(true);
    // The page reads the bundle's folder beside it (KaTeX and its fonts), and nothing else.
    webView_->load(platform::WebRequest(url, platform::URLRequestCachePolicy::useProtocolCachePolicy, 60));
}

void CheatSheetViewController::showTopicSelect() {
    const bool pad = platform::Application::shared().userInterfaceIdiom() == platform::UserInterfaceIdiom::pad;
    auto chooser = platform::AlertController::make(
        localized(chooserTitleKey), std::string(),
        pad ? platform::AlertControllerStyle::actionSheet : platform::AlertControllerStyle::alert);
    for (std::size_t index = 0; index < cheatSheetArray_.size(); ++index) {
        chooser->addAction(platform::AlertAction::make(
            localized(cheatSheetArray_[index]), platform::AlertActionStyle::defaultStyle,
            [self = weak(), index](platform::AlertAction&) {
                if (auto* responder = self.get()) static_cast<CheatSheetViewController*>(responder)->select(index);
            }));
    }
    chooser->addAction(platform::AlertAction::make(localized("COMMON_CANCEL"), platform::AlertActionStyle::cancel));
    // On a pad the action sheet appears as a popover and needs a view to point at; an alert
    // without a popover controller skips this.
    if (auto* popover = chooser->popoverPresentationController(); popover && selectButton_) {
        popover->setSourceView(selectButton_.get());
        popover->setSourceRect(selectButton_->frame());
    }
    presentViewController(chooser, true);
    chooser->view()->setTintColor(platform::Color::black());
}

// The index has to change before the other two calls, since both read the topic through it:
// picking index 3 logs "Limits" and then loads "CheatSheet-Limits". An index out of range changes
// nothing, which keeps selectedTopic() within the array.
void CheatSheetViewController::select(std::size_t index) {
    if (index >= cheatSheetArray_.size()) return;
    selectedCheatSheet_ = index;
    sendUsage();
    loadSelectedCheatSheet();
}

void CheatSheetViewController::sendUsage() {
    // The topic goes out as its key, such as "Limits", and not as its localized title, so the
    // event reads the same in every interface language.
    application_.networking().sendDetailedLog(LogActivityType::solutions, usageInfo, selectedTopic(), std::string(), 0,
                                              false, false);
}

void CheatSheetViewController::becameActive() { sendUsage(); }

// ---- View life cycle ------------------------------------------------------------------------

void CheatSheetViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    // The spinner and the delegate come before the load: loadSelectedCheatSheet starts the spinner
    // if there is one, and the page's ready route has to find the delegate set.
    inAppLoader_ = createClearActivityIndicator(*this);
    if (webView_) webView_->setNavigationDelegate(this);
    loadSelectedCheatSheet();
}

void CheatSheetViewController::viewWillLayoutSubviews() {
    platform::ViewController::viewWillLayoutSubviews();
    if (!downArrow_) return;
    const platform::Color tint = colorFrom(arrowTint);
    downArrow_->setTintColor(tint);
    // Drawn once in the tint, as a template image shows; later passes find it drawn already.
    if (auto image = downArrow_->image(); image && image != tintedArrow_) {
        // The check above compares pointers, so the member has to hold the very image given to the
        // view. On the first pass it is null and the nib's image gets drawn; a different image set
        // later would be tinted in its turn.
        tintedArrow_ = std::make_shared<const platform::Image>(templateImage(*image, tint));
        downArrow_->setImage(tintedArrow_);
    }
}

void CheatSheetViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    addBottomEdgeShadow(*this);
}

void CheatSheetViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    // Runs at every appearance, not only after a load, and has the page already in the web view
    // typeset its formulas again without a reload. Neither the spinner nor the hidden state
    // changes here.
    if (webView_) webView_->evaluateJavaScript(CheatSheetPageBridge::redraw());
}

// ---- The page's route -----------------------------------------------------------------------

void CheatSheetViewController::decidePolicyFor(platform::WebView&, const platform::NavigationAction& navigationAction,
                                               std::function<void(platform::NavigationActionPolicy)> decisionHandler) {
    const std::string& url = navigationAction.request.url;
    // The sheet's own file URL is not the ready route and has to pass here, or no page would ever
    // load. Each path through this method calls the decision handler exactly once, as the web view
    // waits for its answer.
    if (url.empty() || !CheatSheetPageBridge::isReadyRoute(url)) {
        decisionHandler(platform::NavigationActionPolicy::allow);
        return;
    }
    if (webView_) webView_->setHidden(false);
    if (inAppLoader_) inAppLoader_->stopAnimating();
    // The ready URL is a signal and not a page; cancelling it keeps the web view on the sheet it
    // has just shown.
    decisionHandler(platform::NavigationActionPolicy::cancel);
}

}  // namespace norvalix
