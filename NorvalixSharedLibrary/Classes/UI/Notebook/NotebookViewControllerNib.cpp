// The nib "Notebook": the notebook screen's layout. From the top: the toolbox (mark all on the
// leading side; the filter button, or in edit mode the tool panel with tags, share and delete,
// on the trailing side), then the page's web view, which the three placeholders (sign in first,
// notebook empty, no filter results) cover when they show, and at the bottom the list panel of
// the shared-list preview (the list's name and its import button). The list panel's height
// constraint holds it at 0 while active; the preview deactivates it and the panel opens.
#include "Classes/UI/Notebook/NotebookViewController.hpp"

#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/Screen.hpp"

#include <algorithm>

namespace norvalix {
namespace {

// Bar height, also the height of each control inside the toolbox.
constexpr double toolboxHeight = 44;
// The panel's height once its constraint is inactive. It leaves 44 points for the import button
// after the 10 point gaps above and below: 64 - 20 = 44.
constexpr double listPanelOpenHeight = 64;
constexpr double margin = 12;

// Makes the bold title button shared by the bars and placeholders. `key` is looked up here, so the
// title is fixed when the nib is built; the default colour is for buttons on a light background,
// and the import button passes white instead.
std::shared_ptr<platform::Button> textButton(platform::NibContext& nib, const char* key, const char* color = "#dc3f59") {
    auto button = nib.make<platform::Button>();
    button->setTitle(localized(key), platform::ControlState::normal);
    button->setTitleColor(colorFrom(color), platform::ControlState::normal);
    button->setFont(platform::Font::boldSystemFont(15));
    return button;
}

// A placeholder: a message over one button, centred in the list's place.
class PlaceholderView final : public platform::View {
public:
    // Both must be set before the first layout pass, because layoutSubviews uses them without a
    // null check.
    std::shared_ptr<platform::Label> message;
    std::shared_ptr<platform::Button> button;

    // Keeps a side gap of 24 on each side and centres the pair roughly: in a 375 x 623 area the
    // width is 327 and top is 311.5 - 90 = 221.5, with the button 8 points below the 96 point
    // message. On a very small area both values stop at 0 instead of going negative.
    void layoutSubviews() override {
        const double width = std::max(0.0, bounds().size.width - 4 * margin);
        const double top = std::max(0.0, bounds().size.height / 2 - 90);
        message->setFrame({2 * margin, top, width, 96});
        button->setFrame({2 * margin, top + 104, width, 44});
    }
};

// Builds one placeholder around a button made by the caller, who keeps its own reference to wire
// the button's action. Line count 0 lets a long translation wrap.
std::shared_ptr<PlaceholderView> placeholder(platform::NibContext& nib, const char* messageKey,
                                             std::shared_ptr<platform::Button> button) {
    auto view = nib.adopt(std::make_shared<PlaceholderView>());
    view->setBackgroundColor(platform::Color::white(1));
    view->message = nib.make<platform::Label>();
    view->message->setText(localized(messageKey));
    view->message->setNumberOfLines(0);
    view->message->setTextAlignment(platform::TextAlignment::center);
    view->message->setTextColor(colorFrom("#4f4f4f"));
    view->message->setFont(platform::Font::systemFont(17));
    view->button = std::move(button);
    view->addSubview(view->message);
    view->addSubview(view->button);
    // Starts hidden so that the page is visible until the controller decides that a placeholder
    // applies.
    view->setHidden(true);
    return view;
}

// Places the bars around the page; a hidden toolbox gives its height to the page.
class NotebookRootView final : public platform::View {
public:
    // buildNotebook fills these before the first layout. layoutSubviews uses them unchecked,
    // except `listPanelHeight`, whose absence counts as an open panel.
    std::shared_ptr<platform::View> toolbox;
    std::shared_ptr<platform::Button> markAll;
    std::shared_ptr<platform::Button> filter;
    std::shared_ptr<platform::View> toolPanel;
    // In order from the leading edge; their number also sets the width of `toolPanel`.
    std::vector<std::shared_ptr<platform::Button>> tools;
    std::shared_ptr<platform::View> page;
    std::vector<std::shared_ptr<platform::View>> placeholders;
    std::shared_ptr<platform::View> listPanel;
    std::shared_ptr<platform::Label> listTitle;
    std::shared_ptr<platform::Button> importButton;
    // The same object as the controller's `listPanelBottomHeight` outlet. This view only reads
    // whether it is active, so switching it takes effect at the next layout pass.
    std::shared_ptr<platform::LayoutConstraint> listPanelHeight;

