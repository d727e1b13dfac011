#pragma once
// A scroll view: content larger than the view, seen through its bounds. The content offset is
// the bounds' origin; a pan of its recogniser moves it (kept inside the content unless the view
// bounces), and every change of offset tells the delegate. Tables and text views build on it.
//
// Thread: main queue only. The delegate is not owned.
#include "platform/ui/View.hpp"

#include <memory>

namespace platform {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

enum class ScrollViewKeyboardDismissMode { none = 0, onDrag = 1, interactive = 2 };

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(Rect frame);

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets);
    // The content inset (the layer does not add the safe area on its own).
    EdgeInsets adjustedContentInset() const { return contentInset_; }
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets insets) { indicatorInsets_ = insets; changed(); }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    // Whether a drag that starts along one axis stays on it (kept for the screens that set it;
    // a pan here moves along both axes either way).
    bool isDirectionalLockEnabled() const { return directionalLockEnabled_; }
    void setDirectionalLockEnabled(bool enabled) { directionalLockEnabled_ = enabled; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool paging) { pagingEnabled_ = paging; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; changed(); }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; changed(); }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }
    ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
    void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { keyboardDismissMode_ = mode; }
    bool isDragging() const { return dragging_; }
    ScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
    PanGestureRecognizer* panGestureRecognizer() const { return pan_.get(); }

    // The offsets the content may take: from -inset to content - bounds + inset.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Scrolls as little as needed to show `rect` (content coordinates), inside the content.
    void scrollRectToVisible(Rect rect, bool animated);

protected:
    // Called after every change of offset, before the delegate hears of it.
    virtual void didChangeContentOffset() {}

private:
    void panned(PanGestureRecognizer& pan);

    Size contentSize_{};
    EdgeInsets contentInset_{};
    EdgeInsets indicatorInsets_{};
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool pagingEnabled_ = false;
    bool directionalLockEnabled_ = false;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool scrollsToTop_ = true;
    bool dragging_ = false;
    ScrollViewKeyboardDismissMode keyboardDismissMode_ = ScrollViewKeyboardDismissMode::none;
    ScrollViewDelegate* delegate_ = nullptr;
    std::shared_ptr<PanGestureRecognizer> pan_;
    Point panStartOffset_{};
};

}  // namespace platform
