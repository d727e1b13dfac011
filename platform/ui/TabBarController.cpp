/*
 * Shows one of several child controllers above a bar and switches between them. A tap is matched
 * against itemFrame and goes to selectTabAsUser, which asks the delegate and then calls
 * setSelectedIndex, the same route code uses. The bar reads its items from the controller through
 * a back pointer and keeps no list here. selected_ is an index into tabs_, and layoutContent sizes
 * only the tab it names, so it must be updated before a new tab's view is placed and laid out.
 */
#include "platform/ui/TabBarController.hpp"

#include "platform/ui/ContainerView.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <functional>

namespace platform {

std::vector<TabBarItem*> TabBar::items() const {
    std::vector<TabBarItem*> result;
    if (!controller_) return result;
    for (auto& c : controller_->viewControllers()) result.push_back(&c->tabBarItem());
    return result;
}

TabBarItem* TabBar::selectedItem() const {
    if (!controller_ || !controller_->selectedViewController()) return nullptr;
    return &controller_->selectedViewController()->tabBarItem();
}

// Hit-tests the same frames itemFrame reports, so a tap beside a centred group or below the items
// selects nothing. False also when the delegate refuses.
bool TabBar::userTap(Point point) {
    if (!controller_) return false;
    for (std::size_t index = 0; index < controller_->viewControllers().size(); ++index) {
        if (itemFrame(index).contains(point)) return controller_->selectTabAsUser(index);
    }
    return false;
}

Rect TabBar::itemFrame(std::size_t index) const {
    std::size_t count = controller_ ? controller_->viewControllers().size() : 0;
    if (count == 0 || index >= count) return {};
    double w = bounds().size.width;
    // The height is capped at barHeight because the bar's frame also covers the bottom inset. With
    // three items, index 0 takes slot 2 from right to left.
    double h = std::min(bounds().size.height, TabBarController::barHeight);
    // A right-to-left bar puts the first item at the right.
    double slot = effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft ? double(count - 1 - index)
                                                                                           : double(index);
    // Fixed-width items are centred as a group: three of 100 in a width of 390 leave 45 at either
    // side, so slot 1 starts at 145. Without a fixed width they share the bar, 130 apiece.
    if (itemWidth_ > 0) {
        double total = itemWidth_ * double(count);
        double x0 = (w - total) / 2;
        return {x0 + itemWidth_ * slot, 0, itemWidth_, h};
    }
    double share = w / double(count);
    return {share * slot, 0, share, h};
}

namespace {
// The controller's root view: lays out through the controller, and again when the bar is hidden
// or shown (the selected tab takes the bar's height while it is hidden).
class TabBarContainerView : public ContainerView {
public:
    TabBarContainerView(Rect frame, std::function<void()> onLayout, const TabBar* bar)
        : ContainerView(frame, std::move(onLayout)), bar_(bar) {}

protected:
    void subviewVisibilityChanged(View* subview) override {
        if (subview == bar_) setNeedsLayout();
    }

private:
    const TabBar* bar_;
};
}  // namespace

TabBarController::TabBarController() {
    bar_ = std::make_shared<TabBar>();
    bar_->controller_ = this;
}

void TabBarController::loadView() {
    auto container = std::make_shared<TabBarContainerView>(Screen::main().bounds(), [this] { layoutContent(); }, bar_.get());
    setView(container);
    container->addSubview(bar_);
    // Index 0 puts the tab beneath the bar added just before.
    if (ViewController* c = selectedViewController()) container->insertSubview(c->viewShared(), 0);
}

void TabBarController::layoutContent() {
    View* v = viewIfLoaded();
    if (!v) return;
    Rect b = v->bounds();
    double bottom = v->safeAreaInsets().bottom;
    // In a view 800 high with a bottom inset of 34, the bar starts at 766 less barHeight and
    // reaches down to 800.
    double barTop = b.size.height - barHeight - bottom;
    bar_->setFrame(Rect{0, barTop, b.size.width, barHeight + bottom});
    v->bringSubviewToFront(bar_.get());
    // The tab ends at the top of the bar, which takes the bottom of the safe area; while the bar
    // is hidden the tab has the whole height and meets the bottom inset itself.
    double tabHeight = bar_->isHidden() ? b.size.height : std::max(0.0, barTop);
    // The selected view may not be attached yet, or may sit elsewhere; then its frame is left
    // alone.
    if (ViewController* c = selectedViewController(); c && c->viewIfLoaded() && c->viewIfLoaded()->superview() == v) {
        c->viewIfLoaded()->setFrame(Rect{0, 0, b.size.width, tabHeight});
    }
}

// Just the selected tab, and only while its view is attached, so tabs in the background get no
// appearance calls through this.
std::vector<ViewController*> TabBarController::childrenForAppearance() const {
    ViewController* c = selectedViewController();
    if (c && c->viewIfLoaded() && viewIfLoaded() && c->viewIfLoaded()->isDescendantOf(viewIfLoaded())) return {c};
    return {};
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    requireMainThread("TabBarController::setViewControllers");
    ViewController* oldSelected = selectedViewController();
    bool visible = appearanceState() == AppearanceState::appeared;
    // The selected tab is taken out with a complete disappearance even when it is in the new list
    // too; show puts it back below.
    if (visible && oldSelected) oldSelected->beginAppearanceTransition(false, false);
    if (oldSelected && oldSelected->viewIfLoaded()) oldSelected->viewIfLoaded()->removeFromSuperview();
    if (visible && oldSelected) oldSelected->endAppearanceTransition();
    auto old = tabs_;
    for (auto& c : old) {
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
            c->willMoveToParentViewController(nullptr);
            c->removeFromParentViewController();
        }
    }
    tabs_.clear();
    for (auto& c : controllers) {
        if (!c || std::find(tabs_.begin(), tabs_.end(), c) != tabs_.end()) continue;
        // A controller that was already a child keeps its parent, so it gets neither the add nor
        // the didMove call again.
        bool isNew = c->parentViewController() != this;
        if (isNew) addChildViewController(c);
        tabs_.push_back(c);
        c->tabBarItem().setDisplayingBar(bar_.get());
        if (isNew) c->didMoveToParentViewController(this);
    }
    // The selection is kept by position, not by controller: with index 3 selected, a new list of
    // two tabs selects index 1.
    selected_ = tabs_.empty() ? 0 : std::min(selected_, tabs_.size() - 1);
    show(selected_);
    bar_->setNeedsDisplay();
}

