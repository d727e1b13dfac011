#pragma once
// A value the user cannot edit, in the text size of the editable form field: a grey box with
// padded, left-aligned black text that keeps one line of height when it has no text. Placed by
// nib layouts (class name "ReadOnlyField"); it can also be made from a frame. The look is set each
// time the field moves into (or out of) a view, so the font follows the body text size of that
// moment.
//
// Thread: main queue only.
#include "platform/ui/Label.hpp"

#include <optional>
#include <string>

namespace norvalix {

class ReadOnlyField : public platform::Label {
public:
    ReadOnlyField();
    explicit ReadOnlyField(platform::Rect frame);

    // An absent or empty text is stored as four spaces, so the box keeps one line of height;
    // the same holds for a text set through the label's own setter.
    void setText(const std::optional<std::string>& text);
    using platform::Label::text;

    // Zero until the field first moves into a view; then top 10, left 20, bottom 10, right 20.
    platform::EdgeInsets textInsets() const { return textInsets_; }
    void setTextInsets(platform::EdgeInsets insets);

    void didMoveToSuperview() override;
    // The text's rectangle inside the bounds less the insets, grown back by the insets: the
    // natural size is the text's plus the insets.
    platform::Rect textRectForBounds(platform::Rect bounds, int lines) const override;
    void drawTextInRect(platform::Canvas& canvas, platform::Rect rect) const override;
    platform::Size intrinsicContentSize() const override;
    platform::Size sizeThatFits(platform::Size size) const override;

protected:
    std::string storedText(std::string text) const override;

private:
    platform::EdgeInsets textInsets_{};
};

}  // namespace norvalix
