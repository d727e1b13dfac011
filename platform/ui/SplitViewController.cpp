/*
 * Keeps up to two child controllers side by side, or folds them into one while the width is
 * compact. Changes to the columns go through replaceColumns, which pairs the appearance and parent
 * calls with the view changes and ends in relayout. relayout tells the delegate of a new display
 * mode, then forces a layout pass in which the root view calls back into layoutColumns for the
 * frames. collapsed_ has to be set before the columns are replaced, because the display mode, the
 * widths and the choice of attached views are read from it.
 */
#include "platform/ui/SplitViewController.hpp"

#include "platform/ui/ContainerView.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

SplitViewController::SplitViewController() = default;

void SplitViewController::loadView() {
    auto container = std::make_shared<ContainerView>(Screen::main().bounds(), [this] { layoutColumns(); });
    setView(container);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (collapsed_ && i > 0) break;
        container->addSubview(columns_[i]->viewShared());
    }
}

// The mode in force, not the one asked for: automatic resolves to allVisible, and a collapsed
// split view reports primaryHidden whatever was preferred. layoutColumns ignores the mode while
// collapsed, so the primary still gets the full width.
SplitViewControllerDisplayMode SplitViewController::displayMode() const {
    if (collapsed_) return SplitViewControllerDisplayMode::primaryHidden;
    if (preferredDisplayMode_ == SplitViewControllerDisplayMode::automatic) return SplitViewControllerDisplayMode::allVisible;
    return preferredDisplayMode_;
}

void SplitViewController::setPreferredDisplayMode(SplitViewControllerDisplayMode mode) {
    preferredDisplayMode_ = mode;
    relayout();
}

void SplitViewController::setPreferredPrimaryColumnWidthFraction(double fraction) {
    primaryFraction_ = std::clamp(fraction, 0.0, 1.0);
    relayout();
}

// Uses the screen's width until the view is loaded. The result is a whole number: 1024 at the
// default fraction 0.4 is 409.6, so 410.
double SplitViewController::primaryColumnWidth() const {
    Rect b = viewIfLoaded() ? viewIfLoaded()->bounds() : Screen::main().bounds();
    if (collapsed_) return b.size.width;
    return std::round(b.size.width * primaryFraction_);
}

void SplitViewController::relayout() {
    SplitViewControllerDisplayMode mode = displayMode();
    // Effective modes are compared, so going from automatic to allVisible tells the delegate
    // nothing. The delegate hears of a change before the frames move.
    if (mode != lastDisplayMode_) {
        if (delegate_) delegate_->splitViewControllerWillChangeDisplayMode(*this, mode);
        lastDisplayMode_ = mode;
    }
    if (View* v = viewIfLoaded()) {
        v->setNeedsLayout();
        if (Window* w = v->window()) {
            w->layoutIfNeeded();
        } else {
            v->layoutIfNeeded();
        }
    }
}

void SplitViewController::layoutColumns() {
    View* v = viewIfLoaded();
    if (!v) return;
    Rect b = v->bounds();
    SplitViewControllerDisplayMode mode = displayMode();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        View* cv = columns_[i]->viewIfLoaded();
        // Skips a view that is not attached here, such as a secondary held back while collapsed.
        if (!cv || cv->superview() != v) continue;
        if (collapsed_ || columns_.size() == 1) {
            cv->setFrame(Rect{0, 0, b.size.width, b.size.height});
        } else if (i == 0) {
            double w = primaryColumnWidth();
            cv->setFrame(Rect{0, 0, w, b.size.height});
            cv->setHidden(mode == SplitViewControllerDisplayMode::primaryHidden);
        } else {
            // With both columns visible a gap of 1 follows the primary: in a width of 1024 the
            // secondary starts at 411 and gets 613. At fraction 1 it would start past the edge,
            // hence the floor of 0 on its width.
            double x = mode == SplitViewControllerDisplayMode::allVisible ? primaryColumnWidth() + 1 : 0;
            cv->setFrame(Rect{x, 0, std::max(0.0, b.size.width - x), b.size.height});
        }
    }
}

std::vector<ViewController*> SplitViewController::childrenForAppearance() const {
    std::vector<ViewController*> result;
    for (auto& c : columns_) {
        if (c->viewIfLoaded() && viewIfLoaded() && c->viewIfLoaded()->isDescendantOf(viewIfLoaded())) result.push_back(c.get());
    }
    return result;
}

