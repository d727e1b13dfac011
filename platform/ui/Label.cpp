#include "platform/ui/Label.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

Label::Label() : Label(Rect{}) {}

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    invalidateIntrinsicContentSize();
    changed();
}

void Label::setNumberOfLines(int lines) {
    numberOfLines_ = std::max(0, lines);
    invalidateIntrinsicContentSize();
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    invalidateIntrinsicContentSize();
    changed();
}

Size Label::measureText(double, int) const { return {0, 0}; }

Rect Label::textRectForBounds(Rect bounds, int lines) const {
    double width = bounds.size.width;
    Size measured = measureText(lines == 1 ? 0 : width, lines);
    return {bounds.origin.x, bounds.origin.y, std::min(width, measured.width), std::min(bounds.size.height, measured.height)};
}

Size Label::intrinsicContentSize() const {
    double limit = numberOfLines_ == 1 ? 0 : preferredMaxLayoutWidth_;
    Size s = measureText(limit, numberOfLines_);
    return {std::ceil(s.width), std::ceil(s.height)};
}

Size Label::sizeThatFits(Size size) const {
    double limit = numberOfLines_ == 1 ? 0 : size.width;
    Size s = measureText(limit, numberOfLines_);
    return {std::ceil(s.width), std::ceil(s.height)};
}

}  // namespace platform
