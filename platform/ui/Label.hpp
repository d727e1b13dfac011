#pragma once
// A label: a text in one font and colour, aligned, on one line or several, cut at the end or
// wrapped. Its natural size comes from laying the text out with the graphics area's text
// layout, so it measures the same in a test and on screen. Natural alignment (the default) is
// the leading edge of the label's layout direction: right in a right-to-left screen, whatever
// the text. Takes no touches by default.
//
// Thread: main queue only.
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/TextLayout.hpp"
#include "platform/ui/View.hpp"

#include <optional>
#include <string>

namespace platform {

class Canvas;

// Alignments are the graphics area's TextAlignment. Raw values are the platform's.
enum class LineBreakMode {
    byWordWrapping = 0, byCharWrapping = 1, byClipping = 2, byTruncatingHead = 3, byTruncatingTail = 4,
    byTruncatingMiddle = 5,
};

class Label : public View {
public:
    Label();
    explicit Label(Rect frame);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    // The system font of 17 points until set.
    const Font& font() const { return font_; }
    void setFont(Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; changed(); }
    std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> color) { highlightedTextColor_ = color; changed(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; changed(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; changed(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; changed(); }
    // 0: as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    // A one-line label draws a text too wide for it in a smaller font, down to the minimum scale
    // factor of its font's size (0: as small as it takes).
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor);
    // The widest a line may be when the label measures itself for auto layout (0: no limit).
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double width) { preferredMaxLayoutWidth_ = width; setNeedsLayout(); }

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;
    // The rectangle the text takes inside `bounds`, on at most `lines` lines (0: any).
    virtual Rect textRectForBounds(Rect bounds, int lines) const;
    // Draws the text into `rect` (view coordinates), centred top to bottom as the platform
    // does. The renderer calls it with the bounds; a subclass may draw in another rectangle by
    // calling the base with it.
    virtual void drawTextInRect(Canvas& canvas, Rect rect) const;

protected:
    // What `setText` keeps of a text: the text itself. A subclass with a rule for its texts (an
    // empty one kept as spaces, say) applies it here, so the rule holds however the text is set.
    virtual std::string storedText(std::string text) const { return text; }
    // The text laid out in the label's font: `maxWidth` 0 means no width limit.
    virtual Size measureText(double maxWidth, int lines) const;
    // The layout options for the label's settings, at `maxWidth` and `lines`.
    TextLayoutOptions layoutOptions(double maxWidth, int lines) const;

private:
    std::string text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    std::optional<Color> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    TextAlignment alignment_ = TextAlignment::natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::byTruncatingTail;
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
    double preferredMaxLayoutWidth_ = 0;
    // The layout last drawn, kept until the text, the font or the options (the width) change, so
    // that redrawing an unchanged label lays nothing out again.
    mutable std::optional<TextLayout> drawnLayout_;
    mutable Font drawnFrom_ = font_;  // the font the layout was made for (before any shrinking)
};

}  // namespace platform
