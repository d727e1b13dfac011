/*
 * Small controls that keep their state in plain fields and announce a visual change through
 * changed(). Setters called by the app send no control events; the methods that play the user's
 * part check that the control is enabled, use the same setters and then send the events, so
 * handlers read the new state. Indexes and page numbers out of range are clamped, ignored or
 * turned into no selection. The stack view differs: it keeps a list of arranged views beside its
 * subviews and computes their frames on each layout pass.
 */
#include "platform/ui/SimpleControls.hpp"

#include <algorithm>

namespace platform {

// --- ActivityIndicatorView

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) : style_(style) {
    // Relies on `style_` being set already in the initialiser list, since the size is chosen from
    // it.
    Size s = intrinsicContentSize();
    setFrame(Rect{0, 0, s.width, s.height});
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    invalidateIntrinsicContentSize();
    changed();
}

Color ActivityIndicatorView::color() const {
    // A colour set explicitly wins over the one that goes with the style.
    if (color_) return *color_;
    switch (style_) {
    case ActivityIndicatorViewStyle::whiteLarge:
    case ActivityIndicatorViewStyle::white:
        return Color::white(1);
    default:
        return Color::white(0.5);
    }
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // Applies the new rule at once: a stopped indicator disappears or comes back, while a spinning
    // one stays visible either way.
    setHidden(hides && !animating_);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
    changed();
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
    changed();
}

Size ActivityIndicatorView::intrinsicContentSize() const {
    switch (style_) {
    case ActivityIndicatorViewStyle::whiteLarge:
    case ActivityIndicatorViewStyle::large:
        return {37, 37};
    default:
        return {20, 20};
    }
}

// --- StackView

StackView::StackView() = default;

StackView::StackView(std::vector<std::shared_ptr<View>> arranged) {
    // Goes through the normal insertion, so null entries are dropped and a repeated view keeps
    // only its last place.
    for (auto& v : arranged) addArrangedSubview(std::move(v));
}

void StackView::addArrangedSubview(std::shared_ptr<View> view) { insertArrangedSubview(std::move(view), arranged_.size()); }

void StackView::insertArrangedSubview(std::shared_ptr<View> view, std::size_t index) {
    if (!view) return;
    // Erasing first makes a second insertion a move. The index then counts in the shortened list:
    // inserting A at 2 in [A, B, C] gives [B, C, A].
    std::erase(arranged_, view);
    arranged_.insert(arranged_.begin() + std::min(index, arranged_.size()), view);
    // A view that is already a child is not added again, so arranging it leaves its place among
    // the subviews alone.
    if (view->superview() != this) addSubview(view);
    setNeedsLayout();
}

void StackView::removeArrangedSubview(const View* view) {
    // Ends only the arrangement; the view stays a subview with its last frame until someone
    // removes it.
    std::erase_if(arranged_, [view](auto& v) { return v.get() == view; });
    setNeedsLayout();
}

// Keeps the arranged list in step when a child leaves by any other route, so layout does not place
// a view that is no longer here.
void StackView::willRemoveSubview(View* subview) { removeArrangedSubview(subview); }

void StackView::layoutSubviews() {
    std::vector<View*> shown;
    for (auto& v : arranged_) {
        if (!v->isHidden()) shown.push_back(v.get());
    }
    // From here on there is at least one view, which the divisions by `n` and the index `n - 1`
    // depend on.
    if (shown.empty()) return;
    bool horizontal = axis_ == LayoutConstraintAxis::horizontal;
    Rect b = bounds();
    double along = horizontal ? b.width() : b.height();
    double across = horizontal ? b.height() : b.width();
    // Returns the wanted size along and across the axis. A negative intrinsic value means that the
    // view has none in that direction, and its current frame is used instead.
    auto natural = [horizontal](const View* v) {
        Size intrinsic = v->intrinsicContentSize();
        Size frame = v->frame().size;
        double a = horizontal ? intrinsic.width : intrinsic.height;
        double c = horizontal ? intrinsic.height : intrinsic.width;
        if (a < 0) a = horizontal ? frame.width : frame.height;
        if (c < 0) c = horizontal ? frame.height : frame.width;
        return std::pair<double, double>{a, c};
    };
    std::size_t n = shown.size();
    std::vector<double> sizes(n);
    double gap = spacing_;
    double totalSpacing = spacing_ * double(n - 1);
    if (distribution_ == StackViewDistribution::fillEqually) {
        // Three views in 320 points with spacing 10 get (320 - 20) / 3 = 100 each.
        std::fill(sizes.begin(), sizes.end(), std::max(0.0, (along - totalSpacing) / double(n)));
    } else {
        double used = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sizes[i] = natural(shown[i]).first;
            used += sizes[i];
        }
        double rest = along - totalSpacing - used;
        if (distribution_ == StackViewDistribution::equalSpacing && n > 1 && rest > 0) {
            // Spare room goes into the gaps: views of 50, 60 and 30 in 200 points with spacing 10
            // leave 40, so each gap becomes 10 + 40 / 2 = 30. With a single view or no spare room,
            // the last branch applies instead.
            gap = spacing_ + rest / double(n - 1);
        } else if (distribution_ == StackViewDistribution::fillProportionally && used > 0) {
            // Scales all by one factor: 50 and 100 in 320 points with spacing 20 become 100 and
            // 200. The test of `used` avoids dividing by zero.
            for (auto& s : sizes) s = std::max(0.0, s * (along - totalSpacing) / used);
        } else {
            // The last view absorbs the difference: 50 and 60 in 200 points with spacing 10 leave
            // 80, so it grows to 140. If the views need too much, `rest` is negative and it
            // shrinks, down to zero at most.
            sizes[n - 1] = std::max(0.0, sizes[n - 1] + rest);
        }
    }
    double position = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double cross = natural(shown[i]).second;
        double crossOrigin = 0;
        switch (alignment_) {
        case StackViewAlignment::fill:
            cross = across;
            break;
        case StackViewAlignment::center:
            crossOrigin = (across - cross) / 2;
            break;
        case StackViewAlignment::trailing:
        // Baselines are not measured; this alignment puts the views against the far edge, as
        // trailing does.
        case StackViewAlignment::lastBaseline:
            crossOrigin = across - cross;
            break;
        default:
            break;
        }
        if (horizontal) {
            bool rtl = effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft;
            // Mirrors the position for right-to-left: in 300 points, a first view 100 wide starts
            // at x = 200. Only horizontal stacks are mirrored.
            double x = rtl ? along - position - sizes[i] : position;
            shown[i]->setFrame(Rect{x, crossOrigin, sizes[i], cross});
        } else {
            shown[i]->setFrame(Rect{crossOrigin, position, cross, sizes[i]});
        }
        position += sizes[i] + gap;
    }
}

