/*
 * Implements the view tree: geometry, subviews, coordinate conversion, hit testing, constraints,
 * layout and animation calls. Superviews own their subviews through shared pointers, while the
 * links back up are plain pointers that must be cleared whenever a view leaves or its superview
 * dies. Changes do not lay out or draw at once; they set flags and tell the window at the root, if
 * there is one. `layoutIfNeeded` later applies the constraint pins, calls `layoutSubviews` and
 * then goes down the tree. Position is held as bounds plus centre, and the frame is derived from
 * these and the layer's anchor and transform.
 */
#include "platform/ui/View.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/UIFault.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace platform {

// The fallback at the end of the search in `View::tintColor`, used when no view up to the root has
// a tint of its own.
Color systemTintColor() { return Color::rgba(0, 122 / 255.0, 1); }

View::View() : View(Rect{}) {}

View::View(Rect frame) {
    // The layer reports its own changes back through these handlers, so code that sets a property
    // on `layer()` directly can still cause a redraw. They capture `this`, and the layer is a
    // member of the view.
    layer_.setChangeHandlers([this] { setNeedsDisplay(); }, [this] { geometryChanged(); });
    bounds_ = Rect{0, 0, frame.size.width, frame.size.height};
    // The centre is the frame's midpoint, which suits an anchor of (0.5, 0.5). A frame of {10, 20,
    // 100, 50} gives bounds {0, 0, 100, 50} and centre {60, 45}.
    center_ = Point{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
}

View::~View() {
    // Subviews and recognizers are shared and may outlive this view, so their plain pointers back
    // to it are cleared.
    for (auto& sub : subviews_) sub->superview_ = nullptr;
    for (auto& g : gestures_) g->view_ = nullptr;
}

// --- Geometry

Point View::anchorInBounds() const {
    // The anchor is a fraction of the size, counted from the bounds' origin. With bounds {0, 50,
    // 100, 200} and an anchor of (0.5, 0.5) the result is {50, 150}.
    Point a = layer_.anchorPoint();
    return {bounds_.origin.x + a.x * bounds_.size.width, bounds_.origin.y + a.y * bounds_.size.height};
}

// Lays the size out around the anchor at zero, transforms that rectangle and shifts it to the
// centre. With size 100 by 50, centre {60, 45} and a middle anchor this gives {10, 20, 100, 50}; a
// scale of 2 makes it {-40, -5, 200, 100}. The bounds' origin plays no part, so scrolling content
// leaves the frame alone.
Rect View::frame() const {
    Point a = layer_.anchorPoint();
    Rect local{-a.x * bounds_.size.width, -a.y * bounds_.size.height, bounds_.size.width, bounds_.size.height};
    return layer_.affineTransform().apply(local).offsetBy(center_.x, center_.y);
}

void View::setFrame(Rect frame) {
    requireMainThread("View::setFrame");
    if (layer_.affineTransform().isIdentity()) {
        Size oldSize = bounds_.size;
        Point a = layer_.anchorPoint();
        bounds_.size = frame.size;
        // The reverse of `frame()` without a transform: the centre goes where the anchor falls
        // inside the new frame. The bounds' origin is kept.
        center_ = {frame.origin.x + a.x * frame.size.width, frame.origin.y + a.y * frame.size.height};
        // A pure move does not touch the subviews, as their frames are relative to this view.
        if (oldSize != bounds_.size) resizeSubviews(oldSize);
    } else {
        // A transformed view keeps its size; only its place moves.
        Rect current = this->frame();
        // Shifting the centre by the difference puts the transformed frame's origin where it was
        // asked for. The size in `frame` is ignored.
        center_.x += frame.origin.x - current.origin.x;
        center_.y += frame.origin.y - current.origin.y;
    }
    geometryChanged();
}

void View::setBounds(Rect bounds) {
    requireMainThread("View::setBounds");
    // The centre stays, so a new size grows or shrinks the frame around the anchor. A new origin
    // alone shifts the content and needs a redraw but no resizing.
    Size oldSize = bounds_.size;
    bounds_ = bounds;
    if (oldSize != bounds_.size) resizeSubviews(oldSize);
    geometryChanged();
}

void View::setCenter(Point center) {
    center_ = center;
    geometryChanged();
}

void View::geometryChanged() {
    setNeedsDisplay();
    // The superview is marked as well, because the area the view has left shows the superview's
    // content again.
    if (superview_) superview_->setNeedsDisplay();
}

// Called after `bounds_` has its new size, hence the old one as a parameter. Layout is requested
// even when autoresizing is off, since constraints and `layoutSubviews` also depend on the size.
void View::resizeSubviews(Size oldSize) {
    setNeedsLayout();
    if (!autoresizesSubviews_) return;
    // Shares a size change along one axis among the flexible parts in proportion to their lengths.
    // Growing from 100 to 200 with left 20, width 60 and right 20, where left and width are
    // flexible: left gets 100 * 20 / 80 = 25 and becomes 45, width gets 75 and becomes 135, and
    // right stays 20. The last part needs no output, as it is what remains.
    auto spread = [](double delta, double first, bool firstFlex, double middle, bool middleFlex, double last,
                     bool lastFlex, double& outFirst, double& outMiddle) {
        double total = (firstFlex ? first : 0) + (middleFlex ? middle : 0) + (lastFlex ? last : 0);
        int count = int(firstFlex) + int(middleFlex) + int(lastFlex);
        outFirst = first;
        outMiddle = middle;
        if (count == 0) return;
        // When the flexible parts add up to nothing there are no proportions to go by, so each
        // gets an equal share.
        auto share = [&](double part) { return total > 0 ? delta * part / total : delta / count; };
        if (firstFlex) outFirst += share(first);
        if (middleFlex) outMiddle += share(middle);
    };
    for (auto& sub : subviews_) {
        AutoresizingMask m = sub->autoresizingMask_;
        if (m == AutoresizingMask::none) continue;
        Rect f = sub->frame();
        double x = f.origin.x, w = f.size.width, y = f.origin.y, h = f.size.height;
        double nx, nw, ny, nh;
        spread(bounds_.size.width - oldSize.width, x, hasFlag(m, AutoresizingMask::flexibleLeftMargin), w,
               hasFlag(m, AutoresizingMask::flexibleWidth), oldSize.width - x - w,
               hasFlag(m, AutoresizingMask::flexibleRightMargin), nx, nw);
        spread(bounds_.size.height - oldSize.height, y, hasFlag(m, AutoresizingMask::flexibleTopMargin), h,
               hasFlag(m, AutoresizingMask::flexibleHeight), oldSize.height - y - h,
               hasFlag(m, AutoresizingMask::flexibleBottomMargin), ny, nh);
        // A shrinking superview may drive a length below zero, so it stops at 0. `setFrame`
        // resizes the subview's own subviews in turn, which carries the change down the tree.
        sub->setFrame(Rect{nx, ny, std::max(0.0, nw), std::max(0.0, nh)});
    }
}

void View::setCornerRadius(double radius) {
    // Clipping follows the radius: setting 0 turns it off again, even if it had been switched on
    // through the layer.
    layer_.setCornerRadius(radius);
    layer_.setMasksToBounds(radius > 0);
}

// --- Appearance

void View::setHidden(bool hidden) {
    // Setting the same value again is silent, so `subviewVisibilityChanged` reaches the superview
    // only on a real change.
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    changed();
    if (superview_) {
        superview_->setNeedsDisplay();
        superview_->subviewVisibilityChanged(this);
    }
}

void View::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    changed();
}

