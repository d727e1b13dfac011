/*
 * Scrolls by moving the bounds' origin: drags, settling and scrolling from code go through
 * setContentOffset, which asks for layout, then calls the subclass hook and the delegate. The pan
 * handler remembers the offset at the start of a drag and works out each step from it. When the
 * drag ends, the offset is rounded to a page if paging is on, then clamped to the range that
 * content size, insets and bounds allow. Moves happen at once; the callbacks for the end of an
 * animation or deceleration follow directly.
 */
#include "platform/ui/ScrollView.hpp"

#include "platform/ui/UIThread.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

ScrollView::ScrollView() : ScrollView(Rect{}) {}

ScrollView::ScrollView(Rect frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<PanGestureRecognizer>();
    // The handler holds a plain `this`, so the recogniser must not fire once the view is gone.
    pan_->addHandler([this](GestureRecognizer& g) { panned(static_cast<PanGestureRecognizer&>(g)); });
    addGestureRecognizer(pan_);
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    changed();
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    requireMainThread("ScrollView::setContentOffset");
    Rect b = bounds();
    // Skips layout and callbacks when nothing moves, which also ends the recursion if a delegate
    // sets the same offset again from scrollViewDidScroll.
    if (b.origin == offset) return;
    setBounds(Rect{offset, b.size});
    setNeedsLayout();
    didChangeContentOffset();
    if (delegate_) delegate_->scrollViewDidScroll(*this);
    if (animated && delegate_) delegate_->scrollViewDidEndScrollingAnimation(*this);
}

void ScrollView::setContentInset(EdgeInsets insets) {
    contentInset_ = insets;
    setNeedsLayout();
    changed();
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
    Size s = bounds().size;
    Point min = minimumContentOffset();
    // The outer max covers content smaller than the view: 200 points in a view of 667 without
    // insets give max(0, -467) = 0. The maximum is thus never below the minimum, as std::clamp
    // requires.
    return {std::max(min.x, contentSize_.width + contentInset_.right - s.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - s.height)};
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
    Rect visible = bounds();
    Point offset = visible.origin;
    // The near edge is tested second, against the offset already adjusted, so a rect larger than
    // the view ends up aligned at its left or top edge.
    if (rect.maxX() > visible.maxX()) offset.x = rect.maxX() - visible.width();
    if (rect.minX() < offset.x) offset.x = rect.minX();
    if (rect.maxY() > visible.maxY()) offset.y = rect.maxY() - visible.height();
    if (rect.minY() < offset.y) offset.y = rect.minY();
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    offset.x = std::clamp(offset.x, min.x, max.x);
    offset.y = std::clamp(offset.y, min.y, max.y);
    setContentOffset(offset, animated);
}

void ScrollView::panned(PanGestureRecognizer& pan) {
    if (!scrollEnabled_) return;
    switch (pan.state()) {
    case GestureRecognizerState::began:
        panStartOffset_ = contentOffset();
        dragging_ = true;
        if (delegate_) delegate_->scrollViewWillBeginDragging(*this);
        break;
    case GestureRecognizerState::changed: {
        Point t = pan.translationInView(this);
        // Content follows the finger: from offset 100, a drag of 30 to the left (t.x = -30) gives
        // 130.
        Point offset{panStartOffset_.x - t.x, panStartOffset_.y - t.y};
        Point min = minimumContentOffset();
        Point max = maximumContentOffset();
        bool canScrollX = contentSize_.width > bounds().size.width || alwaysBounceHorizontal_;
        bool canScrollY = contentSize_.height > bounds().size.height || alwaysBounceVertical_;
        if (!canScrollX) offset.x = panStartOffset_.x;
        if (!canScrollY) offset.y = panStartOffset_.y;
        if (!bounces_) {
            offset.x = std::clamp(offset.x, min.x, max.x);
            offset.y = std::clamp(offset.y, min.y, max.y);
        }
        setContentOffset(offset);
        break;
    }
    case GestureRecognizerState::ended:
    case GestureRecognizerState::cancelled: {
        dragging_ = false;
        // A bounce settles back inside the content; paging settles on a page.
        Point offset = contentOffset();
        Point min = minimumContentOffset();
        Point max = maximumContentOffset();
        // The size test keeps the division from meeting zero. In a view 320 wide, offset 500 is
        // 1.56 pages, rounds to 2 and gives 640.
        if (pagingEnabled_ && bounds().size.width > 0 && bounds().size.height > 0) {
            offset.x = std::round(offset.x / bounds().size.width) * bounds().size.width;
            offset.y = std::round(offset.y / bounds().size.height) * bounds().size.height;
        }
        offset.x = std::clamp(offset.x, min.x, max.x);
        offset.y = std::clamp(offset.y, min.y, max.y);
        bool moves = offset != contentOffset();
        if (delegate_) delegate_->scrollViewDidEndDragging(*this, moves);
        if (moves) {
            setContentOffset(offset);
            if (delegate_) delegate_->scrollViewDidEndDecelerating(*this);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace platform
