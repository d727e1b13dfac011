/*
 * Keeps one controller's view, appearance state, children and presented controller in step,
 * finishing each transition before the call returns. The view is made on the first call to view(),
 * and anything that shows the controller goes through that call. Showing and hiding are paired
 * begin and end steps over one state, which also reach the children whose views sit inside this
 * view. Presentations are stored on the topmost parent, so present, dismiss and the lookups climb
 * there first. Parent, presenter and view-owner links are raw pointers, so the code that drops an
 * owner must also clear them.
 */
#include "platform/ui/ViewController.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SplitViewController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/UIFault.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>

namespace platform {

// The cast holds because setSourceView is the only writer and takes a View. The reference is weak,
// so a view that has been destroyed reads as null and no longer counts as an anchor.
View* PopoverPresentationController::sourceView() const { return static_cast<View*>(sourceView_.get()); }
void PopoverPresentationController::setSourceView(View* view) { sourceView_ = view ? view->weak() : WeakResponder(); }

void TransitionCoordinator::animateAlongsideTransition(std::function<void()> animation, std::function<void()> completion) {
    // Both functions may be empty, and calling an empty std::function throws, hence the tests. The
    // completion is queued rather than called, so code that follows this call runs before it.
    if (animation) animation();
    if (completion) DispatchQueue::main().async(std::move(completion));
}

ViewController::ViewController() {
    // A nib sets the controller's view through the outlet "view".
    defineOutletSetter("view", OutletUse::optional, [this](const std::shared_ptr<Responder>& object) {
        auto v = std::dynamic_pointer_cast<View>(object);
        // The cast gives null for an object that is not a View. Refusing it here leaves the
        // current view in place.
        if (!v) return false;
        adoptView(std::move(v));
        return true;
    });
}

ViewController::ViewController(std::string nibName) : ViewController() { nibName_ = std::move(nibName); }

// Children and the presented controller are shared and may outlive this one, so their plain back
// links are cleared here. The presented view is also taken out of its superview, which would
// otherwise go on showing it.
ViewController::~ViewController() {
    if (presented_) {
        if (presented_->view_) presented_->view_->removeFromSuperview();
        presented_->presenting_ = nullptr;
    }
    for (auto& child : children_) child->parent_ = nullptr;
    if (view_ && view_->owningController_ == this) view_->owningController_ = nullptr;
}

// --- The view

void ViewController::adoptView(std::shared_ptr<View> view) {
    // Another controller may have adopted the view since, so the link is cleared only while it
    // still names this controller. Adopting the same view again works too: the link is cleared,
    // then set again. A null view leaves the controller unloaded, and the next view() loads
    // afresh.
    if (view_ && view_->owningController_ == this) view_->owningController_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->owningController_ = this;
}

View* ViewController::view() {
    requireMainThread("ViewController::view");
    // The flag stops recursion: a loadView that calls view() gets whatever is set so far, possibly
    // null, instead of starting a second load.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // A loadView override or a nib may end without setting a view. The plain one stands in, so
        // viewDidLoad has a view to work with.
        if (!view_) adoptView(std::make_shared<View>(Screen::main().bounds()));
        loadingView_ = false;
        viewDidLoad();
    }
    return view_.get();
}

std::shared_ptr<View> ViewController::viewShared() {
    view();
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) { adoptView(std::move(view)); }

void ViewController::loadView() {
    if (nibName_.empty()) {
        adoptView(std::make_shared<View>(Screen::main().bounds()));
        return;
    }
    auto objects = Nib::instantiate(nibName_, this);
    // The nib's "view" outlet calls adoptView during instantiation, so a view_ set by now means
    // there is nothing left to search for.
    if (!objects || view_) return;
    // A nib that does not connect "view" gives its first top-level view.
    for (auto& object : *objects) {
        if (auto v = std::dynamic_pointer_cast<View>(object)) {
            adoptView(std::move(v));
            return;
        }
    }
    reportUIFault("nib \"" + nibName_ + "\" has no view for its controller");
}

