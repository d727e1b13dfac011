/*
 * Builds a cell's subviews on demand and places them by hand. The accessors create a label or
 * image view on first use inside the content view and request layout, so a cell that never asks
 * for a detail or an image doesn't carry one. `layoutSubviews` then divides the bounds between
 * content and accessory and positions whichever parts exist according to the style. Selection and
 * highlight share one background view, shown while either flag is set.
 */
#include "platform/ui/TableViewCell.hpp"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// The detail of the value1 style sits at the trailing edge of its half of the row, as on the
// platform, in either layout direction; an alignment set on it explicitly is kept.
class TrailingDetailLabel final : public Label {
public:
    // Shrinks the drawing rect to the text's rounded-up width, capped at the rect, and pushes it
    // to the trailing edge. Text 40.2 wide in a rect from 160 to 305 is drawn in 264 to 305, or in
    // 160 to 201 for right to left.
    void drawTextInRect(Canvas& canvas, Rect rect) const override {
        if (textAlignment() != TextAlignment::natural) return Label::drawTextInRect(canvas, rect);
        double width = std::min(rect.width(), std::ceil(sizeThatFits(rect.size).width));
        bool rtl = effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft;
        Label::drawTextInRect(canvas, Rect{rtl ? rect.minX() : rect.maxX() - width, rect.minY(), width, rect.height()});
    }
};

}  // namespace

TableViewCell::TableViewCell() : TableViewCell(TableViewCellStyle::defaultStyle) {}

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    addSubview(contentView_);
}

Label* TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_.get();
}

// Callers must handle null for the default style. For the other styles the label is made once, and
// the value1 label is the subclass that draws at the trailing edge.
Label* TableViewCell::detailTextLabel() {
    if (style_ == TableViewCellStyle::defaultStyle) return nullptr;
    if (!detailLabel_) {
        detailLabel_ = style_ == TableViewCellStyle::value1 ? std::make_shared<TrailingDetailLabel>()
                                                            : std::make_shared<Label>();
        detailLabel_->setFont(Font::systemFont(style_ == TableViewCellStyle::subtitle ? 12 : 17));
        if (style_ == TableViewCellStyle::value1) detailLabel_->setTextColor(Color::white(0.56));
        contentView_->addSubview(detailLabel_);
        setNeedsLayout();
    }
    return detailLabel_.get();
}

ImageView* TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_.get();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 puts it behind the content view, and behind a selected background that was set
    // earlier.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    if (selectedBackgroundView_) {
        // Sits just above the plain background if there is one, but still below the content view,
        // so the labels stay visible.
        insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
        selectedBackgroundView_->setHidden(!selected_ && !highlighted_);
    }
    setNeedsLayout();
}

// The animated flag is ignored. The selected background hides only when the cell is neither
// selected nor highlighted, so ending a highlight leaves a selected cell's background showing.
void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!selected_ && !highlighted_);
    changed();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!selected_ && !highlighted_);
    changed();
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    bool hasAccessory = accessoryView_ || accessoryType_ != TableViewCellAccessoryType::none;
    // A standard accessory kind reserves this width even without a view: a 320 wide cell leaves
    // 282 for the content.
    double contentWidth = hasAccessory ? std::max(0.0, b.width() - accessoryWidth) : b.width();
    bool rtl = effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft;
    contentView_->setFrame(Rect{rtl && hasAccessory ? b.width() - contentWidth : 0, 0, contentWidth, b.height()});
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    if (accessoryView_) {
        Size s = accessoryView_->frame().size;
        double x = rtl ? 0 : b.width() - s.width - 8;
        accessoryView_->setFrame(Rect{std::max(0.0, x), (b.height() - s.height) / 2, s.width, s.height});
    }
    // The standard placement of the style's labels, left to right (mirrored for right to left).
    double x = 15;
    double w = contentWidth;
    double h = b.height();
    // An image view without an image takes no room. A 30 wide image moves the labels' start from
    // 15 to 60.
    if (imageView_ && imageView_->image()) {
        Size s = imageSizeInPoints(imageView_->image().get());
        imageView_->setFrame(Rect{x, (h - s.height) / 2, s.width, s.height});
        x += s.width + 15;
    }
    double right = w - 15;
    // Mirrors within the content width, not the cell's: in 320, a label at 15 to 160 lands at 160
    // to 305.
    auto place = [&](View& v, Rect r) {
        if (rtl) r.origin.x = w - r.maxX();
        v.setFrame(r);
    };
    switch (style_) {
    case TableViewCellStyle::subtitle:
        if (textLabel_) place(*textLabel_, Rect{x, h * 0.15, std::max(0.0, right - x), h * 0.4});
        if (detailLabel_) place(*detailLabel_, Rect{x, h * 0.55, std::max(0.0, right - x), h * 0.3});
        break;
    case TableViewCellStyle::value1:
    case TableViewCellStyle::value2: {
        // With a content width of 320 and no image, value1 splits at 160, halfway between 15 and
        // 305, while value2 splits at 106 whatever the width.
        double split = style_ == TableViewCellStyle::value2 ? x + 91 : x + (right - x) / 2;
        if (textLabel_) place(*textLabel_, Rect{x, 0, std::max(0.0, split - x), h});
        if (detailLabel_) place(*detailLabel_, Rect{split, 0, std::max(0.0, right - split), h});
        break;
    }
    default:
        if (textLabel_) place(*textLabel_, Rect{x, 0, std::max(0.0, right - x), h});
        break;
    }
}

}  // namespace platform
