/*
 * Keeps a stack of controllers, the view of the top one and the navigation bar in step. Push, pop
 * and replace each build the next stack and pass it to changeStack, which compares it with the old
 * one, swaps the top views and sends the parent, appearance and delegate calls in order.
 * refreshBars then gives the bar the items of the stack and hooks their change handlers to
 * syncItemViews, so a later edit of an item reaches the bar without a stack change. Back taps and
 * the pan gesture return to the same path through popViewControllerAnimated.
 */
#include "platform/ui/NavigationController.hpp"

#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/ContainerView.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/Renderer+Kinds.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/UIFault.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>

namespace platform {

NavigationBarAppearance& NavigationBar::appearance() {
    static NavigationBarAppearance appearance;
    return appearance;
}

void NavigationBar::resetAppearanceForTesting() { appearance() = NavigationBarAppearance(); }

// The appearance is copied once, here, so changing it later leaves existing bars as they are. An
// unset tint is not passed on, which keeps the tint handling of View.
NavigationBar::NavigationBar() {
    const NavigationBarAppearance& a = appearance();
    if (a.titleTextAttributes) titleTextAttributes_ = *a.titleTextAttributes;
    barTintColor_ = a.barTintColor;
    if (a.tintColor) setTintColor(a.tintColor);
}

void NavigationBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    changed();
    // Translucency decides in contentFrame whether the content starts below the bar or runs under
    // it, so the superview has to lay out again.
    if (superview()) superview()->setNeedsLayout();
}

NavigationItem* NavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }

// With the items home, list, detail the top item is detail and this one is list; a lone root has
// none.
NavigationItem* NavigationBar::backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }

// No value means that no back button is shown, and tapBackButton relies on that to refuse the pop.
std::optional<std::string> NavigationBar::backButtonTitle() const {
    NavigationItem* top = topItem();
    NavigationItem* below = backItem();
    if (!top || !below || top->hidesBackButton() || top->leftBarButtonItem()) return std::nullopt;
    if (auto back = below->backBarButtonItem()) return back->title();
    if (below->title()) return *below->title();
    return std::string("Back");
}

// Works out which views the top item needs, then changes only the difference, so a view that stays
// is not removed and added again. Items without a custom view get no subview; they are still told
// which bar displays them.
void NavigationBar::syncItemViews() {
    std::vector<std::shared_ptr<View>> wanted;
    if (NavigationItem* top = topItem()) {
        if (top->titleView()) wanted.push_back(top->titleView());
        for (auto& item : top->leftBarButtonItems()) {
            item->setDisplayingBar(this);
            if (item->customView()) wanted.push_back(item->customView());
        }
        for (auto& item : top->rightBarButtonItems()) {
            item->setDisplayingBar(this);
            if (item->customView()) wanted.push_back(item->customView());
        }
    }
    if (NavigationItem* below = backItem(); below && below->backBarButtonItem()) below->backBarButtonItem()->setDisplayingBar(this);
    for (auto& v : itemViews_) {
        // A view that has meanwhile moved to another superview is left there.
        if (std::find(wanted.begin(), wanted.end(), v) == wanted.end() && v->superview() == this) v->removeFromSuperview();
    }
    for (auto& v : wanted) {
        if (v->superview() != this) addSubview(v);
    }
    itemViews_ = std::move(wanted);
    setNeedsLayout();
    setNeedsDisplay();
}

