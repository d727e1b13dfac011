/*
 * Applies the form's look and keeps the insets consistent between measuring, editing and drawing.
 * All of these read the insets through the virtual getter, so a subclass that overrides it changes
 * them together.
 */
#include "Classes/UI/Settings/Controls/EditableField.hpp"

#include "Classes/Utils/ViewExtensions.hpp"
#include "platform/ui/ClassRegistry.hpp"

namespace norvalix {
namespace {
const platform::ClassRegistration<EditableField> editableFieldRegistration("EditableField");
}  // namespace

void EditableField::setTextInsets(platform::EdgeInsets insets) {
    // New insets move the text, so both a layout and a redraw are requested.
    textInsets_ = insets;
    setNeedsLayout();
    changed();
}

void EditableField::didMoveToSuperview() {
    platform::TextField::didMoveToSuperview();
    setBackgroundColor(platform::Color::white(1));
    setTextColor(platform::Color::black());
    platform::Font body = platform::Font::preferredFont(platform::TextStyle::body);
    setFont(body.withSize(body.pointSize() - 3));
    norvalix::setBorderColor(*this, platform::Color::clear());
}

platform::Rect EditableField::textRectForBounds(platform::Rect bounds) const {
    platform::EdgeInsets insets = textInsets();
    // With left and right insets of 8 and bounds 100 wide, the inherited method measures within
    // 84; if it returns that whole width, the result is 100 again.
    platform::Rect inner = platform::TextField::textRectForBounds(bounds.insetBy(insets));
    return {inner.origin.x - insets.left, inner.origin.y - insets.top, inner.size.width + insets.left + insets.right,
            inner.size.height + insets.top + insets.bottom};
}

platform::Rect EditableField::editingRectForBounds(platform::Rect bounds) const { return textRectForBounds(bounds); }

void EditableField::drawTextInRect(platform::Canvas& canvas, platform::Rect rect) const {
    platform::TextField::drawTextInRect(canvas, rect.insetBy(textInsets()));
}

}  // namespace norvalix
