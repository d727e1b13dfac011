/*
 * Lays out a wrapping list of tags, with an optional remove button on each, and passes their taps
 * to a delegate. The list holds the shared appearance: most setters store a value and push it to
 * the existing tags through `restyleAll`, and `addTag` applies the same `style` to new ones.
 * `frames` computes the flow from measured titles, and both `layoutSubviews` and
 * `intrinsicContentSize` use it, so placement and reported height agree for the same width. Taps
 * come back through two named actions that the constructor defines.
 */
#include "platform/ui/TagListView.hpp"

#include "platform/graphics/Canvas.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/TextLayout.hpp"
#include "platform/ui/UIThread.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

TagRemoveButton::TagRemoveButton() { setAccessibilityLabel("Remove"); }

void TagRemoveButton::draw(Canvas& canvas, const Rect& rect) const {
    Point c{rect.midX(), rect.midY()};
    canvas.save();
    canvas.setStrokeColor(lineColor_);
    // The arms reach `iconSize_` to either side of the centre, so the cross spans twice that. The
    // stroke is a quarter of the icon size but at least 1: size 12 gives 3, size 2 gives 1.
    canvas.setLineWidth(std::max(1.0, iconSize_ / 4));
    canvas.setLineCap(LineCap::round);
    Path cross;
    cross.moveTo({c.x - iconSize_, c.y - iconSize_}).lineTo({c.x + iconSize_, c.y + iconSize_});
    cross.moveTo({c.x + iconSize_, c.y - iconSize_}).lineTo({c.x - iconSize_, c.y + iconSize_});
    canvas.strokePath(cross);
    canvas.restore();
}

TagView::TagView(std::string title) : title_(std::move(title)) {
    // The parameter has been moved from by now, so both calls read the member.
    setTitle(title_, ControlState::normal);
    setAccessibilityLabel(title_);
}

TagListView::TagListView() : TagListView(Rect{}) {}

TagListView::TagListView(Rect frame) : View(frame) {
    // The action names must match the strings given to `addTarget` in `addTag` and `style`. With
    // no delegate set, a tap does nothing.
    defineAction("tagPressed", [this](Responder* sender) {
        auto* tag = dynamic_cast<TagView*>(sender);
        if (tag && delegate_) delegate_->tagPressed(tag->tagTitle(), *tag, *this);
    });
    defineAction("removeButtonPressed", [this](Responder* sender) {
        auto* button = dynamic_cast<View*>(sender);
        // The sender is the button, so its tag is found as the superview; the button must stay a
        // direct subview of its tag.
        auto* tag = button ? dynamic_cast<TagView*>(button->superview()) : nullptr;
        if (tag && delegate_) delegate_->tagRemoveButtonPressed(tag->tagTitle(), *tag, *this);
    });
}

void TagListView::setTextFont(Font font) { textFont_ = std::move(font); restyleAll(); }
void TagListView::setTextColor(Color color) { textColor_ = color; restyleAll(); }
void TagListView::setTagBackgroundColor(std::optional<Color> color) { tagBackgroundColor_ = color; restyleAll(); }
void TagListView::setTagCornerRadius(double radius) { tagCornerRadius_ = radius; restyleAll(); }
void TagListView::setTagBorderWidth(double width) { tagBorderWidth_ = width; restyleAll(); }
void TagListView::setTagBorderColor(std::optional<Color> color) { tagBorderColor_ = color; restyleAll(); }
// Margins only affect the space between tags, so a new layout is enough and no tag needs
// restyling.
void TagListView::setMarginX(double margin) { marginX_ = margin; setNeedsLayout(); }
void TagListView::setMarginY(double margin) { marginY_ = margin; setNeedsLayout(); }
void TagListView::setPaddingX(double padding) { paddingX_ = padding; restyleAll(); }
void TagListView::setPaddingY(double padding) { paddingY_ = padding; restyleAll(); }
void TagListView::setEnableRemoveButton(bool enable) { enableRemoveButton_ = enable; restyleAll(); }
void TagListView::setRemoveButtonIconSize(double size) { removeButtonIconSize_ = size; restyleAll(); }
void TagListView::setRemoveIconLineColor(Color color) { removeIconLineColor_ = color; restyleAll(); }

void TagListView::style(TagView& tag) const {
    tag.setFont(textFont_);
    tag.setTitleColor(textColor_, ControlState::normal);
    tag.setBackgroundColor(tagBackgroundColor_);
    tag.setCornerRadius(tagCornerRadius_);
    tag.setBorderWidth(tagBorderWidth_);
    tag.setBorderColor(tagBorderColor_);
    // Must match the width reserved in `tagSize` and the button's side in `layoutSubviews`. With
    // icon size 12 and horizontal padding 5 it is 29, making the right inset 34.
    double crossWidth = enableRemoveButton_ ? removeButtonIconSize_ * 2 + paddingX_ : 0;
    tag.setContentEdgeInsets({paddingY_, paddingX_, paddingY_, paddingX_ + crossWidth});
    // The button is made once and afterwards only hidden or shown, so toggling the setting doesn't
    // register the target twice.
    if (enableRemoveButton_ && !tag.removeButton_) {
        tag.removeButton_ = std::make_shared<TagRemoveButton>();
        tag.removeButton_->addTarget(const_cast<TagListView*>(this), "removeButtonPressed", ControlEvents::touchUpInside);
        tag.addSubview(tag.removeButton_);
    }
    if (tag.removeButton_) {
        tag.removeButton_->setHidden(!enableRemoveButton_);
        tag.removeButton_->setIconSize(removeButtonIconSize_);
        tag.removeButton_->setLineColor(removeIconLineColor_);
    }
}