// --- Appearance

std::vector<ViewController*> ViewController::childrenForAppearance() const {
    std::vector<ViewController*> result;
    for (auto& child : children_) {
        // Children whose view is not loaded are left out, so forwarding appearance does not force
        // them to load.
        if (child->view_ && view_ && child->view_->isDescendantOf(view_.get())) result.push_back(child.get());
    }
    return result;
}

// Repeating the current direction does nothing, so callbacks are not doubled. Reversing midway is
// allowed: from appearing, a call with false goes straight to disappearing, and viewDidAppear is
// not called for the abandoned half.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    requireMainThread("ViewController::beginAppearanceTransition");
    if (isAppearing) {
        if (appearance_ == AppearanceState::appeared || appearance_ == AppearanceState::appearing) return;
        // Loading comes first so that viewDidLoad runs before viewWillAppear.
        view();
        appearance_ = AppearanceState::appearing;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::disappeared || appearance_ == AppearanceState::disappearing) return;
        appearance_ = AppearanceState::disappearing;
        viewWillDisappear(animated);
    }
    lastAnimated_ = animated;
    // The children told now are remembered, because views may move before the end step and it must
    // reach the same controllers. The references are weak, so a child destroyed in between is
    // skipped.
    appearanceForwarded_.clear();
    if (shouldAutomaticallyForwardAppearanceMethods()) {
        for (ViewController* child : childrenForAppearance()) {
            appearanceForwarded_.push_back(child->weak());
            child->beginAppearanceTransition(isAppearing, animated);
        }
    }
}

// Completes whichever half is under way, this controller first and then its children. Without a
// matching begin it does nothing, so a stray end calls no callbacks.
void ViewController::endAppearanceTransition() {
    if (appearance_ == AppearanceState::appearing) {
        appearance_ = AppearanceState::appeared;
        viewDidAppear(lastAnimated_);
    } else if (appearance_ == AppearanceState::disappearing) {
        appearance_ = AppearanceState::disappeared;
        viewDidDisappear(lastAnimated_);
    } else {
        return;
    }
    // The list is moved out first, since a callback may begin a new transition that refills the
    // member while this loop runs.
    auto forwarded = std::move(appearanceForwarded_);
    appearanceForwarded_.clear();
    for (auto& weakChild : forwarded) {
        if (auto* child = static_cast<ViewController*>(weakChild.get())) child->endAppearanceTransition();
    }
}

void ViewController::viewDidMoveToWindow(bool inWindow) {
    if (!parent_ || !parent_->shouldAutomaticallyForwardAppearanceMethods()) return;
    // Only a parent that has fully appeared triggers this. While the parent is still appearing or
    // disappearing, its own begin and end calls carry the child, and acting here as well would
    // double the callbacks.
    if (inWindow && parent_->appearance_ == AppearanceState::appeared && appearance_ == AppearanceState::disappeared) {
        beginAppearanceTransition(true, false);
        endAppearanceTransition();
    } else if (!inWindow && appearance_ == AppearanceState::appeared) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
}

// --- Containment

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    requireMainThread("ViewController::addChildViewController");
    if (!child || child.get() == this) return;
    if (child->parent_ == this) return;
    // A controller has one parent at a time, so it leaves the old one first, with the removal
    // callback. The shared_ptr argument keeps it alive in between.
    if (child->parent_) child->removeFromParentViewController();
    child->movingToParent_ = true;
    // During this callback the moving flag is set but parent_ is still null; the new parent is
    // passed only as the argument.
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    children_.push_back(child);
    child->movingToParent_ = false;
}