// Lays out at once, so the tab has its final frame before the callers end its appearance
// transition.
void TabBarController::placeBelowTabBar(View& container, ViewController& tab) {
    container.insertSubviewBelow(tab.viewShared(), bar_.get());
    container.setNeedsLayout();
    if (Window* w = container.window()) {
        w->layoutIfNeeded();
    } else {
        container.layoutIfNeeded();
    }
}

// Attaches the tab without changing selected_, and does nothing when its view is already in the
// container. Callers pass the selected index, which layoutContent relies on.
void TabBarController::show(std::size_t index) {
    ViewController* next = index < tabs_.size() ? tabs_[index].get() : nullptr;
    View* container = viewIfLoaded();
    bool visible = appearanceState() == AppearanceState::appeared;
    if (!next) return;
    bool alreadyShown = container && next->viewIfLoaded() && next->viewIfLoaded()->superview() == container;
    if (alreadyShown) return;
    if (visible) next->beginAppearanceTransition(true, false);
    if (container) placeBelowTabBar(*container, *next);
    if (visible) next->endAppearanceTransition();
    next->updateTraitsIfNeeded();
}

void TabBarController::setSelectedIndex(std::size_t index) {
    requireMainThread("TabBarController::setSelectedIndex");
    // An index out of range is ignored. Choosing the current tab again only makes sure its view is
    // attached.
    if (index >= tabs_.size() || index == selected_) {
        if (index < tabs_.size()) show(index);
        return;
    }
    ViewController* old = selectedViewController();
    bool visible = appearanceState() == AppearanceState::appeared;
    View* container = viewIfLoaded();
    ViewController* next = tabs_[index].get();
    // Loaded before the transitions start, so loading does not fall between the begin and end
    // calls.
    if (container) next->view();
    if (visible && old) old->beginAppearanceTransition(false, false);
    if (visible) next->beginAppearanceTransition(true, false);
    if (old && old->viewIfLoaded() && container && old->viewIfLoaded()->superview() == container) {
        old->viewIfLoaded()->removeFromSuperview();
    }
    // Must come before placeBelowTabBar, whose layout pass would otherwise look at the old tab and
    // leave the new one without its frame.
    selected_ = index;
    if (container) placeBelowTabBar(*container, *next);
    if (visible && old) old->endAppearanceTransition();
    if (visible) next->endAppearanceTransition();
    next->updateTraitsIfNeeded();
    bar_->setNeedsDisplay();
}

// Null or a controller that is not a tab matches nothing and leaves the selection as it is.
void TabBarController::setSelectedViewController(ViewController* controller) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].get() == controller) setSelectedIndex(i);
    }
}

bool TabBarController::selectTabAsUser(std::size_t index) {
    requireMainThread("TabBarController::selectTabAsUser");
    if (index >= tabs_.size()) return false;
    // Held by a shared pointer so it survives a delegate that replaces the tabs during these
    // calls.
    auto chosen = tabs_[index];
    if (delegate_ && !delegate_->tabBarControllerShouldSelect(*this, *chosen)) return false;
    // Tapping the current tab returns its navigation stack to the root. The delegate is asked
    // before and told after in this case too.
    if (index == selected_) {
        if (auto* nav = dynamic_cast<NavigationController*>(chosen.get())) nav->popToRootViewControllerAnimated(true);
    } else {
        setSelectedIndex(index);
    }
    if (delegate_) delegate_->tabBarControllerDidSelect(*this, *chosen);
    return true;
}

}  // namespace platform