void TagListView::restyleAll() {
    for (auto& tag : tags_) style(*tag);
    setNeedsLayout();
    changed();
}

// Text of 40.3 by 16.7 with paddings 5 and 2 and a 12 point remove icon gives 41 + 10 + 29 = 80
// wide and 17 + 4 = 21 high.
Size TagListView::tagSize(const TagView& tag) const {
    TextLayoutOptions options;
    Size text = TextLayout(tag.tagTitle(), textFont_, options).size();
    double crossWidth = enableRemoveButton_ ? removeButtonIconSize_ * 2 + paddingX_ : 0;
    return {std::ceil(text.width) + 2 * paddingX_ + crossWidth, std::ceil(text.height) + 2 * paddingY_};
}

// Returns one rect per tag, in the order of `tags_`; `layoutSubviews` relies on the matching
// indexes. At width 200 with margins of 5, tags of 80 by 21 start at 0 and 85; the third would
// reach 250, so it wraps to x 0, y 26.
std::vector<Rect> TagListView::frames(double width) const {
    std::vector<Rect> placed;
    bool rtl = effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft;
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (const auto& tag : tags_) {
        Size size = tagSize(*tag);
        size.width = std::min(size.width, std::max(width, 0.0));
        // Testing `x > 0` keeps a tag that opens a row from wrapping again and leaving an empty
        // row above it. Tags wider than the list have already been cut to its width.
        if (x > 0 && x + size.width > width) {
            x = 0;
            y += rowHeight + marginY_;
            rowHeight = 0;
        }
        // The flow is computed left to right and mirrored only here, so wrapping is the same in
        // both directions.
        double left = rtl ? width - x - size.width : x;
        placed.push_back(Rect{left, y, size.width, size.height});
        x += size.width + marginX_;
        rowHeight = std::max(rowHeight, size.height);
    }
    return placed;
}

// Duplicate titles are allowed. The returned reference is kept alive by the list's own shared
// pointer, so it shouldn't be held past the tag's removal.
TagView& TagListView::addTag(const std::string& title) {
    requireMainThread("TagListView::addTag");
    auto tag = std::make_shared<TagView>(title);
    style(*tag);
    tag->addTarget(this, "tagPressed", ControlEvents::touchUpInside);
    tags_.push_back(tag);
    addSubview(tag);
    setNeedsLayout();
    return *tag;
}

void TagListView::addTags(const std::vector<std::string>& titles) {
    for (const auto& title : titles) addTag(title);
}

void TagListView::removeTag(const std::string& title) {
    // Removes every tag with this title, detaching each from the view tree inside the predicate,
    // which runs once per element.
    auto gone = std::remove_if(tags_.begin(), tags_.end(), [&](const std::shared_ptr<TagView>& tag) {
        if (tag->tagTitle() != title) return false;
        tag->removeFromSuperview();
        return true;
    });
    tags_.erase(gone, tags_.end());
    setNeedsLayout();
}

void TagListView::removeAllTags() {
    for (auto& tag : tags_) tag->removeFromSuperview();
    tags_.clear();
    setNeedsLayout();
}

std::vector<std::string> TagListView::tagTitles() const {
    std::vector<std::string> titles;
    for (const auto& tag : tags_) titles.push_back(tag->tagTitle());
    return titles;
}

void TagListView::layoutSubviews() {
    std::vector<Rect> placed = frames(bounds().width());
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        TagView& tag = *tags_[i];
        tag.setFrame(placed[i]);
        if (tag.removeButton_) {
            double side = removeButtonIconSize_ * 2 + paddingX_;
            Rect b = tag.bounds();
            // Centres the button in the space kept right of the text: in an 80 wide tag with icon
            // size 12 and padding 5 it covers 48.5 to 77.5, over the tag's full height.
            tag.removeButton_->setFrame(Rect{b.maxX() - side - paddingX_ / 2, b.minY(), side, b.height()});
        }
    }
}

// The height depends on the current width, so it is only meaningful once the list has one; at
// width 0 with a positive horizontal margin, every tag gets its own row. An empty list reports
// height 0.
Size TagListView::intrinsicContentSize() const {
    std::vector<Rect> placed = frames(bounds().width());
    double height = 0;
    for (const Rect& r : placed) height = std::max(height, r.maxY());
    return {noIntrinsicMetric, height};
}

}  // namespace platform