void View::setBackgroundColor(std::optional<Color> color) {
    backgroundColor_ = color;
    changed();
}

Color View::tintColor() const {
    // The nearest view with its own tint wins, starting with this one. Nothing is cached, so a
    // view moved to another superview takes on the tint there.
    for (const View* v = this; v; v = v->superview_) {
        if (v->tintColor_) return *v->tintColor_;
    }
    return systemTintColor();
}

void View::setTintColor(std::optional<Color> color) {
    tintColor_ = color;
    changed();
    // Every descendant that inherits the tint hears of the change.
    std::vector<View*> pending{this};
    // Walks the tree with an explicit stack instead of recursion. It holds plain pointers, so an
    // override of `tintColorDidChange` must not destroy views still waiting in it.
    while (!pending.empty()) {
        View* v = pending.back();
        pending.pop_back();
        v->tintColorDidChange();
        for (auto& sub : v->subviews_) {
            // A subview with its own tint shields everything below it, so that whole branch is
            // left out.
            if (!sub->tintColor_) pending.push_back(sub.get());
        }
    }
}

bool View::isVisibleInWindow() const {
    for (const View* v = this; v; v = v->superview_) {
        // Each alpha is tested alone, not multiplied down the tree: two nested views at 0.05 both
        // pass. The limit is the one `hitTest` uses.
        if (v->hidden_ || v->alpha_ < 0.01) return false;
    }
    return window() != nullptr;
}

