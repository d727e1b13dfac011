#pragma once
// One tab of the input screen's strip of topics: the topic's title over a line that shows only
// while the tab is selected. A tap selects the tab, tells its delegate, logs the topic
// ("MenuTop") and scrolls the tab into view in its strip. The view comes from the nib "TabView".
//
// Thread: main queue only. Ownership: the strip (a scroll view) owns the tab as a subview; the
// delegate is not owned (the input screen, which owns the strip).
//
//   auto tab = TabView::initWithTitle("Algebra");
//   tab->setTabId(0); tab->setLevel(1); tab->setDelegate(&screen);
//   tab->setSelected();   // tells the delegate didSelectTab(0, 1)
#include "platform/graphics/Color.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/View.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace norvalix {

class ExamplesLibrary;
class IApplication;

// What a tab tells its owner.
class TabViewDelegate {
public:
    virtual ~TabViewDelegate() = default;
    virtual void didSelectTab(std::int32_t tabId, std::int32_t level) = 0;
};

class TabView : public platform::View {
public:
    static constexpr const char* nibName = "TabView";

    TabView();
    ~TabView() override;

    // initWithTitle: the first object of the nib "TabView" with a tap recogniser (`tappedTab`)
    // and the title in `titleText`.
    static std::shared_ptr<TabView> initWithTitle(const std::string& title);

    // --- Outlets
    platform::Label* titleText() const { return titleText_.get(); }
    platform::View* selectedLine() const { return selectedLine_.get(); }

    std::int32_t tabId() const { return tabId_; }
    void setTabId(std::int32_t tabId) { tabId_ = tabId; }
    std::int32_t level() const { return level_; }
    void setLevel(std::int32_t level) { level_ = level; }
    TabViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TabViewDelegate* delegate) { delegate_ = delegate; }
    bool isSelected() const { return isSelected_; }
    // #E02341.
    static platform::Color selectedColor();

    // Selected look, then the delegate's didSelectTab with the tab's id and level.
    void setSelected();
    void setNotSelected();
    void setSelectedDisplay();
    // Scrolls the strip so that the tab is in view, not animated.
    void scrollIntoView();
    // The tap: setSelected, the usage log "MenuTop" with the topic's identifier, then the strip
    // scrolls to the tab, animated.
    void tappedTab();

    // Where the tap's usage log goes and which topics the ids name: these, else the app's
    // application object and its examples library (AppDelegate::sharedDelegate).
    void setApplication(IApplication* application, const ExamplesLibrary* examplesLibrary) {
        application_ = application;
        examplesLibrary_ = examplesLibrary;
    }

    // The nib connects its outlets.
    void setOutlets(std::shared_ptr<platform::Label> titleText, std::shared_ptr<platform::View> selectedLine);

private:
    void scrollIntoView(bool animated);

    std::shared_ptr<platform::Label> titleText_;
    std::shared_ptr<platform::View> selectedLine_;
    std::int32_t tabId_ = 0;
    std::int32_t level_ = 0;
    TabViewDelegate* delegate_ = nullptr;
    bool isSelected_ = false;
    IApplication* application_ = nullptr;
    const ExamplesLibrary* examplesLibrary_ = nullptr;
};

// Registers the nib "TabView" unless one of that name is registered already.
void registerTabViewNibIfNeeded();

}  // namespace norvalix