// --- Switch

Switch::Switch() : Switch(Rect{}) {}

// Only the origin of the given frame counts; the size is fixed.
Switch::Switch(Rect frame) : Control(Rect{frame.origin, Size{51, 31}}) {}

void Switch::setOn(bool on, bool) {
    on_ = on;
    changed();
}

bool Switch::simulateTouchUpInside() {
    if (!isEnabled() || isHidden()) return false;
    // Changes the state before either event goes out, so a handler of touchUpInside sees the new
    // value too.
    setOn(!on_);
    sendActionsForControlEvents(ControlEvents::touchUpInside);
    sendActionsForControlEvents(ControlEvents::valueChanged);
    return true;
}

// --- SegmentedControl

SegmentedControl::SegmentedControl(std::vector<std::string> titles) {
    for (auto& t : titles) segments_.push_back(Segment{std::move(t), true});
}

void SegmentedControl::insertSegment(std::string title, std::size_t index, bool) {
    segments_.insert(segments_.begin() + std::min(index, segments_.size()), Segment{std::move(title), true});
    // Keeps the same segment selected when one goes in at or before it: with 1 selected, inserting
    // at 1 makes it 2, inserting at 2 changes nothing. The sign is tested first because a negative
    // value cast to size_t would be huge.
    if (selected_ >= 0 && std::size_t(selected_) >= index) ++selected_;
    changed();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = noSegment;
    changed();
}

std::optional<std::string> SegmentedControl::titleForSegment(std::size_t index) const {
    if (index >= segments_.size()) return std::nullopt;
    return segments_[index].title;
}

void SegmentedControl::setTitle(std::string title, std::size_t index) {
    if (index < segments_.size()) segments_[index].title = std::move(title);
    changed();
}

bool SegmentedControl::isEnabledForSegment(std::size_t index) const {
    // An index past the end counts as disabled, which is also what makes userSelectSegment refuse
    // it.
    return index < segments_.size() && segments_[index].enabled;
}

void SegmentedControl::setEnabled(bool enabled, std::size_t index) {
    if (index < segments_.size()) segments_[index].enabled = enabled;
    changed();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // An index out of range clears the selection. Whether the segment is enabled is not asked
    // here, only in userSelectSegment.
    selected_ = (index >= 0 && std::size_t(index) < segments_.size()) ? index : noSegment;
    changed();
}

bool SegmentedControl::userSelectSegment(std::size_t index) {
    if (!isEnabled() || !isEnabledForSegment(index)) return false;
    setSelectedSegmentIndex(int(index));
    sendActionsForControlEvents(ControlEvents::valueChanged);
    return true;
}

// --- PageControl

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // Pulls the current page back when pages go away: page 4 of 5 becomes 2 when 3 remain. The
    // inner max keeps the upper bound at 0 for no pages, since std::clamp needs bounds in order.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    changed();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    changed();
}

bool PageControl::userStep(bool forward) {
    if (!isEnabled() || pages_ == 0) return false;
    int next = std::clamp(current_ + (forward ? 1 : -1), 0, pages_ - 1);
    // At the first or last page the clamp gives the same page back, so no event is sent and the
    // caller learns that nothing moved.
    if (next == current_) return false;
    setCurrentPage(next);
    sendActionsForControlEvents(ControlEvents::valueChanged);
    return true;
}

// --- Toolbar

Toolbar::Toolbar() : Toolbar(Rect{}) {}

Toolbar::Toolbar(Rect frame) : View(frame) {}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    items_ = std::move(items);
    for (auto& item : items_) {
        // Tells each item which bar shows it; null entries stay in the list and are skipped.
        if (item) item->setDisplayingBar(this);
    }
    changed();
}

}  // namespace platform
