/*
 * Puts a root controller's view at the bottom of a window's view tree, tracks the key window and
 * routes taps into the tree. Replacing the root and first showing the window share one sequence:
 * begin the appearance transition, install the view, lay out, end the transition, then refresh
 * traits. Taps are hit-tested against a fresh layout and climb from the view that was hit towards
 * the window. Layout after a change is deferred to the main queue and coalesced by a flag.
 */
#include "platform/ui/Window.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/SplitViewController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/ViewController.hpp"

namespace platform {
namespace {
// The slot holds a weak reference, so it never keeps a window alive. keyWindow() casts the result
// straight to Window, which holds only as long as makeKeyWindow() is what fills the slot.
WeakResponder& keySlot() {
    static WeakResponder slot;
    return slot;
}
}  // namespace

Window::Window(Rect frame) : View(frame) {}

// The controller is shared and may outlive the window, so its back pointer is cleared here or it
// would dangle.
Window::~Window() {
    if (root_) root_->rootOfWindow_ = nullptr;
}

Window* Window::keyWindow() { return static_cast<Window*>(keySlot().get()); }

void Window::resetForTesting() { keySlot() = WeakResponder(); }

// Can be called again for a view already in place: the frame and mask are refreshed, and the
// superview check prevents a second insertion. Index 0 keeps the root's view beneath any subviews
// added directly to the window.
void Window::installRootView() {
    if (!root_) return;
    View* v = root_->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    if (v->superview() != this) insertSubview(root_->viewShared(), 0);
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    requireMainThread("Window::setRootViewController");
    if (controller == root_) return;
    // This copy keeps the old controller alive until its endAppearanceTransition below, after
    // root_ has let go of it.
    auto old = root_;
    // Read once, so each begin call gets its matching end even if an appearance callback hides the
    // window in between.
    bool visible = isShown();
    if (visible && old) old->beginAppearanceTransition(false, false);
    root_ = controller;
    if (root_) root_->rootOfWindow_ = this;
    if (visible && root_) root_->beginAppearanceTransition(true, false);
    if (old) {
        // Reads view_ directly and allows for null, because the old controller may have no view to
        // remove.
        if (old->view_ && old->view_->superview() == this) old->view_->removeFromSuperview();
        old->rootOfWindow_ = nullptr;
    }
    installRootView();
    layoutIfNeeded();
    if (visible && old) old->endAppearanceTransition();
    if (visible && root_) root_->endAppearanceTransition();
    if (root_) root_->updateTraitsIfNeeded();
}

void Window::makeKeyWindow() { keySlot() = weak(); }

void Window::makeKeyAndVisible() {
    requireMainThread("Window::makeKeyAndVisible");
    makeKeyWindow();
    setHidden(false);
    // A later call only makes the window key and unhides it; the root gets its appearance calls
    // here just once.
    if (shown_) return;
    shown_ = true;
    if (root_) {
        root_->beginAppearanceTransition(true, false);
        installRootView();
        layoutIfNeeded();
        root_->endAppearanceTransition();
        root_->updateTraitsIfNeeded();
    }
}

// A presented controller wins over a container's own content. For a tab controller whose selected
// tab is a navigation controller with an alert presented on its top screen, the walk goes tabs,
// navigation, screen, alert. An empty container has nothing to descend into and is itself the
// answer; without a root the result is null.
ViewController* Window::topViewController() const {
    ViewController* top = root_.get();
    while (top) {
        if (ViewController* presented = top->presentedViewController()) {
            top = presented;
        } else if (auto* nav = dynamic_cast<NavigationController*>(top); nav && nav->topViewController()) {
            top = nav->topViewController();
        } else if (auto* tab = dynamic_cast<TabBarController*>(top); tab && tab->selectedViewController()) {
            top = tab->selectedViewController();
        } else if (auto* split = dynamic_cast<SplitViewController*>(top); split && !split->viewControllers().empty()) {
            top = split->viewControllers().back().get();
        } else {
            break;
        }
    }
    return top;
}

// The first responder is shared by all windows, so it counts here only if it is a view whose
// window is this one.
Responder* Window::firstResponder() const {
    Responder* first = Responder::currentFirstResponder();
    auto* v = dynamic_cast<View*>(first);
    if (v && v->window() == this) return first;
    return nullptr;
}

bool Window::deliverTap(Point point) {
    requireMainThread("Window::deliverTap");
    // Hit testing reads frames, so pending layout must be applied first or the tap could land on a
    // view's old position.
    layoutIfNeeded();
    View* hit = hitTest(point);
    // The checks run in order for each view before moving to its superview, so the innermost taker
    // wins. A disabled control ends the walk with false instead of passing the tap to the views
    // around it.
    for (View* v = hit; v; v = v->superview()) {
        // A finger on a field or a text view gives it the keyboard, as on the device; a field
        // then takes the touch like any control.
        if (auto* field = dynamic_cast<TextField*>(v); field && field->isEnabled() && !field->isFirstResponder()) {
            field->becomeFirstResponder();
        }
        if (auto* text = dynamic_cast<TextView*>(v); text && !text->isFirstResponder() && text->canBecomeFirstResponder()) {
            if (text->becomeFirstResponder()) return true;
        }
        // A control under the finger wins over the recognisers of the views around it.
        if (auto* control = dynamic_cast<Control*>(v)) return control->isEnabled() && control->simulateTouchUpInside();
        // The bars draw their own items (a custom view is a subview, a control met above).
        // A tap on none of them goes on to the recognisers around the bar.
        if (auto* bar = dynamic_cast<NavigationBar*>(v); bar && bar->userTap(v->convertPointFrom(point, nullptr))) return true;
        if (auto* bar = dynamic_cast<TabBar*>(v); bar && bar->userTap(v->convertPointFrom(point, nullptr))) return true;
        // This is a copy of the list, so an action that adds or removes recognisers does not upset
        // the loop.
        auto recognizers = v->gestureRecognizers();
        for (auto& g : recognizers) {
            auto* tap = dynamic_cast<TapGestureRecognizer*>(g.get());
            if (!tap || !tap->isEnabled()) continue;
            // A recogniser that fires without cancelling touches lets the walk go on, so one tap
            // can run several recognisers and still select a row.
            if (tap->simulateTap(v->convertPointFrom(point, nullptr), 1, 1) && tap->cancelsTouchesInView()) return true;
        }
        if (auto* cell = dynamic_cast<TableViewCell*>(v)) {
            for (View* up = cell->superview(); up; up = up->superview()) {
                if (auto* table = dynamic_cast<TableView*>(up)) {
                    // Only the nearest enclosing table is asked. If it has no index path for the
                    // cell, the outer walk continues from the cell's superview.
                    if (auto path = table->indexPathForCell(cell)) return table->userSelectRow(*path);
                    break;
                }
            }
        }
    }
    return false;
}

TraitCollection Window::traitCollection() const {
    return TraitCollection::forWindow(bounds().size, Application::shared().userInterfaceIdiom(), Screen::main().scale());
}

void Window::transitionToSize(Size size) {
    requireMainThread("Window::transitionToSize");
    TransitionCoordinator coordinator;
    // The root is told before the frame changes, so it can still read the old size. The
    // coordinator is a local, so its pointer must not be kept beyond this call.
    if (root_) root_->viewWillTransitionToSize(size, &coordinator);
    Rect f = frame();
    setFrame(Rect{f.origin, size});
    layoutIfNeeded();
    // Traits are derived from the window's bounds, so they can be compared only once the new frame
    // is set.
    if (root_) root_->updateTraitsIfNeeded();
}

void Window::scheduleLayout() {
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    // Five changes in one turn queue one block. The block holds a weak handle because the window
    // may be gone by the time it runs.
    DispatchQueue::main().async([handle = weak()] {
        auto* w = static_cast<Window*>(handle.get());
        if (!w) return;
        // Cleared before the layout, so that a change made during it can schedule another pass.
        w->layoutScheduled_ = false;
        w->layoutIfNeeded();
    });
}

}  // namespace platform