void ViewController::removeFromParentViewController() {
    requireMainThread("ViewController::removeFromParentViewController");
    ViewController* parent = parent_;
    if (!parent) return;
    // The parent may hold the last reference. Without this copy, erasing the child below would
    // destroy this object while the method is still using it.
    auto keep = sharedFromOwner();
    movingFromParent_ = true;
    // Overrides for this child go with it, as do entries whose controller no longer exists.
    std::erase_if(parent->childOverrides_, [this](auto& o) { return o.first.get() == this || !o.first; });
    parent->children_.erase(std::remove_if(parent->children_.begin(), parent->children_.end(),
                                           [this](auto& c) { return c.get() == this; }),
                            parent->children_.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
    movingFromParent_ = false;
}

// Finds the shared_ptr through whoever owns this controller: parent, then presenter, then window.
// A controller held only by other code gives null.
std::shared_ptr<ViewController> ViewController::sharedFromOwner() const {
    if (parent_) {
        for (auto& c : parent_->children_) {
            if (c.get() == this) return c;
        }
    }
    if (presenting_ && presenting_->presented_.get() == this) return presenting_->presented_;
    if (rootOfWindow_ && rootOfWindow_->root_.get() == this) return rootOfWindow_->root_;
    return nullptr;
}

// --- Traits

TraitCollection ViewController::traitCollection() const {
    // Recursion reaches the topmost controller first, then merges each parent's override on the
    // way down, so the nearest parent's is applied last. The topmost takes its window's traits,
    // else its presenter's, else values worked out from the screen.
    if (parent_) {
        TraitCollection base = parent_->traitCollection();
        if (auto o = parent_->overrideTraitCollectionForChildViewController(this)) base = TraitCollection::merged(base, *o);
        return base;
    }
    if (Window* w = window()) return w->traitCollection();
    if (presenting_) return presenting_->traitCollection();
    return TraitCollection::forWindow(Screen::main().bounds().size, Application::shared().userInterfaceIdiom(),
                                      Screen::main().scale());
}

void ViewController::setOverrideTraitCollection(std::optional<TraitCollection> traits, ViewController* child) {
    if (!child) return;
    // The old entry is always dropped, so a child has at most one override, and passing no traits
    // simply removes it.
    std::erase_if(childOverrides_, [child](auto& o) { return o.first.get() == child || !o.first; });
    if (traits) childOverrides_.emplace_back(child->weak(), *traits);
    child->updateTraitsIfNeeded();
}

std::optional<TraitCollection> ViewController::overrideTraitCollectionForChildViewController(const ViewController* child) const {
    for (auto& [who, traits] : childOverrides_) {
        if (who.get() == child) return traits;
    }
    return std::nullopt;
}

void ViewController::updateTraitsIfNeeded() {
    TraitCollection now = traitCollection();
    if (!lastTraits_ || *lastTraits_ != now) {
        std::optional<TraitCollection> previous = lastTraits_;
        // Stored before the callbacks, so one that calls updateTraitsIfNeeded again finds equal
        // traits and does not loop. On the first call the previous value is empty and the
        // callbacks still run.
        lastTraits_ = now;
        containerTraitsWillChange(now);
        traitCollectionDidChange(previous);
    }
    // The walk goes down even when nothing changed here, because an override may have changed
    // below. It uses a copy, since callbacks may add or remove children.
    auto children = children_;
    for (auto& child : children) child->updateTraitsIfNeeded();
    if (auto presented = presented_) presented->updateTraitsIfNeeded();
}

void ViewController::viewWillTransitionToSize(Size size, TransitionCoordinator* coordinator) {
    auto children = children_;
    for (auto& child : children) child->viewWillTransitionToSize(size, coordinator);
    if (auto presented = presented_) presented->viewWillTransitionToSize(size, coordinator);
}

void ViewController::collectHierarchy(const std::shared_ptr<ViewController>& controller,
                                      std::vector<std::shared_ptr<ViewController>>& into) {
    // The search gives each controller one place and also ends any cycle. For A with children B
    // and C, where B has child E and A presents D, the order is A, B, E, C, D.
    if (!controller || std::find(into.begin(), into.end(), controller) != into.end()) return;
    into.push_back(controller);
    for (const auto& child : controller->children_) collectHierarchy(child, into);
    collectHierarchy(controller->presented_, into);
}

// --- Presentation

ViewController* ViewController::presentationHost() {
    // For a screen in a navigation controller in a tab bar controller, the host is the tab bar
    // controller. Any controller in that tree therefore shares one presentation slot.
    ViewController* host = this;
    while (host->parent_) host = host->parent_;
    return host;
}

// Asked at presentation and again at dismissal, so the style must stay the same in between, or the
// presenter's disappearing and appearing calls would not pair up.
bool ViewController::drivesPresenterAppearance() const {
    switch (modalPresentationStyle_) {
    case ModalPresentationStyle::fullScreen:
    case ModalPresentationStyle::currentContext:
    case ModalPresentationStyle::automatic:
    case ModalPresentationStyle::none:
        return true;
    default:
        return false;
    }
}

ViewController* ViewController::presentedViewController() const {
    const ViewController* host = this;
    while (host->parent_) host = host->parent_;
    return host->presented_.get();
}

ViewController* ViewController::presentingViewController() const {
    // Unlike the presented lookup, this climb stops at the first controller that has a presenter
    // of its own.
    const ViewController* host = this;
    while (host->parent_ && !host->presenting_) host = host->parent_;
    return host->presenting_;
}

PopoverPresentationController* ViewController::popoverPresentationController() {
    if (modalPresentationStyle_ != ModalPresentationStyle::popover) return nullptr;
    // Made on first request and kept, so settings survive a change of style and back, though other
    // styles return null.
    if (!popover_) popover_ = std::make_unique<PopoverPresentationController>();
    return popover_.get();
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    requireMainThread("ViewController::presentViewController");
    if (!controller) return;
    ViewController* host = presentationHost();
    // One presentation per host: a second must come from the presented controller itself. Ignored
    // requests do not run the completion.
    if (host->presented_) {
        consolePrint("Warning: a controller that is already presenting was asked to present another; ignored");
        return;
    }
    Window* w = host->window();
    if (!w) {
        consolePrint("Warning: a controller whose view is not in a window was asked to present; ignored");
        return;
    }
    if (auto* popover = controller->popoverPresentationController(); popover && !popover->hasAnchor() &&
                                                                     Application::shared().userInterfaceIdiom() == UserInterfaceIdiom::pad) {
        reportUIFault("a popover was presented without a source view or bar button item");
    }
    auto keep = controller;
    ViewController* vc = controller.get();
    // Both links are set before the view loads, so viewDidLoad can already see its presenter and
    // take traits from it.
    vc->presenting_ = host;
    host->presented_ = controller;
    vc->beingPresented_ = true;
    bool drives = vc->drivesPresenterAppearance();
    vc->view();
    // The callback order is presenter will disappear, new controller will appear, presenter did
    // disappear, new controller did appear.
    if (drives) host->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    vc->view_->setFrame(w->bounds());
    vc->view_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    w->addSubview(vc->view_);
    w->layoutIfNeeded();
    // The presenter's view leaves only after the new one is in the window. Its forwarded children
    // are already disappearing, so leaving the window does not trigger their callbacks twice.
    if (drives && host->view_ && host->view_->superview() == w) host->view_->removeFromSuperview();
    if (drives) host->endAppearanceTransition();
    vc->endAppearanceTransition();
    vc->beingPresented_ = false;
    vc->updateTraitsIfNeeded();
    if (completion) completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    requireMainThread("ViewController::dismissViewControllerAnimated");
    ViewController* host = presentationHost();
    // If A presents B and B presents C, calling this on B removes C; calling it on B again finds
    // nothing presented and removes B through A. Calling it on A removes C, then B.
    if (!host->presented_) {
        // Not presenting: the controller itself (or its container) was presented.
        host = host->presenting_;
        if (!host) return;
    }
    // Holds the controller until the end, since resetting the host's reference below may release
    // the last other one.
    auto keep = host->presented_;
    ViewController* vc = keep.get();
    // Whatever the presented controller presents goes first.
    if (vc->presented_) vc->dismissViewControllerAnimated(false);
    Window* w = vc->window();
    vc->beingDismissed_ = true;
    bool drives = vc->drivesPresenterAppearance();
    vc->beginAppearanceTransition(false, animated);
    if (drives) {
        // The presenter's view returns beneath the outgoing one before that is removed. It takes
        // the window's current bounds, which may have changed while it was away.
        if (w && host->view_ && !host->view_->superview()) {
            host->view_->setFrame(w->bounds());
            w->insertSubviewBelow(host->view_, vc->view_.get());
        }
        host->beginAppearanceTransition(true, animated);
    }
    if (w) w->layoutIfNeeded();
    if (vc->view_) vc->view_->removeFromSuperview();
    vc->endAppearanceTransition();
    if (drives) host->endAppearanceTransition();
    // The links last until the did-callbacks have run, so viewDidDisappear can still find its
    // presenter. Presenting on this host from those callbacks is ignored because the slot is
    // taken; the completion runs after it is free.
    host->presented_.reset();
    vc->presenting_ = nullptr;
    vc->beingDismissed_ = false;
    if (completion) completion();
}

// --- Bars and containers

TabBarItem& ViewController::tabBarItem() {
    // The item is made on first use with the title known by then; setTitle keeps an existing item
    // up to date.
    if (!tabBarItem_) {
        tabBarItem_ = std::make_unique<TabBarItem>();
        if (title_) tabBarItem_->setTitle(*title_);
    }
    return *tabBarItem_;
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    toolbarItems_ = std::move(items);
    if (auto* nav = navigationController()) nav->refreshBars();
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller does not find itself, and the
    // nearest one wins. It does not cross a presentation: a presented controller without a parent
    // gets null. The two lookups below work the same way.
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* tab = dynamic_cast<TabBarController*>(p)) return tab;
    }
    return nullptr;
}