// Searches depth first, this view before its subviews, and returns the first match; with duplicate
// tags a deep match in an earlier subview beats a later direct subview.
View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (auto& sub : subviews_) {
        if (View* found = sub->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// --- Tree

Window* View::window() const {
    // The window is found by climbing to the root, not stored, so it cannot go stale when a branch
    // moves. A tree whose root is not a `Window` gives null, and a window gives itself.
    const View* root = this;
    while (root->superview_) root = root->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

// Runs twice per move: once with `before` true while the old tree still stands, once with false
// when the new one is in place. Views hear before their subviews. Moves within one window, or
// between trees without one, call no window hooks.
void View::notifyWindowChange(Window* oldWindow, Window* newWindow, bool before) {
    if (oldWindow == newWindow) return;
    if (before) {
        willMoveToWindow(newWindow);
    } else {
        didMoveToWindow();
        if (owningController_) owningController_->viewDidMoveToWindow(newWindow != nullptr);
    }
    // A copy: a hook may change the subviews.
    auto subs = subviews_;
    for (auto& sub : subs) sub->notifyWindowChange(oldWindow, newWindow, before);
}

void View::attach(std::shared_ptr<View> view, std::size_t index) {
    requireMainThread("View::addSubview");
    // `isDescendantOf` is asked of this view: if the newcomer is one of its ancestors, adding it
    // would close a loop and every climb to the root would run forever. A null view is refused
    // here too.
    if (!view || view.get() == this || isDescendantOf(view.get())) {
        reportUIFault("a view cannot be added to itself or to one of its own subviews");
        return;
    }
    if (view->superview_ == this) {
        // Moving within the same superview only changes the order.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
        // The index counts positions after the erase above, which `insertSubviewAbove` and
        // `insertSubviewBelow` allow for. Anything past the end is cut to the end. No hooks run,
        // as the superview stays the same.
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        changed();
        return;
    }
    // Both windows are read before the tree changes; after the detach below, the view's old window
    // could no longer be found. The same pair goes to both rounds of notification.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    view->willMoveToSuperview(this);
    view->notifyWindowChange(oldWindow, newWindow, true);
    // The old superview may have held the only other reference; the `view` parameter keeps the
    // view alive across the gap.
    if (view->superview_) view->detachFromSuperview();
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->didMoveToSuperview();
    view->notifyWindowChange(oldWindow, newWindow, false);
    didAddSubview(view.get());
    view->setNeedsLayout();
    setNeedsLayout();
    changed();
}

// The index is past the end, so `attach` puts the view last, which is in front. This also brings
// forward a view that is already a subview here.
void View::addSubview(std::shared_ptr<View> view) { attach(std::move(view), subviews_.size() + 1); }

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) { attach(std::move(view), index); }

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        if (subviews_[i].get() == sibling) {
            // When the view already sits before the sibling, taking it out moves the sibling down
            // one place. In [A, B, C], moving A above C passes 2: the erase leaves [B, C] and the
            // insert gives [B, C, A]. From behind the sibling, or from elsewhere, nothing shifts
            // and i + 1 is right.
            if (view->superview_ == this) {
                auto pos = std::find(subviews_.begin(), subviews_.end(), view) - subviews_.begin();
                attach(std::move(view), std::size_t(pos) < i ? i : i + 1);
            } else {
                attach(std::move(view), i + 1);
            }
            return;
        }
    }
    // An unknown or null sibling is no error: the view goes to the front.
    addSubview(std::move(view));
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        if (subviews_[i].get() == sibling) {
            // The same shift as in `insertSubviewAbove`: in [A, B, C], moving A below C passes 1,
            // and [B, C] becomes [B, A, C].
            if (view->superview_ == this) {
                auto pos = std::find(subviews_.begin(), subviews_.end(), view) - subviews_.begin();
                attach(std::move(view), std::size_t(pos) < i ? i - 1 : i);
            } else {
                attach(std::move(view), i);
            }
            return;
        }
    }
    addSubview(std::move(view));
}

// Cuts the two links and calls no hooks. It needs a superview, and the caller must hold a
// reference, since the erase can drop the last one while this method still uses the view; `attach`
// and `removeFromSuperview` both do.
void View::detachFromSuperview() {
    View* parent = superview_;
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [this](const std::shared_ptr<View>& v) { return v.get() == this; });
    if (it != parent->subviews_.end()) parent->subviews_.erase(it);
    superview_ = nullptr;
    parent->setNeedsDisplay();
}