void NavigationBar::layoutSubviews() {
    NavigationItem* top = topItem();
    if (!top) return;
    Rect b = bounds();
    if (auto title = top->titleView()) {
        Size s = title->frame().size;
        // The title view keeps its own size and is only centred.
        title->setCenter(Point{b.midX(), b.midY()});
        (void)s;
    }
    // The left items start at the leading edge and the right items at the trailing one: a
    // right-to-left bar mirrors them.
    const bool rtl = effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft;
    // fromLeft is the distance in left-to-right terms. In a bar 320 wide, a view 40 wide at 8 gets
    // x = 8, or 320 - 8 - 40 = 272 when mirrored; a height of 30 in a bar of 44 gives y = 7.
    auto place = [&](View& v, double fromLeft) {
        Size s = v.frame().size;
        double x = rtl ? b.width() - fromLeft - s.width : fromLeft;
        v.setFrame(Rect{x, (b.height() - s.height) / 2, s.width, s.height});
    };
    double x = 8;
    for (auto& item : top->leftBarButtonItems()) {
        if (auto v = item->customView()) {
            place(*v, x);
            x += v->frame().width() + 8;
        }
    }
    // Runs inwards from the far edge, so the first right item is the outermost. In a width of 320,
    // views 40 and 30 wide start at 312 - 40 = 272 and 264 - 30 = 234. The width comes off before
    // placing because place takes the near edge.
    double right = b.width() - 8;
    for (auto& item : top->rightBarButtonItems()) {
        if (auto v = item->customView()) {
            right -= v->frame().width();
            place(*v, right);
            right -= 8;
        }
    }
}

bool NavigationBar::userTap(Point point) {
    const rendering::NavigationBarLayout layout = rendering::navigationBarLayout(*this);
    for (const auto& slot : layout.items) {
        // The first slot hit settles the tap: a disabled item returns false and the back button is
        // not tried.
        if (slot.frame.contains(point)) return slot.item->isEnabled() && slot.item->sendAction();
    }
    // A bar that no navigation controller made has a null controller_, and its back button takes
    // no tap.
    if (layout.back && layout.back->frame.contains(point) && controller_) {
        return controller_->popViewControllerAnimated(true) != nullptr;
    }
    return false;
}

namespace {

// What the interactive pop gesture does: what back does on the bar. It pops when the bar shows
// the back button; when the top screen put its own left item in the back button's place, that
// item's action runs (the screen decides what back does); with the back button hidden and
// nothing in its place, or the bar hidden, nothing happens.
void goBackByGesture(NavigationController& navigation) {
    if (navigation.viewControllers().size() < 2 || navigation.isNavigationBarHidden()) return;
    // Returning after a pop matters: the code below would otherwise look at the left item of the
    // screen just revealed.
    if (navigation.tapBackButton()) return;
    std::shared_ptr<BarButtonItem> own = navigation.topViewController()->navigationItem().leftBarButtonItem();
    if (!own || !own->isEnabled()) return;
    // A control used as the custom view gets the event a finger would cause, so its own handlers
    // run instead of the item's action. Any other custom view falls through to the item's action.
    if (auto control = std::dynamic_pointer_cast<Control>(own->customView())) {
        if (control->isEnabled()) control->sendActionsForControlEvents(ControlEvents::touchUpInside);
        return;
    }
    own->sendAction();
}

}  // namespace

// The bar exists from construction on, so it can be styled and given items before the view loads.
NavigationController::NavigationController() {
    bar_ = std::make_shared<NavigationBar>();
    bar_->controller_ = this;
    popRecognizer_ = std::make_shared<PanGestureRecognizer>();
    popRecognizer_->addHandler([this](GestureRecognizer& g) {
        if (g.state() != GestureRecognizerState::ended) return;
        // There is no minimum distance: a pan that ends 1 to the right of its start goes back, one
        // that ends at 0 or to the left does not.
        if (static_cast<PanGestureRecognizer&>(g).translationInView(nullptr).x > 0) goBackByGesture(*this);
    });
}

// The default constructor runs first because changeStack needs bar_. A null root leaves the stack
// empty.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController() {
    if (root) changeStack({std::move(root)}, false);
}

NavigationController::~NavigationController() {
    // Controllers are shared and may outlive this object, while their handlers hold a plain
    // pointer to the bar.
    for (auto& c : stack_) c->navigationItem().setChangeHandler({});
}

