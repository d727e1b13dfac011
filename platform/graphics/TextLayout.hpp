#pragma once
// Text layout with pango over the fonts of FontCatalog: measuring a text on one line or wrapped to
// a width, with a line limit and truncation at the tail, and drawing it onto a Canvas.
//
//   platform::TextLayoutOptions options;
//   options.width = 200;                 // wrap at 200 points
//   options.numberOfLines = 2;           // at most two lines, the second ends in "…" if cut
//   platform::Size size = platform::measureText("Some text", font, options);
//
//   platform::TextLayout layout("Some text", font, options);
//   canvas.drawText(layout, {10, 10}, platform::Color::black());
//
// Sizes are in points and do not depend on the scale a canvas draws at: glyph positions are not
// hinted or rounded to pixels.
//
// Thread: any. Every pango call of the process goes through one lock, so layouts may be made and
// drawn on any thread. A TextLayout is immutable once made; copies share it.
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class TextAlignment {
    left,
    center,
    right,
    natural,    // left in a left-to-right paragraph, right in a right-to-left one
    justified,  // both edges but the last line's, which takes the natural side
};

enum class WritingDirection {
    natural,  // from the first letter with a strong direction; left-to-right when there is none
    leftToRight,
    rightToLeft,
};

enum class TextTruncation {
    tail,  // a text cut by the width or the line limit ends in "…"
    none,  // lines past the limit are left out, without a mark
};

struct TextLayoutOptions {
    // The width that lines wrap at (at word boundaries, inside a word when a word alone is
    // wider). 0 or less (or not finite, or a million or more): no limit, lines break only at
    // line feeds.
    double width = 0;
    // The most lines shown; 0 = no limit. A single-line layout (1) with a width is cut at the
    // width rather than wrapped.
    int numberOfLines = 0;
    TextAlignment alignment = TextAlignment::natural;
    WritingDirection direction = WritingDirection::natural;
    TextTruncation truncation = TextTruncation::tail;
    // The distance from one line to the next as a multiple of the font's line height; the first
    // line keeps the font's height. 0 = the font's own.
    double lineHeightMultiple = 0;

    friend bool operator==(const TextLayoutOptions&, const TextLayoutOptions&) = default;
};

class TextLayout {
public:
    TextLayout(std::string_view text, const Font& font, const TextLayoutOptions& options = {});

    const std::string& text() const;
    const Font& font() const;
    const TextLayoutOptions& options() const;

    // The size of the laid-out text: the widest line (never wider than options().width when that
    // is set) by the height of the lines shown. An empty text is one line high and 0 wide.
    Size size() const;
    // The lines shown, after the limit.
    int lineCount() const;
    // Whether the text was cut: by the width, by the line limit, or both.
    bool isTruncated() const;
    // The distance from the top to the first line's baseline.
    double firstBaseline() const;
    // Whether the paragraphs are laid out right to left.
    bool isRightToLeft() const;
    // The rectangle of the ink (the drawn pixels' bounds) relative to the layout's top left, in
    // points; empty for a text without ink.
    Rect inkRect() const;

    struct Impl;
    // For the canvas: the pango layout behind this one.
    const Impl& impl() const { return *impl_; }

private:
    std::shared_ptr<const Impl> impl_;
};

// The size of `text` laid out with `font` and `options` (TextLayout::size()).
Size measureText(std::string_view text, const Font& font, const TextLayoutOptions& options = {});

}  // namespace platform