void View::removeFromSuperview() {
    requireMainThread("View::removeFromSuperview");
    if (!superview_) return;
    // Kept alive until the hooks have run.
    std::shared_ptr<View> keep = sharedFromSuperview();
    Window* oldWindow = window();
    // If the first responder is this view or lies inside it, it is forced to resign while the
    // branch is still in the window, so the focus does not stay with a view that has left.
    if (oldWindow) {
        Responder* first = Responder::currentFirstResponder();
        auto* firstView = dynamic_cast<View*>(first);
        if (firstView && (firstView == this || firstView->isDescendantOf(this))) firstView->forceResignFirstResponder();
    }
    // The hooks announcing the move run while the tree is still whole, so they can look at the old
    // superview and window.
    superview_->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    notifyWindowChange(oldWindow, nullptr, true);
    // Constraints that tie this view to the tree it leaves go with it.
    for (View* ancestor = superview_; ancestor; ancestor = ancestor->superview_) {
        // The climb starts at the superview, so constraints held by this view or within its branch
        // stay and still apply when it is added elsewhere. Looking at all ancestors matters
        // because any of them may hold a constraint on a view deep in the branch.
        auto& list = ancestor->constraints_;
        for (auto it = list.begin(); it != list.end();) {
            View* a = (*it)->firstItem();
            View* b = (*it)->secondItem();
            bool inside = (a && (a == this || a->isDescendantOf(this))) || (b && (b == this || b->isDescendantOf(this)));
            if (inside) {
                (*it)->active_ = false;
                (*it)->installedOn_ = WeakResponder();
                // The constraint's fields are reset before this, as erasing may release the last
                // reference to it.
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    detachFromSuperview();
    didMoveToSuperview();
    notifyWindowChange(oldWindow, nullptr, false);
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    // The copy holds the view while it is out of the list. Its superview does not change, so no
    // hooks run. The last place is the front one, as `hitTest` searches from the end.
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    changed();
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    changed();
}

// A view is not its own descendant, which is why callers such as `attach` and `endEditing` compare
// for equality separately.
bool View::isDescendantOf(const View* view) const {
    for (const View* v = superview_; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

// Gets an owning pointer from the superview's list, so a view without a superview gives null even
// when someone else owns it.
std::shared_ptr<View> View::sharedFromSuperview() const {
    if (!superview_) return nullptr;
    for (auto& sub : superview_->subviews_) {
        if (sub.get() == this) return sub;
    }
    return nullptr;
}

// --- Coordinates

Point View::toSuperview(Point p) const {
    // Measures the point from the anchor, transforms that offset and adds it to the centre, which
    // is where the anchor lies in the superview.
    Point a = anchorInBounds();
    Point q = layer_.affineTransform().apply(Point{p.x - a.x, p.y - a.y});
    return {center_.x + q.x, center_.y + q.y};
}

Point View::fromSuperview(Point p) const {
    const AffineTransform& t = layer_.affineTransform();
    Point a = anchorInBounds();
    double x = p.x - center_.x - t.tx;
    double y = p.y - center_.y - t.ty;
    // Undoes `toSuperview` by inverting the transform. With a scale of 2, centre {100, 100} and
    // bounds 50 by 50 with a middle anchor, the superview's {110, 100} is 10 right of the centre
    // and maps to {30, 25}.
    double det = t.a * t.d - t.b * t.c;
    // A transform that flattens the view, such as a scale of 0, has no inverse; the anchor is
    // returned in place of a division by almost zero.
    if (std::abs(det) < 1e-12) return a;
    return {a.x + (t.d * x - t.c * y) / det, a.y + (-t.b * x + t.a * y) / det};
}

Point View::convertPointTo(Point point, const View* view) const {
    Point p = point;
    // Climbs to the root and then, when a target is given, descends from there with
    // `convertPointFrom`. The null in that call means root coordinates and ends the back and forth
    // between the two methods. Two views in separate trees are converted as though their roots
    // coincided.
    for (const View* v = this; v->superview_; v = v->superview_) p = v->toSuperview(p);
    if (!view) return p;
    return view->convertPointFrom(p, nullptr) ;
}

Point View::convertPointFrom(Point point, const View* view) const {
    Point p = view ? view->convertPointTo(point, nullptr) : point;
    // The path is collected from the bottom up and walked in reverse, because each `fromSuperview`
    // needs a point in the coordinates of the level above it. The root itself is left out, having
    // no superview to convert from.
    std::vector<const View*> chain;
    for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

Rect View::convertRectTo(Rect rect, const View* view) const {
    // All four corners are converted and boxed in, since rotation moves the extremes to other
    // corners. A 10 by 10 square turned by 45 degrees comes back about 14.1 wide and high.
    Point corners[4] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.minX(), rect.maxY()}, {rect.maxX(), rect.maxY()}};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (Point c : corners) {
        Point q = convertPointTo(c, view);
        x0 = std::min(x0, q.x); y0 = std::min(y0, q.y); x1 = std::max(x1, q.x); y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect View::convertRectFrom(Rect rect, const View* view) const {
    Point corners[4] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.minX(), rect.maxY()}, {rect.maxX(), rect.maxY()}};
    // Starting values far outside any real coordinate, so that the first corner replaces them all.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (Point c : corners) {
        Point q = convertPointFrom(c, view);
        x0 = std::min(x0, q.x); y0 = std::min(y0, q.y); x1 = std::max(x1, q.x); y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// --- Hit testing

View* View::hitTest(Point point) {
    // An invisible or disabled view hides its whole branch from touches, as the subviews are not
    // asked.
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
    // A subview reaching beyond these bounds gets no touches out there, unless `pointInside` is
    // overridden to accept them.
    if (!pointInside(point)) return nullptr;
    // Last to first, so of overlapping subviews the one drawn on top answers. Each gets the point
    // in its own coordinates.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        if (View* hit = (*it)->hitTest((*it)->fromSuperview(point))) return hit;
    }
    return this;
}

bool View::pointInside(Point point) const { return bounds_.contains(point); }

// --- Gestures

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    // A recognizer serves one view at a time, so it is taken off the old one first. That clears
    // `view_`, and the parameter keeps the recognizer alive meanwhile. Adding it again to the same
    // view changes nothing.
    if (recognizer->view_ && recognizer->view_ != this) recognizer->view_->removeGestureRecognizer(recognizer.get());
    if (recognizer->view_ == this) return;
    recognizer->view_ = this;
    gestures_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(gestures_.begin(), gestures_.end(), [recognizer](auto& g) { return g.get() == recognizer; });
    if (it == gestures_.end()) return;
    (*it)->view_ = nullptr;
    gestures_.erase(it);
}

// --- Constraints

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
    if (!constraint) return;
    // A constraint is held by one view at a time. Adding it again to its holder makes no second
    // entry but does make it active and request layout.
    if (View* old = constraint->installedOn(); old && old != this) old->removeConstraint(constraint.get());
    if (std::find(constraints_.begin(), constraints_.end(), constraint) == constraints_.end()) {
        constraints_.push_back(constraint);
    }
    constraint->installedOn_ = weak();
    constraint->active_ = true;
    setNeedsLayout();
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (auto& c : constraints) addConstraint(c);
}

void View::removeConstraint(const LayoutConstraint* constraint) {
    auto it = std::find_if(constraints_.begin(), constraints_.end(), [constraint](auto& c) { return c.get() == constraint; });
    if (it == constraints_.end()) return;
    (*it)->active_ = false;
    (*it)->installedOn_ = WeakResponder();
    constraints_.erase(it);
    setNeedsLayout();
}

EdgeInsets View::safeAreaInsets() const {
    Window* w = window();
    // Without a window there is nothing to keep clear of, so the insets are zero.
    if (!w) return {};
    EdgeInsets windowInsets = w->windowSafeAreaInsets();
    Rect inWindow = convertRectTo(bounds_, nullptr);
    Rect wb = w->bounds();
    EdgeInsets result;
    // Only the part of the window's inset that reaches into this view counts. With a top inset of
    // 20, a view starting 5 below the window's top gets 15, and one starting at 50 gets 0 because
    // of the lower limit.
    result.top = std::max(0.0, windowInsets.top - (inWindow.minY() - wb.minY()));
    result.left = std::max(0.0, windowInsets.left - (inWindow.minX() - wb.minX()));
    result.bottom = std::max(0.0, windowInsets.bottom - (wb.maxY() - inWindow.maxY()));
    result.right = std::max(0.0, windowInsets.right - (wb.maxX() - inWindow.maxX()));
    return result;
}

namespace {
enum class Axis { horizontal, vertical, none };

// Attributes not listed here give `Axis::none`, and `applyEdgePins` skips constraints that use
// them.
Axis axisOf(LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::left: case LayoutAttribute::right: case LayoutAttribute::leading: case LayoutAttribute::trailing:
    case LayoutAttribute::width: case LayoutAttribute::centerX: case LayoutAttribute::leftMargin:
    case LayoutAttribute::rightMargin: case LayoutAttribute::leadingMargin: case LayoutAttribute::trailingMargin:
    case LayoutAttribute::centerXWithinMargins:
        return Axis::horizontal;
    case LayoutAttribute::top: case LayoutAttribute::bottom: case LayoutAttribute::height: case LayoutAttribute::centerY:
    case LayoutAttribute::topMargin: case LayoutAttribute::bottomMargin: case LayoutAttribute::centerYWithinMargins:
        return Axis::vertical;
    default:
        return Axis::none;
    }
}

// Marks the attributes that swap sides in a right-to-left layout; `applyEdgePins` turns the sign
// of the constant for them.
bool isDirectional(LayoutAttribute attribute) {
    return attribute == LayoutAttribute::leading || attribute == LayoutAttribute::trailing ||
           attribute == LayoutAttribute::leadingMargin || attribute == LayoutAttribute::trailingMargin;
}

// The edge kinds the resolver works with, once leading and trailing are turned into left and right.
enum class Edge { minimum, maximum, center, size };

// A position or length together with the kind of edge it stands for, so that `applyEdgePins` can
// refuse pairs that do not belong together.
struct Resolved {
    Edge edge;
    double value;  // in the superview's content coordinates
};

// The value of `attribute` of the superview `s` itself, in its content coordinates.
std::optional<Resolved> superviewValue(const View& s, LayoutAttribute attribute) {
    double w = s.bounds().size.width, h = s.bounds().size.height;
    EdgeInsets m = s.layoutMargins();
    // With a width of 320 and side margins of 16, the trailing margin is a maximum at 304 from
    // left to right, but a minimum at 16 from right to left. Both the number and the kind of edge
    // change.
    bool rtl = s.effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft;
    switch (attribute) {
    case LayoutAttribute::left: return Resolved{Edge::minimum, 0};
    case LayoutAttribute::right: return Resolved{Edge::maximum, w};
    case LayoutAttribute::leading: return rtl ? Resolved{Edge::maximum, w} : Resolved{Edge::minimum, 0};
    case LayoutAttribute::trailing: return rtl ? Resolved{Edge::minimum, 0} : Resolved{Edge::maximum, w};
    case LayoutAttribute::top: return Resolved{Edge::minimum, 0};
    case LayoutAttribute::bottom: return Resolved{Edge::maximum, h};
    case LayoutAttribute::leftMargin: return Resolved{Edge::minimum, m.left};
    case LayoutAttribute::rightMargin: return Resolved{Edge::maximum, w - m.right};
    case LayoutAttribute::leadingMargin: return rtl ? Resolved{Edge::maximum, w - m.right} : Resolved{Edge::minimum, m.left};
    case LayoutAttribute::trailingMargin: return rtl ? Resolved{Edge::minimum, m.left} : Resolved{Edge::maximum, w - m.right};
    case LayoutAttribute::topMargin: return Resolved{Edge::minimum, m.top};
    case LayoutAttribute::bottomMargin: return Resolved{Edge::maximum, h - m.bottom};
    case LayoutAttribute::centerX: return Resolved{Edge::center, w / 2};
    case LayoutAttribute::centerY: return Resolved{Edge::center, h / 2};
    // The middle of the area inside the margins, which differs from `centerX` when they are
    // unequal: left 8 and right 24 in a width of 320 give 8 + 288 / 2 = 152.
    case LayoutAttribute::centerXWithinMargins: return Resolved{Edge::center, m.left + (w - m.left - m.right) / 2};
    case LayoutAttribute::centerYWithinMargins: return Resolved{Edge::center, m.top + (h - m.top - m.bottom) / 2};
    case LayoutAttribute::width: return Resolved{Edge::size, w};
    case LayoutAttribute::height: return Resolved{Edge::size, h};
    default: return std::nullopt;
    }
}

// Which edge of the subview an attribute names (margins of the subview itself are treated as its
// edges: the resolver places frames, not margins).
std::optional<Edge> subviewEdge(const View& s, LayoutAttribute attribute) {
    // The direction is asked of the subview itself, so its own semantic attribute decides which
    // side its leading edge is.
    bool rtl = s.effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft;
    switch (attribute) {
    case LayoutAttribute::left: case LayoutAttribute::top: case LayoutAttribute::leftMargin: case LayoutAttribute::topMargin:
        return Edge::minimum;
    case LayoutAttribute::right: case LayoutAttribute::bottom: case LayoutAttribute::rightMargin: case LayoutAttribute::bottomMargin:
        return Edge::maximum;
    case LayoutAttribute::leading: case LayoutAttribute::leadingMargin: return rtl ? Edge::maximum : Edge::minimum;
    case LayoutAttribute::trailing: case LayoutAttribute::trailingMargin: return rtl ? Edge::minimum : Edge::maximum;
    case LayoutAttribute::centerX: case LayoutAttribute::centerY: case LayoutAttribute::centerXWithinMargins:
    case LayoutAttribute::centerYWithinMargins:
        return Edge::center;
    case LayoutAttribute::width: case LayoutAttribute::height: return Edge::size;
    default: return std::nullopt;
    }
}

// What is known about one subview along one axis. A later `set` of the same kind overwrites the
// earlier one, so the order of the calls decides which pin wins.
struct AxisPins {
    std::optional<double> minimum, maximum, center, size;
    void set(Edge e, double v) {
        switch (e) {
        case Edge::minimum: minimum = v; break;
        case Edge::maximum: maximum = v; break;
        case Edge::center: center = v; break;
        case Edge::size: size = v; break;
        }
    }
    bool any() const { return minimum || maximum || center || size; }
    // The new origin and length along the axis, from the current ones.
    void apply(double& origin, double& length) const {
        // Two edges outrank everything: minimum 10 and maximum 110 give origin 10 and length 100,
        // whatever the size pin says. One edge uses the pinned or current length: maximum 110 with
        // size 50 starts at 60. The centre counts only without edges: centre 160 with size 50
        // starts at 135. A size alone leaves the origin.
        double len = size.value_or(length);
        if (minimum && maximum) {
            origin = *minimum;
            len = *maximum - *minimum;
        } else if (minimum) {
            origin = *minimum;
        } else if (maximum) {
            origin = *maximum - len;
        } else if (center) {
            origin = *center - len / 2;
        }
        // A maximum pinned before the minimum would give a negative length; it becomes 0.
        length = std::max(0.0, len);
    }
};
}  // namespace

// Places subviews directly from constraints in one pass, without solving equations. It handles
// equalities between a direct subview and this view, plus constant sizes; anything else, such as a
// constraint between two siblings, is skipped. `layoutIfNeeded` calls it before `layoutSubviews`.
void View::applyEdgePins() {
    // This view's constraints, and the constant sizes that the subviews hold themselves.
    auto ordered = constraints_;
    for (auto& sub : subviews_) {
        for (auto& c : sub->constraints_) {
            if (c->firstItem() == sub.get() && !c->secondItem()) ordered.push_back(c);
        }
    }
    if (ordered.empty()) return;
    // Lower priorities first, so that a stronger pin of the same edge wins.
    std::stable_sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a->priority() < b->priority(); });
    // One pair for each subview, horizontal pins first and vertical second. With equal priorities
    // the later constraint wins, because the sort is stable, and sizes held by the subviews come
    // after this view's own.
    std::map<View*, std::pair<AxisPins, AxisPins>> pins;
    for (auto& c : ordered) {
        if (!c->isActive() || c->relation() != LayoutRelation::equal) continue;
        View* a = c->firstItem();
        View* b = c->secondItem();
        Axis axis = axisOf(c->firstAttribute());
        if (!a || axis == Axis::none) continue;
        if (!b) {
            // A constant width or height of a subview.
            if (a->superview_ != this) continue;
            auto e = subviewEdge(*a, c->firstAttribute());
            // Without a second item only a width or height makes sense; an edge would have nothing
            // to be measured from.
            if (e != Edge::size) continue;
            auto& p = pins[a];
            (axis == Axis::horizontal ? p.first : p.second).set(Edge::size, c->constant());
            continue;
        }
        // Both attributes must lie on one axis, so a width tied to a height is not applied.
        if (axisOf(c->secondAttribute()) != axis) continue;
        View* sub = nullptr;
        LayoutAttribute subAttribute, superAttribute;
        double value;
        // Leading and trailing measure from the right in a right-to-left layout: a constant
        // that moves an edge towards the trailing side moves it leftwards there.
        double constant = c->constant();
        // In a right-to-left layout 320 wide, leading equal to leading plus 16 becomes 320 - 16 =
        // 304 as a maximum, so the subview's right edge lies 16 inside.
        if ((isDirectional(c->firstAttribute()) || isDirectional(c->secondAttribute())) &&
            effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft) {
            constant = -constant;
        }
        if (a->superview_ == this && b == this) {
            sub = a;
            subAttribute = c->firstAttribute();
            superAttribute = c->secondAttribute();
            auto sv = superviewValue(*this, superAttribute);
            if (!sv) continue;
            // The constraint read forwards: a trailing edge equal to this view's trailing edge
            // with constant -16 gives 320 * 1 - 16 = 304.
            value = sv->value * c->multiplier() + constant;
        } else if (b->superview_ == this && a == this) {
            sub = b;
            subAttribute = c->secondAttribute();
            superAttribute = c->firstAttribute();
            auto sv = superviewValue(*this, superAttribute);
            // Here the subview is the second item, so the equation is solved for it, and a
            // multiplier of 0 cannot be divided by. This view's trailing equal to the subview's
            // trailing plus 16 gives (320 - 16) / 1 = 304, the same place as the forward form.
            if (!sv || c->multiplier() == 0) continue;
            value = (sv->value - constant) / c->multiplier();
        } else {
            continue;
        }
        auto subE = subviewEdge(*sub, subAttribute);
        auto superE = superviewValue(*this, superAttribute);
        if (!subE || !superE) continue;
        // Only like with like: an edge to an edge, a centre to a centre, a size to a size.
        bool like = *subE == superE->edge || ((*subE == Edge::minimum || *subE == Edge::maximum) &&
                                              (superE->edge == Edge::minimum || superE->edge == Edge::maximum));
        if (!like) continue;
        auto& p = pins[sub];
        (axis == Axis::horizontal ? p.first : p.second).set(*subE, value);
    }
    for (auto& [sub, axes] : pins) {
        // `setFrame` would not change the size of a transformed view, so such subviews keep their
        // geometry.
        if (!sub->transform().isIdentity()) continue;
        Rect f = sub->frame();
        double x = f.origin.x, w = f.size.width, y = f.origin.y, h = f.size.height;
        axes.first.apply(x, w);
        axes.second.apply(y, h);
        // A changed size marks the subview for layout through `resizeSubviews`; `layoutIfNeeded`
        // reaches the subviews afterwards, so this is handled in the same pass.
        sub->setFrame(Rect{x, y, w, h});
    }
}