void NavigationController::loadView() {
    auto container = std::make_shared<ContainerView>(Screen::main().bounds(), [this] { layoutContent(); });
    setView(container);
    container->addSubview(bar_);
    container->addGestureRecognizer(popRecognizer_);
    // Changes made to the stack before the view loaded inserted no views, so the current top view
    // goes in here, at index 0 to lie under the bar.
    if (ViewController* top = topViewController()) container->insertSubview(top->viewShared(), 0);
    refreshBars();
}

NavigationBar& NavigationController::navigationBar() { return *bar_; }

ViewController* NavigationController::visibleViewController() const {
    if (ViewController* presented = presentedViewController()) return presented;
    return topViewController();
}

// With an opaque bar at y = 20 and 44 high in a container of 320 by 480, the content starts at 64
// and is 416 high; with a hidden or translucent bar it takes all 480. The result reads the bar's
// frame, so that has to be set first.
Rect NavigationController::contentFrame() const {
    Rect b = viewIfLoaded() ? viewIfLoaded()->bounds() : Screen::main().bounds();
    Rect content{0, 0, b.size.width, b.size.height};
    if (!barHidden_ && !bar_->isTranslucent()) {
        double top = bar_->frame().maxY();
        content = Rect{0, top, b.size.width, std::max(0.0, b.size.height - top)};
    }
    return content;
}

void NavigationController::layoutContent() {
    View* v = viewIfLoaded();
    if (!v) return;
    double top = v->safeAreaInsets().top;
    bar_->setFrame(Rect{0, top, v->bounds().size.width, barHeight});
    bar_->setHidden(barHidden_);
    v->bringSubviewToFront(bar_.get());
    // The top view is placed only while it sits directly in this container.
    if (ViewController* c = topViewController(); c && c->viewIfLoaded() && c->viewIfLoaded()->superview() == v) {
        c->viewIfLoaded()->setFrame(contentFrame());
    }
}

// The bar keeps plain pointers to items owned by the stack's controllers, so this must run after
// each stack change, before removed controllers can go away. Every item gets a handler, not just
// the top one, because the item below supplies the back button.
void NavigationController::refreshBars() {
    bar_->items_.clear();
    for (auto& c : stack_) {
        bar_->items_.push_back(&c->navigationItem());
        c->navigationItem().setChangeHandler([bar = bar_.get()] { bar->syncItemViews(); });
    }
    bar_->syncItemViews();
}

// The top controller counts only once its view is inside this one's; until then no child is
// reported.
std::vector<ViewController*> NavigationController::childrenForAppearance() const {
    ViewController* top = topViewController();
    if (top && top->viewIfLoaded() && viewIfLoaded() && top->viewIfLoaded()->isDescendantOf(viewIfLoaded())) return {top};
    return {};
}

