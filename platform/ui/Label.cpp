#include "platform/ui/Label.hpp"

#include "platform/graphics/Canvas.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

Label::Label() : Label(Rect{}) {}

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
    text = storedText(std::move(text));
    if (text == text_) return;
    text_ = std::move(text);
    invalidateIntrinsicContentSize();
    changed();
}

void Label::setFont(Font font) {
    if (font == font_) return;
    font_ = std::move(font);
    invalidateIntrinsicContentSize();
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSize_ = adjusts;
    drawnLayout_.reset();
    changed();
}

void Label::setMinimumScaleFactor(double factor) {
    minimumScaleFactor_ = factor;
    drawnLayout_.reset();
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

TextLayoutOptions Label::layoutOptions(double maxWidth, int lines) const {
    TextLayoutOptions options;
    options.width = maxWidth;
    options.numberOfLines = lines;
    // Natural alignment is the label's leading edge, as the platform's labels take it: it follows
    // the layout direction, not the text, so a number, a Latin name or a row of stars in a
    // right-to-left screen lines up on the right with the Hebrew texts around it.
    if (alignment_ == TextAlignment::natural) {
        options.alignment = effectiveUserInterfaceLayoutDirection() == LayoutDirection::rightToLeft
                                ? TextAlignment::right
                                : TextAlignment::left;
    } else {
        options.alignment = alignment_;
    }
    options.truncation = lineBreakMode_ == LineBreakMode::byClipping ? TextTruncation::none : TextTruncation::tail;
    return options;
}

Size Label::measureText(double maxWidth, int lines) const {
    // An empty label takes no room (a text layout gives an empty text one line of height).
    if (text_.empty()) return {0, 0};
    return platform::measureText(text_, font_, layoutOptions(maxWidth, lines));
}

Rect Label::textRectForBounds(Rect bounds, int lines) const {
    double width = bounds.size.width;
    Size measured = measureText(width, lines);
    return {bounds.origin.x, bounds.origin.y, std::min(width, measured.width), std::min(bounds.size.height, measured.height)};
}

void Label::drawTextInRect(Canvas& canvas, Rect rect) const {
    if (text_.empty() || rect.isEmpty()) return;
    TextLayoutOptions options = layoutOptions(rect.width(), numberOfLines_);
    if (!drawnLayout_ || drawnLayout_->options() != options || drawnFrom_ != font_ || drawnLayout_->text() != text_) {
        Font drawn = font_;
        if (adjustsFontSize_ && numberOfLines_ == 1) {
            // One line that is too wide shrinks to the width, down to the minimum scale.
            double natural = platform::measureText(text_, font_).width;
            if (natural > rect.width()) {
                double factor = std::max(rect.width() / natural, std::clamp(minimumScaleFactor_, 0.0, 1.0));
                drawn = font_.withSize(font_.pointSize() * factor);
            }
        }
        drawnLayout_.emplace(text_, drawn, options);
        drawnFrom_ = font_;
    }
    const TextLayout& layout = *drawnLayout_;
    double top = rect.minY() + std::max(0.0, (rect.height() - layout.size().height) / 2);
    Color color = textColor_;
    if (highlighted_ && highlightedTextColor_) color = *highlightedTextColor_;
    if (!enabled_) color = color.withAlpha(color.alpha * 0.5);
    Size size = layout.size();
    if (size.width <= rect.width() && size.height <= rect.height()) {
        canvas.drawText(layout, Point{rect.minX(), top}, color);
        return;
    }
    // Text that does not fit is cut at the rectangle, as the platform's label cuts it at its bounds.
    canvas.save();
    canvas.clip(rect);
    canvas.drawText(layout, Point{rect.minX(), top}, color);
    canvas.restore();
}

Size Label::intrinsicContentSize() const {
    double limit = numberOfLines_ == 1 ? 0 : preferredMaxLayoutWidth_;
    Size s = measureText(limit, numberOfLines_);
    return {std::ceil(s.width), std::ceil(s.height)};
}

Size Label::sizeThatFits(Size size) const {
    // One line is as wide as its text; several wrap at the width asked for.
    double limit = numberOfLines_ == 1 ? 0 : size.width;
    Size s = measureText(limit, numberOfLines_);
    return {std::ceil(s.width), std::ceil(s.height)};
}

}  // namespace platform