// --- Direction

void View::setSemanticContentAttribute(SemanticContentAttribute attribute) {
    semanticContentAttribute_ = attribute;
    // Leading and trailing pins may change sides, so a redraw alone would not do.
    setNeedsLayout();
    changed();
}

LayoutDirection View::effectiveUserInterfaceLayoutDirection() const {
    // Only this view's own attribute counts and superviews are not asked; a view without a forced
    // direction takes the application's.
    switch (semanticContentAttribute_) {
    case SemanticContentAttribute::forceLeftToRight:
    case SemanticContentAttribute::playback:
        return LayoutDirection::leftToRight;
    case SemanticContentAttribute::forceRightToLeft:
        return LayoutDirection::rightToLeft;
    default:
        return Application::shared().userInterfaceLayoutDirection();
    }
}

// --- Layout

void View::setNeedsLayout() {
    // The flag is kept even without a window. `attach` calls this again once the view is in its
    // new tree, and then the window hears of it.
    needsLayout_ = true;
    if (Window* w = window()) w->scheduleLayout();
}

void View::layoutIfNeeded() {
    requireMainThread("View::layoutIfNeeded");
    if (needsLayout_) {
        // Cleared before the work, so a `setNeedsLayout` made during layout is kept for the next
        // pass instead of being wiped at the end.
        needsLayout_ = false;
        ViewController* controller = owningController_;
        if (controller) controller->viewWillLayoutSubviews();
        // The pins come first, so `layoutSubviews` sees the pinned frames and may still change
        // them, and the controller's last hook sees the final result.
        applyEdgePins();
        layoutSubviews();
        if (controller) controller->viewDidLayoutSubviews();
    }
    // Subviews are visited even when this view was up to date, as a flag set deep in the tree is
    // not passed upwards. The copy keeps them alive and the loop steady if layout changes the
    // list.
    auto subs = subviews_;
    for (auto& sub : subs) sub->layoutIfNeeded();
}