void NavigationController::changeStack(std::vector<std::shared_ptr<ViewController>> next, bool animated) {
    requireMainThread("NavigationController");
    // A controller appears once in a stack.
    std::vector<std::shared_ptr<ViewController>> unique;
    // The first occurrence wins: a, b, a becomes a, b with b on top. Null entries are dropped.
    for (auto& c : next) {
        if (c && std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(c);
    }
    next = std::move(unique);
    // This copy also keeps the leaving controllers alive until the end, after stack_ has been
    // replaced.
    auto old = stack_;
    std::shared_ptr<ViewController> oldTop = old.empty() ? nullptr : old.back();
    std::shared_ptr<ViewController> newTop = next.empty() ? nullptr : next.back();
    std::vector<std::shared_ptr<ViewController>> added, removed;
    for (auto& c : next) {
        if (std::find(old.begin(), old.end(), c) == old.end()) added.push_back(c);
    }
    for (auto& c : old) {
        if (std::find(next.begin(), next.end(), c) == next.end()) removed.push_back(c);
    }
    // New controllers get their parent before their views load; didMoveToParentViewController
    // waits until the transition is over.
    for (auto& c : added) addChildViewController(c);
    if (newTop && delegate_) delegate_->navigationControllerWillShow(*this, *newTop, animated);
    bool visible = appearanceState() == AppearanceState::appeared;
    View* container = viewIfLoaded();
    // With the same top there is no view swap and no appearance call. Going from a, b, c to a, c
    // only removes b and makes a the source of the back button. The delegate is called either way.
    if (oldTop != newTop) {
        // The stack is the new one while the views load and appear, as a pushed screen that sets
        // up its back button in viewDidLoad expects.
        stack_ = next;
        // Loads the view before the appearance calls start, and guarantees that viewIfLoaded() is
        // not null below.
        if (newTop && container) newTop->view();
        if (visible && oldTop) oldTop->beginAppearanceTransition(false, animated);
        if (visible && newTop) newTop->beginAppearanceTransition(true, animated);
        if (container) {
            if (oldTop && oldTop->viewIfLoaded() && oldTop->viewIfLoaded()->superview() == container) {
                oldTop->viewIfLoaded()->removeFromSuperview();
            }
            if (newTop) {
                newTop->viewIfLoaded()->setFrame(contentFrame());
                newTop->viewIfLoaded()->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
                container->insertSubviewBelow(newTop->viewShared(), bar_.get());
            }
        }
        refreshBars();
        if (container) {
            container->setNeedsLayout();
            // Layout is forced now so that the arriving view has its final frame before its
            // did-appear call.
            if (Window* w = container->window()) {
                w->layoutIfNeeded();
            } else {
                container->layoutIfNeeded();
            }
        }
        if (visible && oldTop) oldTop->endAppearanceTransition();
        if (visible && newTop) newTop->endAppearanceTransition();
    } else {
        stack_ = next;
        refreshBars();
    }
    for (auto& c : removed) {
        // From here on, edits to a removed controller's item no longer reach the bar.
        c->navigationItem().setChangeHandler({});
        c->willMoveToParentViewController(nullptr);
        c->removeFromParentViewController();
    }
    for (auto& c : added) c->didMoveToParentViewController(this);
    if (newTop) newTop->updateTraitsIfNeeded();
    if (newTop && delegate_) delegate_->navigationControllerDidShow(*this, *newTop, animated);
}

// An empty list is accepted and takes the last view out; the delegate is not called then, as there
// is no controller to show.
void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    changeStack(std::move(controllers), animated);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    // changeStack would silently drop the second occurrence and leave the top unchanged, so a
    // repeated push is reported instead.
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        reportUIFault("a controller was pushed onto a navigation stack that already holds it");
        return;
    }
    auto next = stack_;
    next.push_back(std::move(controller));
    changeStack(std::move(next), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped.
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    auto next = stack_;
    next.pop_back();
    changeStack(std::move(next), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return {};
    // The popped controllers are returned bottom first: home, list, detail returns list, detail.
    std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + 1, stack_.end());
    changeStack({stack_.front()}, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(ViewController* controller, bool animated) {
    auto it = std::find_if(stack_.begin(), stack_.end(), [controller](auto& c) { return c.get() == controller; });
    // An unknown controller and one already on top both leave nothing to pop.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    changeStack(std::vector<std::shared_ptr<ViewController>>(stack_.begin(), it + 1), animated);
    return popped;
}

// The animated flag is ignored. The bar hides at once, and the layout request lets the content
// take or give up its space.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    bar_->setHidden(hidden);
    if (View* v = viewIfLoaded()) v->setNeedsLayout();
}

void NavigationController::setToolbarHidden(bool hidden, bool) { toolbarHidden_ = hidden; }

bool NavigationController::tapBackButton() {
    // A left item of the top screen removes the back button title, so this returns false and the
    // gesture runs that item instead.
    if (!bar_->backButtonTitle() || barHidden_) return false;
    return popViewControllerAnimated(true) != nullptr;
}

InterfaceOrientationMask NavigationController::supportedInterfaceOrientations() const {
    // The top screen decides; an empty stack falls back to the base class.
    if (ViewController* top = topViewController()) return top->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

}  // namespace platform