// Swaps the columns by comparing the old and new lists. A controller in both lists keeps its
// parent and gets no appearance calls from here; the others are sent through a full leave or
// arrival.
void SplitViewController::replaceColumns(std::vector<std::shared_ptr<ViewController>> next) {
    requireMainThread("SplitViewController");
    bool visible = appearanceState() == AppearanceState::appeared;
    View* container = viewIfLoaded();
    // This copy keeps the leaving controllers alive while they are used through raw pointers,
    // after columns_ has dropped them.
    auto old = columns_;
    std::vector<ViewController*> leaving, arriving;
    for (auto& c : old) {
        if (std::find(next.begin(), next.end(), c) == next.end()) leaving.push_back(c.get());
    }
    for (auto& c : next) {
        if (std::find(old.begin(), old.end(), c) == old.end()) arriving.push_back(c.get());
    }
    for (auto* c : arriving) {
        // Loads the view before the appearance calls begin.
        if (container) c->view();
    }
    if (visible) {
        for (auto* c : leaving) c->beginAppearanceTransition(false, false);
    }
    for (auto& c : next) {
        if (std::find(arriving.begin(), arriving.end(), c.get()) != arriving.end()) addChildViewController(c);
    }
    columns_ = next;
    // The secondary stays a child but is not attached while collapsed, so it is not sent an
    // appearance transition either.
    bool shownNow[2] = {true, !collapsed_};
    if (container) {
        for (auto* c : leaving) {
            if (c->viewIfLoaded() && c->viewIfLoaded()->superview() == container) c->viewIfLoaded()->removeFromSuperview();
        }
        for (std::size_t i = 0; i < columns_.size() && i < 2; ++i) {
            View* cv = columns_[i]->viewIfLoaded();
            if (!shownNow[i]) {
                if (cv && cv->superview() == container) cv->removeFromSuperview();
                continue;
            }
            if (std::find(arriving.begin(), arriving.end(), columns_[i].get()) != arriving.end() && visible) {
                columns_[i]->beginAppearanceTransition(true, false);
            }
            if (!cv || cv->superview() != container) container->addSubview(columns_[i]->viewShared());
        }
    }
    for (auto* c : leaving) {
        if (visible) c->endAppearanceTransition();
        auto keep = c->sharedFromOwner();
        c->willMoveToParentViewController(nullptr);
        c->removeFromParentViewController();
    }
    // Lays out before the arrivals are told they have appeared, so they see their final frames.
    relayout();
    for (auto* c : arriving) {
        // A secondary held back by the collapsed state was not begun, and so is not ended.
        if (visible && c->appearanceState() == AppearanceState::appearing) c->endAppearanceTransition();
        c->didMoveToParentViewController(this);
        c->updateTraitsIfNeeded();
    }
}

// Nulls and repeats are dropped before the cut to two, so {a, null, a, b, c} becomes {a, b}.
void SplitViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    std::vector<std::shared_ptr<ViewController>> next;
    for (auto& c : controllers) {
        if (c && std::find(next.begin(), next.end(), c) == next.end()) next.push_back(c);
    }
    if (next.size() > 2) next.resize(2);
    replaceColumns(std::move(next));
    // Already collapsed, but the new secondary still has to be folded onto the primary.
    if (collapsed_ && columns_.size() == 2) collapse();
}

void SplitViewController::collapse() {
    collapsed_ = true;
    if (columns_.size() == 2) {
        auto primary = columns_[0];
        auto secondary = columns_[1];
        bool handled = delegate_ && delegate_->splitViewControllerCollapseSecondary(*this, *secondary, *primary);
        // The secondary leaves this parent before it is pushed onto the navigation controller; the
        // local pointer keeps it alive in between.
        replaceColumns({primary});
        if (!handled) {
            if (auto* nav = dynamic_cast<NavigationController*>(primary.get())) nav->pushViewController(secondary, false);
        }
    }
    relayout();
}

void SplitViewController::expand() {
    collapsed_ = false;
    if (columns_.size() == 1) {
        auto primary = columns_[0];
        std::shared_ptr<ViewController> secondary;
        if (delegate_) secondary = delegate_->splitViewControllerSeparateSecondary(*this, *primary);
        if (!secondary) {
            // The root stays behind: a stack of one gives nothing back, and the split view then
            // expands with the primary alone.
            if (auto* nav = dynamic_cast<NavigationController*>(primary.get()); nav && nav->viewControllers().size() > 1) {
                secondary = nav->popViewControllerAnimated(false);
            }
        }
        if (secondary) {
            replaceColumns({primary, secondary});
            return;
        }
    }
    relayout();
}

// Acts only when compactness differs from the current state, so repeated traits do not collapse or
// expand twice.
void SplitViewController::containerTraitsWillChange(const TraitCollection& traits) {
    bool compact = traits.horizontalSizeClass == UserInterfaceSizeClass::compact;
    if (compact && !collapsed_) {
        collapse();
    } else if (!compact && collapsed_) {
        expand();
    }
}

void SplitViewController::showDetailViewController(std::shared_ptr<ViewController> controller, Responder* sender) {
    if (!controller) return;
    if (collapsed_) {
        if (!columns_.empty()) {
            if (auto* nav = dynamic_cast<NavigationController*>(columns_[0].get())) {
                nav->pushViewController(std::move(controller), true);
                return;
            }
        }
        ViewController::showViewController(std::move(controller), sender);
        return;
    }
    // Expanded, the controller replaces the secondary and the primary stays untouched. With no
    // columns yet, it becomes the primary.
    std::vector<std::shared_ptr<ViewController>> next;
    if (!columns_.empty()) next.push_back(columns_[0]);
    next.push_back(std::move(controller));
    replaceColumns(std::move(next));
}

// Pushes onto the primary's stack whether collapsed or not; without a navigation controller there,
// the base class decides.
void SplitViewController::showViewController(std::shared_ptr<ViewController> controller, Responder* sender) {
    if (!columns_.empty()) {
        if (auto* nav = dynamic_cast<NavigationController*>(columns_[0].get())) {
            nav->pushViewController(std::move(controller), true);
            return;
        }
    }
    ViewController::showViewController(std::move(controller), sender);
}

}  // namespace platform