SplitViewController* ViewController::splitViewController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* split = dynamic_cast<SplitViewController*>(p)) return split;
    }
    return nullptr;
}

void ViewController::setTitle(std::optional<std::string> title) {
    title_ = title;
    navigationItem_.setTitle(title);
    // Clearing the title empties the navigation item's but leaves the tab item's last text.
    if (tabBarItem_ && title) tabBarItem_->setTitle(*title);
}

InterfaceOrientationMask ViewController::supportedInterfaceOrientations() const {
    return Application::shared().userInterfaceIdiom() == UserInterfaceIdiom::pad ? InterfaceOrientationMask::all
                                                                                 : InterfaceOrientationMask::allButUpsideDown;
}

void ViewController::showViewController(std::shared_ptr<ViewController> controller, Responder*) {
    if (auto* nav = navigationController()) {
        nav->pushViewController(std::move(controller), true);
    } else {
        presentViewController(std::move(controller), true);
    }
}

void ViewController::showDetailViewController(std::shared_ptr<ViewController> controller, Responder* sender) {
    if (auto* split = splitViewController()) {
        split->showDetailViewController(std::move(controller), sender);
    } else {
        // Goes through the virtual method, so an override of showViewController also handles
        // details outside a split view.
        showViewController(std::move(controller), sender);
    }
}

void ViewController::performSegueWithIdentifier(const std::string& identifier, Responder* sender) {
    requireMainThread("ViewController::performSegueWithIdentifier");
    if (!storyboard_) {
        reportUIFault("segue \"" + identifier + "\" was performed by a controller that no storyboard made");
        return;
    }
    storyboard_->performSegue(*this, identifier, sender);
}

// Reads the view directly, so asking for the window does not load it.
Window* ViewController::window() const { return view_ ? view_->window() : nullptr; }

Responder* ViewController::nextResponder() const {
    // Events climb the view tree first, then the containers, then the presenter. A controller with
    // none of these ends the chain.
    if (view_ && view_->superview()) return view_->superview();
    if (parent_) return parent_;
    if (presenting_) return presenting_;
    return nullptr;
}

}  // namespace platform
