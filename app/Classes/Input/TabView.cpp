/*
 * Builds a tab from its nib and turns a tap into a selection, a delegate call, a usage log and a
 * scroll, in that order. setSelectedDisplay changes the look alone, while setSelected also tells
 * the delegate. A tab knows nothing of its neighbours, so whoever handles didSelectTab has to call
 * setNotSelected on the tab chosen before. The tab's id doubles as the index of its topic in the
 * library's subjectsData.
 */
#include "Classes/Input/TabView.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Networking/LogActivityType.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/ScrollView.hpp"

namespace norvalix {

namespace {

constexpr double kTabWidth = 120;
constexpr double kTabHeight = 44;
constexpr double kLineHeight = 3;

}  // namespace

void registerTabViewNibIfNeeded() {
    if (platform::Nib::isRegistered(TabView::nibName)) return;
    platform::Nib::registerNib(TabView::nibName, [](platform::NibContext& nib) {
        using Mask = platform::AutoresizingMask;
        auto tab = nib.topLevel(nib.make<TabView>());
        tab->setFrame({0, 0, kTabWidth, kTabHeight});
        tab->setBackgroundColor(platform::Color::white(1));

        auto title = nib.make<platform::Label>();
        title->setFrame({8, 0, kTabWidth - 16, kTabHeight - kLineHeight});
        title->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
        title->setTextAlignment(platform::TextAlignment::center);
        title->setFont(platform::Font::boldSystemFont(14));
        title->setTextColor(platform::Color::black());
        tab->addSubview(title);

        auto line = nib.make<platform::View>();
        // The title takes the upper 44 - 3 = 41 points, and the line the 3 points from y = 41
        // down.
        line->setFrame({0, kTabHeight - kLineHeight, kTabWidth, kLineHeight});
        line->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleTopMargin);
        line->setBackgroundColor(TabView::selectedColor());
        // Agrees with isSelected_, which starts out false.
        line->setHidden(true);
        tab->addSubview(line);

        tab->setOutlets(title, line);
    });
}

TabView::TabView() = default;
TabView::~TabView() = default;

std::shared_ptr<TabView> TabView::initWithTitle(const std::string& title) {
    registerTabViewNibIfNeeded();
    auto objects = platform::Nib::instantiate(nibName, nullptr);
    std::shared_ptr<TabView> tab;
    if (objects && !objects->empty()) tab = std::dynamic_pointer_cast<TabView>(objects->front());
    if (!tab) platform::fatalError("The nib TabView does not hold a tab");
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    // The tab holds the recogniser and the recogniser holds this handler, so a strong capture
    // would be a cycle that keeps the tab alive.
    tap->addHandler([weakTab = tab->weak()](platform::GestureRecognizer&) {
        if (auto* responder = weakTab.get()) static_cast<TabView*>(responder)->tappedTab();
    });
    tab->addGestureRecognizer(tap);
    tab->setIsAccessibilityElement(true);
    tab->setAccessibilityLabel(title);
    if (tab->titleText_) tab->titleText_->setText(title);
    return tab;
}

void TabView::setOutlets(std::shared_ptr<platform::Label> titleText, std::shared_ptr<platform::View> selectedLine) {
    titleText_ = std::move(titleText);
    selectedLine_ = std::move(selectedLine);
}

platform::Color TabView::selectedColor() { return platform::Color::rgba(224 / 255.0, 35 / 255.0, 65 / 255.0, 1); }

void TabView::setSelectedDisplay() {
    isSelected_ = true;
    if (selectedLine_) selectedLine_->setHidden(false);
    if (titleText_) titleText_->setTextColor(selectedColor());
}

void TabView::setSelected() {
    setSelectedDisplay();
    if (delegate_) delegate_->didSelectTab(tabId_, level_);
}

void TabView::setNotSelected() {
    isSelected_ = false;
    if (selectedLine_) selectedLine_->setHidden(true);
    if (titleText_) titleText_->setTextColor(platform::Color::black());
}

void TabView::tappedTab() {
    auto self = weak();
    setSelected();
    // The delegate may have rebuilt the strip and released this tab, so the members below are read
    // only if it still exists.
    if (!self.get()) return;
    IApplication* application = application_;
    const ExamplesLibrary* library = examplesLibrary_;
    if (!application) {
        auto* delegate = AppDelegate::sharedDelegate();
        application = delegate;
        // The shared library is looked up only when no application was set. With an application
        // but no library, the log goes out with an empty identifier.
        if (delegate && !library) library = delegate->examplesLibrary();
    }
    if (application) {
        std::string identifier;
        // A negative id is ruled out before the cast to an unsigned index; an id without a topic
        // is still logged, with an empty identifier.
        if (library && tabId_ >= 0 && static_cast<std::size_t>(tabId_) < library->subjectsData().size()) {
            const auto& topic = library->subjectsData()[static_cast<std::size_t>(tabId_)];
            if (topic.contains("identifier") && topic["identifier"].is_string()) identifier = topic["identifier"];
        }
        application->networking().sendDetailedLog(LogActivityType::solutions, "MenuTop", identifier, std::string(), 0,
                                                  false, false);
    }
    scrollIntoView(true);
}

void TabView::scrollIntoView() { scrollIntoView(false); }

void TabView::scrollIntoView(bool animated) {
    // frame() is in the superview's coordinates, so this works only while the tab is a direct
    // subview of the scroll view; under another parent nothing scrolls.
    if (auto* strip = dynamic_cast<platform::ScrollView*>(superview())) strip->scrollRectToVisible(frame(), animated);
}

}  // namespace norvalix
