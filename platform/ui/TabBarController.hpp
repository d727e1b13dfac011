#pragma once
// Tabs: one controller per tab, the selected one on screen, a tab bar of the controllers' tab-bar
// items. Selecting in code (`setSelectedIndex`) asks nobody; a user's tap on a tab
// (`selectTabAsUser`, what drivers and the window call) asks the delegate's should-select first
// and tells its did-select after; a tap on the selected tab of a navigation controller pops it to
// its root, as the platform does.
// Layout: the bar sits at the bottom, over the bottom safe-area inset; the selected tab's view
// fills the rest above it. While the bar is hidden the tab's view has the whole height (and with
// it the bottom inset); hiding or showing the bar marks the controller's view for layout (the
// window lays it out on its next turn; a caller that needs it at once calls layoutIfNeeded).
//
// Thread: main queue only. Ownership: the tab controllers are owned; the delegate is not.
#include "platform/graphics/Color.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class TabBarController;
class Image;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelect(TabBarController&, ViewController&) { return true; }
    virtual void tabBarControllerDidSelect(TabBarController&, ViewController&) {}
};

class TabBar : public View {
public:
    std::vector<TabBarItem*> items() const;
    TabBarItem* selectedItem() const;
    std::optional<Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color) { barTintColor_ = color; changed(); }
    std::optional<Color> unselectedItemTintColor() const { return unselectedTint_; }
    void setUnselectedItemTintColor(std::optional<Color> color) { unselectedTint_ = color; changed(); }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; changed(); }
    double itemWidth() const { return itemWidth_; }
    void setItemWidth(double width) { itemWidth_ = width; changed(); }
    std::shared_ptr<const Image> selectionIndicatorImage() const { return selectionIndicator_; }
    void setSelectionIndicatorImage(std::shared_ptr<const Image> image) { selectionIndicator_ = std::move(image); changed(); }
    std::shared_ptr<const Image> backgroundImage() const { return background_; }
    void setBackgroundImage(std::shared_ptr<const Image> image) { background_ = std::move(image); changed(); }
    std::shared_ptr<const Image> shadowImage() const { return shadow_; }
    void setShadowImage(std::shared_ptr<const Image> image) { shadow_ = std::move(image); changed(); }
    // The frame of item `index` in the bar, from its leading edge: equal shares of the width, or
    // itemWidth wide and centred when an item width is set.
    Rect itemFrame(std::size_t index) const;
    // A finger lifted at `point` (the bar's coordinates): the tab under it is selected as a
    // person's tap selects it (`selectTabAsUser`). False when no tab is there or it was refused.
    bool userTap(Point point);

private:
    friend class TabBarController;
    TabBarController* controller_ = nullptr;
    std::optional<Color> barTintColor_;
    std::optional<Color> unselectedTint_;
    bool translucent_ = true;
    double itemWidth_ = 0;
    std::shared_ptr<const Image> selectionIndicator_;
    std::shared_ptr<const Image> background_;
    std::shared_ptr<const Image> shadow_;
};

class TabBarController : public ViewController {
public:
    static constexpr double barHeight = 49;

    TabBarController();

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::size_t selectedIndex() const { return selected_; }
    void setSelectedIndex(std::size_t index);
    ViewController* selectedViewController() const { return selected_ < tabs_.size() ? tabs_[selected_].get() : nullptr; }
    void setSelectedViewController(ViewController* controller);
    TabBar& tabBar() { return *bar_; }
    TabBarControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TabBarControllerDelegate* delegate) { delegate_ = delegate; }
    // A user's tap on tab `index`; false when the delegate refused or there is no such tab.
    bool selectTabAsUser(std::size_t index);

    void loadView() override;

protected:
    std::vector<ViewController*> childrenForAppearance() const override;

private:
    void show(std::size_t index);
    // Puts a tab's view into the container under the tab bar and lays the window out.
    void placeBelowTabBar(View& container, ViewController& tab);
    void layoutContent();

    std::vector<std::shared_ptr<ViewController>> tabs_;
    std::size_t selected_ = 0;
    std::shared_ptr<TabBar> bar_;
    TabBarControllerDelegate* delegate_ = nullptr;
};

}  // namespace platform
