#pragma once
// The small controls and views: the activity indicator, the stack view, the switch, the
// segmented control, the page control and the toolbar. State for a renderer; user actions come
// through the `user...` members (drivers and the window call them).
//
// Thread: main queue only.
#include "platform/graphics/Color.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Control.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Raw values are the platform's.
enum class ActivityIndicatorViewStyle { whiteLarge = 0, white = 1, gray = 2, medium = 100, large = 101 };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::white);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    // The spinner's colour (the style's own until set).
    Color color() const;
    void setColor(std::optional<Color> color) { color_ = color; changed(); }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    bool isAnimating() const { return animating_; }
    void startAnimating();
    void stopAnimating();
    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size) const override { return intrinsicContentSize(); }

private:
    ActivityIndicatorViewStyle style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

enum class LayoutConstraintAxis { horizontal = 0, vertical = 1 };
enum class StackViewDistribution { fill = 0, fillEqually = 1, fillProportionally = 2, equalSpacing = 3, equalCentering = 4 };
enum class StackViewAlignment { fill = 0, leading = 1, firstBaseline = 2, center = 3, trailing = 4, lastBaseline = 5 };

// Lays its arranged subviews out in a row or a column, skipping hidden ones: along the axis each
// keeps its natural size (intrinsic, else its frame), fill-equally gives equal shares, fill gives
// what is left to the last view, equal spacing spreads the rest between them; across the axis
// they fill, or keep their size placed at the leading edge, the centre or the trailing edge.
class StackView : public View {
public:
    StackView();
    explicit StackView(std::vector<std::shared_ptr<View>> arranged);

    const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
    void addArrangedSubview(std::shared_ptr<View> view);
    void insertArrangedSubview(std::shared_ptr<View> view, std::size_t index);
    // Stops arranging the view (it stays a subview, as on the platform).
    void removeArrangedSubview(const View* view);
    LayoutConstraintAxis axis() const { return axis_; }
    void setAxis(LayoutConstraintAxis axis) { axis_ = axis; setNeedsLayout(); }
    StackViewDistribution distribution() const { return distribution_; }
    void setDistribution(StackViewDistribution d) { distribution_ = d; setNeedsLayout(); }
    StackViewAlignment alignment() const { return alignment_; }
    void setAlignment(StackViewAlignment a) { alignment_ = a; setNeedsLayout(); }
    double spacing() const { return spacing_; }
    void setSpacing(double spacing) { spacing_ = spacing; setNeedsLayout(); }

    void layoutSubviews() override;
    void willRemoveSubview(View* subview) override;

protected:
    void subviewVisibilityChanged(View*) override { setNeedsLayout(); }

private:
    std::vector<std::shared_ptr<View>> arranged_;
    LayoutConstraintAxis axis_ = LayoutConstraintAxis::horizontal;
    StackViewDistribution distribution_ = StackViewDistribution::fill;
    StackViewAlignment alignment_ = StackViewAlignment::fill;
    double spacing_ = 0;
};

class Switch : public Control {
public:
    Switch();
    explicit Switch(Rect frame);
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> color) { onTint_ = color; changed(); }
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> color) { thumbTint_ = color; changed(); }
    // A tap flips the switch and sends value-changed.
    bool simulateTouchUpInside() override;
    Size sizeThatFits(Size) const override { return {51, 31}; }
    Size intrinsicContentSize() const override { return {51, 31}; }

private:
    bool on_ = false;
    std::optional<Color> onTint_;
    std::optional<Color> thumbTint_;
};

class SegmentedControl : public Control {
public:
    static constexpr int noSegment = -1;
    SegmentedControl() = default;
    explicit SegmentedControl(std::vector<std::string> titles);

    std::size_t numberOfSegments() const { return segments_.size(); }
    void insertSegment(std::string title, std::size_t index, bool animated = false);
    void removeAllSegments();
    std::optional<std::string> titleForSegment(std::size_t index) const;
    void setTitle(std::string title, std::size_t index);
    bool isEnabledForSegment(std::size_t index) const;
    void setEnabled(bool enabled, std::size_t index);
    using Control::setEnabled;
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    // A tap on a segment: selects it and sends value-changed (nothing for a disabled one).
    bool userSelectSegment(std::size_t index);

private:
    struct Segment {
        std::string title;
        bool enabled = true;
    };
    std::vector<Segment> segments_;
    int selected_ = noSegment;
};

class PageControl : public Control {
public:
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides) { hidesForSinglePage_ = hides; changed(); }
    std::optional<Color> pageIndicatorTintColor() const { return indicatorTint_; }
    void setPageIndicatorTintColor(std::optional<Color> color) { indicatorTint_ = color; changed(); }
    std::optional<Color> currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(std::optional<Color> color) { currentTint_ = color; changed(); }
    // A tap on the page dots: moves one page towards the tapped side, then value-changed.
    bool userStep(bool forward);

private:
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    std::optional<Color> indicatorTint_;
    std::optional<Color> currentTint_;
};

class Toolbar : public View {
public:
    Toolbar();
    explicit Toolbar(Rect frame);
    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    std::optional<Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color) { barTintColor_ = color; changed(); }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; changed(); }

private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::optional<Color> barTintColor_;
    bool translucent_ = true;
};

}  // namespace platform