// The plain view has no content to measure and answers with its current size, so `sizeToFit`
// changes something only where a subclass overrides this.
Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
    Size fitted = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame(Rect{f.origin, fitted});
}

// Returns true only when a first responder at or below this view gave up its place; false also
// when there was none here.
bool View::endEditing(bool force) {
    auto* first = dynamic_cast<View*>(Responder::currentFirstResponder());
    if (!first || (first != this && !first->isDescendantOf(this))) return false;
    if (first->resignFirstResponder()) return true;
    if (!force) return false;
    // Forced: the field's refusal is overridden.
    first->forceResignFirstResponder();
    return true;
}

bool View::becomeFirstResponder() {
    // Only a view in a window can take the keyboard.
    if (!window()) return false;
    return Responder::becomeFirstResponder();
}

Responder* View::nextResponder() const {
    // The chain passes through the controller that owns this view before it can go further up.
    if (owningController_) return owningController_;
    return superview_;
}

void View::draw(Canvas&, const Rect&) const {}

void View::setNeedsDisplay() {
    // The flag is set with or without a window; only a window is told that something has to be
    // drawn.
    needsDisplay_ = true;
    if (Window* w = window()) w->noteDisplayChange();
}

// --- Animations

namespace {
// One list shared by all forms of `View::animate`, created on first use and emptied by
// `resetAnimationLogForTesting`.
std::vector<AnimationRecord>& animationRecords() {
    static std::vector<AnimationRecord> records;
    return records;
}

// The changes are made at once, before this returns, so properties hold their final values
// immediately, even with a delay. Only the completion waits.
void runAnimation(AnimationRecord record, const std::function<void()>& animations,
                  std::function<void(bool)> completion) {
    requireMainThread("View::animate");
    // Recorded before the block runs, so an animation started inside it appears later in the log.
    animationRecords().push_back(record);
    if (animations) animations();
    if (completion) {
        // The completion comes after delay and duration together, 0.1 + 0.3 = 0.4 seconds for
        // example; negative values count as 0. It is told true each time, as nothing here
        // interrupts an animation.
        auto total = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(std::max(0.0, record.duration) + std::max(0.0, record.delay)));
        DispatchQueue::main().asyncAfter(total, [completion = std::move(completion)] { completion(true); });
    }
}
}  // namespace

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
    runAnimation(AnimationRecord{duration, 0, AnimationOptions::none, {}, {}}, animations, std::move(completion));
}

void View::animate(double duration, double delay, AnimationOptions options, std::function<void()> animations,
                   std::function<void(bool)> completion) {
    runAnimation(AnimationRecord{duration, delay, options, {}, {}}, animations, std::move(completion));
}

void View::animate(double duration, double delay, double springDamping, double initialSpringVelocity,
                   AnimationOptions options, std::function<void()> animations, std::function<void(bool)> completion) {
    runAnimation(AnimationRecord{duration, delay, options, springDamping, initialSpringVelocity}, animations,
                 std::move(completion));
}

// A reference to the live list, not a snapshot: later animations show up in it, and references to
// its elements may become invalid as it grows.
const std::vector<AnimationRecord>& View::animationLog() { return animationRecords(); }

void View::resetAnimationLogForTesting() { animationRecords().clear(); }

}  // namespace platform
