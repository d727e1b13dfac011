/*
 * Lays out a padded label. Measuring, drawing and both size queries go through the same insets,
 * which are set together with the colours and font when the view moves. The size queries measure
 * the text in a very large box and round up.
 */
#include "Classes/UI/Settings/Controls/ReadOnlyField.hpp"

#include "Classes/Utils/ColorExtensions.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/ClassRegistry.hpp"

#include <cmath>

namespace norvalix {
namespace {

const platform::ClassRegistration<ReadOnlyField> readOnlyFieldRegistration("ReadOnlyField");

// Room enough for any one value: the field measures its text without a limit of its own.
constexpr double kUnbounded = 1.0e6;

// Unlike the text rectangle below, this only shrinks: insets of 20 left and right turn a width of
// 200 into 160.
platform::Rect inset(platform::Rect r, platform::EdgeInsets in) {
    return {r.origin.x + in.left, r.origin.y + in.top, r.size.width - (in.left + in.right),
            r.size.height - (in.top + in.bottom)};
}

}  // namespace

ReadOnlyField::ReadOnlyField() : ReadOnlyField(platform::Rect{}) {}

ReadOnlyField::ReadOnlyField(platform::Rect frame) : platform::Label(frame) {}

void ReadOnlyField::setText(const std::optional<std::string>& text) {
    // An absent text becomes an empty one here; storedText then supplies the spaces.
    platform::Label::setText(text.value_or(std::string()));
}

std::string ReadOnlyField::storedText(std::string text) const {
    return text.empty() ? std::string("    ") : text;
}

void ReadOnlyField::setTextInsets(platform::EdgeInsets insets) {
    // The natural size includes the insets, so it has to be measured again as well as redrawn.
    textInsets_ = insets;
    invalidateIntrinsicContentSize();
    changed();
}

void ReadOnlyField::didMoveToSuperview() {
    platform::Label::didMoveToSuperview();
    // Set before the font and colours; top and bottom add 20 points to the height, left and right
    // add 40 to the width.
    setTextInsets({10, 20, 10, 20});
    setFont(platform::Font::preferredFont(platform::TextStyle::body)
                .withSize(platform::Font::pointSize(platform::TextStyle::body) - 3));
    setTextColor(platform::Color::black());
    setBackgroundColor(colorFrom("#eeeeee"));
    setTextAlignment(platform::TextAlignment::left);
}

platform::Rect ReadOnlyField::textRectForBounds(platform::Rect bounds, int lines) const {
    const platform::EdgeInsets in = textInsets_;
    // The label measures inside the padding, and the padding is then added back: text of 50 by 17
    // comes out as 90 by 37 with the placed insets.
    platform::Rect text = platform::Label::textRectForBounds(inset(bounds, in), lines);
    return {text.origin.x - in.left, text.origin.y - in.top, text.size.width + in.left + in.right,
            text.size.height + in.top + in.bottom};
}

void ReadOnlyField::drawTextInRect(platform::Canvas& canvas, platform::Rect rect) const {
    platform::Label::drawTextInRect(canvas, inset(rect, textInsets_));
}

platform::Size ReadOnlyField::intrinsicContentSize() const {
    // A single line ignores the preferred width, since it never wraps; several lines wrap at that
    // width when one is set.
    double limit = numberOfLines() == 1 || preferredMaxLayoutWidth() <= 0 ? kUnbounded : preferredMaxLayoutWidth();
    platform::Rect r = textRectForBounds({0, 0, limit, kUnbounded}, numberOfLines());
    return {std::ceil(r.size.width), std::ceil(r.size.height)};
}

platform::Size ReadOnlyField::sizeThatFits(platform::Size size) const {
    // A width of zero or less means no limit. The offered height is not used, so the result can be
    // taller than it.
    double width = size.width > 0 ? size.width : kUnbounded;
    platform::Rect r = textRectForBounds({0, 0, width, kUnbounded}, numberOfLines());
    // Rounded up so that a fraction of a point does not cut off text: 89.2 becomes 90.
    return {std::ceil(r.size.width), std::ceil(r.size.height)};
}

}  // namespace norvalix