    void layoutSubviews() override {
        const double width = bounds().size.width;
        const double height = bounds().size.height;
        const double top = toolbox->isHidden() ? 0 : toolboxHeight;
        const double bottom = listPanelHeight && listPanelHeight->isActive() ? 0 : listPanelOpenHeight;
        // Bars are laid out from the leading edge; in a right-to-left layout they mirror.
        const bool mirrored = effectiveUserInterfaceLayoutDirection() == platform::LayoutDirection::rightToLeft;
        // Frames are written for left-to-right; `within` must be the width of the view's own
        // parent, or the mirrored position is wrong. For example, mark all at x 12, 140 wide, in a
        // bar of 375 moves to 375 - 12 - 140 = 223.
        auto place = [mirrored](platform::View& view, platform::Rect frame, double within) {
            if (mirrored) frame.origin.x = within - frame.origin.x - frame.size.width;
            view.setFrame(frame);
        };
        toolbox->setFrame({0, 0, width, toolboxHeight});
        place(*markAll, {margin, 0, 140, toolboxHeight}, width);
        // The filter button and the tool panel both end at the trailing margin and so overlap;
        // they must not show at the same time.
        place(*filter, {width - margin - 44, 0, 44, toolboxHeight}, width);
        const double toolWidth = 72;
        const double toolsWidth = toolWidth * static_cast<double>(tools.size());
        // With three tools the panel is 3 * 72 = 216 wide and starts at 375 - 12 - 216 = 147 on a
        // 375 point screen.
        place(*toolPanel, {width - margin - toolsWidth, 0, toolsWidth, toolboxHeight}, width);
        for (std::size_t i = 0; i < tools.size(); ++i) {
            // Tools are mirrored within the panel, not the screen: in right-to-left the first one
            // moves from x 0 to 216 - 0 - 72 = 144.
            place(*tools[i], {toolWidth * static_cast<double>(i), 0, toolWidth, toolboxHeight}, toolsWidth);
        }
        // What the bars leave over. At height 667 with the toolbox shown this is 623 with the
        // panel closed and 559 with it open; the lower limit of 0 keeps the height valid on a very
        // short view.
        const platform::Rect middle{0, top, width, std::max(0.0, height - top - bottom)};
        page->setFrame(middle);
        // Placeholders get exactly the page's frame, so a visible one covers the page and leaves
        // the bars usable.
        for (const auto& view : placeholders) view->setFrame(middle);
        listPanel->setFrame({0, height - bottom, width, bottom});
        // `bottom` is either exactly 0 or `listPanelOpenHeight`, so comparing a double for
        // equality is reliable here.
        listPanel->setHidden(bottom == 0);
        // The title stops one margin before the button: at width 375 it is 375 - 36 - 120 = 219
        // wide and ends at 231, and the button starts at 243.
        place(*listTitle, {margin, 0, std::max(0.0, width - 3 * margin - 120), bottom}, width);
        place(*importButton, {width - margin - 120, 10, 120, std::max(0.0, bottom - 20)}, width);
    }
};

void buildNotebook(platform::NibContext& nib) {
    using Mask = platform::AutoresizingMask;
    auto root = nib.adopt(std::make_shared<NotebookRootView>());
    nib.topLevel(root);
    // A design size only; the flexible mask below lets the root follow its container, and
    // layoutSubviews then recomputes every frame.
    root->setFrame({0, 0, 375, 667});
    root->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
    root->setBackgroundColor(platform::Color::white(1));

    root->toolbox = nib.make<platform::View>();
    root->toolbox->setBackgroundColor(colorFrom("#f7f7f7"));
    root->markAll = textButton(nib, "NOTEBOOK_MARK_ALL");
    root->filter = nib.make<platform::Button>();
    root->filter->setImage(bundleImage("btn_filter.png"), platform::ControlState::normal);
    root->toolPanel = nib.make<platform::View>();
    auto tags = textButton(nib, "NOTEBOOK_TAGS");
    auto share = textButton(nib, "NOTEBOOK_SHARE");
    auto remove = textButton(nib, "NOTEBOOK_DELETE");
    // The order here is the order on screen, from the leading edge.
    root->tools = {tags, share, remove};
    for (const auto& tool : root->tools) root->toolPanel->addSubview(tool);
    root->toolbox->addSubview(root->markAll);
    root->toolbox->addSubview(root->filter);
    root->toolbox->addSubview(root->toolPanel);

    // The class name makes the nib create the wrapper type that the controller's `webView` outlet
    // is declared with.
    auto webView = platform::WebView::fromNib(nib, platform::WebViewArchive{}, "WKWebView_IBWrapper");
    root->page = webView;

    auto signIn = textButton(nib, "NOTEBOOK_SIGN_IN");
    auto startSaving = textButton(nib, "START_SAVING_NOTES");
    auto resetFilter = textButton(nib, "NOTEBOOK_RESET_FILTER");
    auto loginFirst = placeholder(nib, "NOTEBOOK_SIGN_IN_FIRST", signIn);
    auto empty = placeholder(nib, "NOTEBOOK_EMPTY", startSaving);
    auto noResults = placeholder(nib, "NOTEBOOK_NO_FILTER_RESULTS", resetFilter);
    root->placeholders = {loginFirst, empty, noResults};

    root->listPanel = nib.make<platform::View>();
    root->listPanel->setBackgroundColor(colorFrom("#f7f7f7"));
    root->listTitle = nib.make<platform::Label>();
    root->listTitle->setFont(platform::Font::boldSystemFont(17));
    root->listTitle->setTextColor(colorFrom("#2b2b2b"));
    root->importButton = textButton(nib, "NOTEBOOK_IMPORT_LIST", "#ffffff");
    root->importButton->setBackgroundColor(colorFrom("#dc3f59"));
    root->listPanel->addSubview(root->listTitle);
    root->listPanel->addSubview(root->importButton);
    root->listPanelHeight = platform::LayoutConstraint::make(root->listPanel.get(), platform::LayoutAttribute::height,
                                                             platform::LayoutRelation::equal, 0);

    // Later subviews lie in front, so the placeholders must be added after the web view to cover
    // it.
    root->addSubview(root->toolbox);
    root->addSubview(webView);
    for (const auto& view : root->placeholders) root->addSubview(view);
    root->addSubview(root->listPanel);
    // Active from the start, so the list panel stays closed unless the preview deactivates the
    // constraint.
    root->listPanelHeight->setActive(true);

    // These names are matched as strings with the controller's outlets; renaming one side alone
    // breaks the connection without a compile error. The tags and delete buttons have no outlet
    // and are reached only through their actions.
    nib.outlet("view", root);
    nib.outlet("webView", webView);
    nib.outlet("loginFirstNotebookView", loginFirst);
    nib.outlet("noFilterResultsView", noResults);
    nib.outlet("emptyNotebookView", empty);
    nib.outlet("filterButton", root->filter);
    nib.outlet("shareButton", share);
    nib.outlet("startSavingNotesButton", startSaving);
    nib.outlet("markAllBtn", root->markAll);
    nib.outlet("toolPanel", root->toolPanel);
    nib.outlet("toolboxContainer", root->toolbox);
    nib.outlet("listTitleLabel", root->listTitle);
    nib.outlet("listPanelBottomHeight", root->listPanelHeight);

    // The action names are those of the controller's toolbar and import methods and must change
    // together with them.
    const auto tap = platform::ControlEvents::touchUpInside;
    nib.action(*root->markAll, tap, "markAllClicked");
    nib.action(*tags, tap, "tagsClicked");
    nib.action(*share, tap, "shareClicked");
    nib.action(*remove, tap, "deleteClicked");
    nib.action(*signIn, tap, "signInClicked");
    nib.action(*startSaving, tap, "goToProblemsClicked");
    nib.action(*resetFilter, tap, "resetFilterClicked");
    nib.action(*root->filter, tap, "editFilterClicked");
    nib.action(*root->importButton, tap, "importListClicked");
}

}  // namespace

void registerNotebookNibIfNeeded() {
    // A nib already registered under this name stays in place, so calling this repeatedly is
    // harmless.
    if (platform::Nib::isRegistered(NotebookViewController::nibName)) return;
    platform::Nib::registerNib(NotebookViewController::nibName, buildNotebook);
}

}  // namespace norvalix
