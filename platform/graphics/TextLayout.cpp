/*
 * Lays text out once, in the constructor of Impl, and keeps the results for the accessors to read.
 * The text is made valid, split into paragraphs, and each paragraph gets a pango layout of its
 * own, so that direction and the line limit can be handled per paragraph. A second pass stacks the
 * paragraphs and gathers size, ink and baseline. The engine's lock is held from the first pango
 * object to the last measurement, and again when the layouts are released.
 */
#include "platform/graphics/TextLayout.hpp"

#include "platform/graphics/TextEngine.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

double points(int pangoUnits) { return pangoUnits / double(PANGO_SCALE); }

// Bytes that are not UTF-8 also become replacement characters, so the result can be longer than
// the input. Only the laid-out copy is changed; text() still returns what was given.
std::string validUtf8(std::string_view text) {
    // Pango takes no NUL inside a text; it shows as the replacement character.
    std::string copy;
    copy.reserve(text.size());
    for (char c : text) {
        if (c == '\0') {
            copy += "\xEF\xBF\xBD";
        } else {
            copy.push_back(c);
        }
    }
    gchar* valid = g_utf8_make_valid(copy.data(), static_cast<gssize>(copy.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

// The width lines wrap at, or 0 for none: widths that are not finite, or too wide for pango's
// units, are no limit.
double wrapWidth(const TextLayoutOptions& options) {
    // The upper bound keeps the later conversion in range: 1e6 points are 1.024e9 pango units,
    // which fit an int, while 3e6 points would not.
    return std::isfinite(options.width) && options.width > 0 && options.width < 1e6 ? options.width : 0;
}

// Paragraphs end at "\n", "\r\n", "\r" or U+2029.
std::vector<std::string> splitParagraphs(const std::string& text) {
    // The result has at least one entry, so an empty text still yields a paragraph with a line's
    // height. "a\r\nb\n" gives "a", "b" and "".
    std::vector<std::string> paragraphs;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            paragraphs.push_back(std::move(current));
            // A moved-from string has no specified content, so it is emptied before reuse.
            current.clear();
        } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            // The separator is three bytes long: two are skipped here and the third by the loop.
            i += 2;
            paragraphs.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    paragraphs.push_back(std::move(current));
    return paragraphs;
}

// A text with no strong letter gives a neutral direction, which counts as left-to-right here.
bool startsRightToLeft(const std::string& text) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    PangoDirection direction = pango_find_base_dir(text.data(), static_cast<gint>(text.size()));
    G_GNUC_END_IGNORE_DEPRECATIONS
    return direction == PANGO_DIRECTION_RTL;
}

// What one paragraph is laid out with.
struct ParagraphSetup {
    // Options and description are borrowed, so a setup must not outlive the constructor's loop
    // that makes it.
    const TextLayoutOptions& options;
    const PangoFontDescription* description;
    bool rightToLeft;
};

// The caller owns the returned layout and must hold the engine's lock. A width of 0 leaves lines
// unwrapped, and the limit then has no effect.
PangoLayout* makeLayout(const ParagraphSetup& setup, const std::string& text, double width, int lineLimit) {
    const TextLayoutOptions& options = setup.options;
    PangoLayout* layout = pango_layout_new(textengine::context(setup.rightToLeft));
    // With automatic direction on, pango would judge the direction from the text and could
    // override the one chosen in the options.
    pango_layout_set_auto_dir(layout, FALSE);
    pango_layout_set_font_description(layout, setup.description);
    if (width > 0) {
        pango_layout_set_width(layout, static_cast<int>(std::lround(width * PANGO_SCALE)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    // Since automatic direction is off, pango does not swap left and right for right-to-left text,
    // so the natural side is picked by hand.
    PangoAlignment start = setup.rightToLeft ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    switch (options.alignment) {
    case TextAlignment::left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case TextAlignment::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case TextAlignment::natural: pango_layout_set_alignment(layout, start); break;
    case TextAlignment::justified:
        pango_layout_set_alignment(layout, start);
        pango_layout_set_justify(layout, TRUE);
        break;
    }
    if (options.lineHeightMultiple > 0 && std::isfinite(options.lineHeightMultiple)) {
        pango_layout_set_line_spacing(layout, static_cast<float>(options.lineHeightMultiple));
    }
    if (lineLimit > 0 && width > 0) {
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        // A negative height is a number of lines per paragraph, so -2 means two lines. It serves
        // as the layout's limit because the text holds a single paragraph.
        pango_layout_set_height(layout, -lineLimit);
    }
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    return layout;
}

// The text of the first `lines` lines of `layout` (whose text is `text`).
std::string firstLines(PangoLayout* layout, const std::string& text, int lines) {
    // Lines count from 0, so index `lines` is the first one left out, and its start is the byte
    // offset to cut at. No such line means that the whole text fits.
    PangoLayoutLine* next = pango_layout_get_line_readonly(layout, lines);
    if (next == nullptr) return text;
    return text.substr(0, static_cast<size_t>(next->start_index));
}

}  // namespace

TextLayout::Impl::Impl(std::string_view givenText, const Font& givenFont, const TextLayoutOptions& givenOptions)
    : text(givenText), font(givenFont), options(givenOptions) {
    // Without a usable size there are no paragraphs, and size, line count and ink stay at their
    // empty defaults.
    if (font.pointSize() <= 0) {
        return;
    }
    std::vector<std::string> texts = splitParagraphs(validUtf8(text));
    std::lock_guard guard(textengine::lock());
    PangoFontDescription* description = textengine::describe(font);
    const int limit = std::max(options.numberOfLines, 0);
    const bool tail = options.truncation == TextTruncation::tail;
    const bool wraps = wrapWidth(options) > 0;
    // With a limit, this is at least 1 at the start of each pass, since the loop breaks once the
    // lines are used up and text follows. Without one it may go negative, but is then not acted
    // on.
    int remaining = limit;
    for (size_t i = 0; i < texts.size(); ++i) {
        bool rtl = options.direction == WritingDirection::rightToLeft ||
                   (options.direction == WritingDirection::natural && startsRightToLeft(texts[i]));
        // The first paragraph's direction stands for the whole text, though later ones may differ.
        if (i == 0) rightToLeft = rtl;
        ParagraphSetup setup{options, description, rtl};
        // Cut with "…" at the lines left: pango ellipsizes the last of them when the paragraph
        // needs more, and lays out a paragraph that fits as it would without the limit, so one
        // layout serves both.
        const bool cutAtLimit = limit > 0 && tail && wraps;
        PangoLayout* layout = makeLayout(setup, texts[i], wrapWidth(options), cutAtLimit ? remaining : 0);
        int count = pango_layout_get_line_count(layout);
        // A layout cut by pango cannot report more lines than it was allowed, so its ellipsized
        // state is asked for instead of the count.
        const bool overflows = cutAtLimit ? pango_layout_is_ellipsized(layout) : count > remaining;
        bool last = i + 1 == texts.size();
        // With a limit of 2 and "A", "B", "C", A leaves one line, B fills it without overflowing
        // but is not last, so it is shown as "B…" and C is dropped. With only "A" and "B" nothing
        // is cut.
        if (limit > 0 && count >= remaining && (overflows || !last)) {
            // This paragraph takes the last lines shown: what follows is left out.
            truncated = true;
            if (!tail) {
                // The kept text must be copied out before the layout that owns the lines is
                // released.
                std::string kept = firstLines(layout, texts[i], remaining);
                g_object_unref(layout);
                layout = makeLayout(setup, kept, wrapWidth(options), 0);
            } else if (wraps) {
                // A paragraph that fits gets the mark appended so that the lines left out still
                // show; one that overflows is cut already.
                if (!overflows) {
                    g_object_unref(layout);
                    // The limit is passed again because the added mark may itself spill onto
                    // another line.
                    layout = makeLayout(setup, texts[i] + std::string(kEllipsis), wrapWidth(options), remaining);
                }
            } else {
                g_object_unref(layout);
                // Without a width pango has nothing to ellipsize against, so the mark is simply
                // appended.
                layout = makeLayout(setup, texts[i] + std::string(kEllipsis), 0, 0);
            }
            paragraphs.push_back({layout, 0});
            break;
        }
        paragraphs.push_back({layout, 0});
        remaining -= count;
    }
    // Each layout has its own copy of the description, so it can be freed now.
    pango_font_description_free(description);

    // Each paragraph's extents are read once, unless the paragraphs then get a common width.
    struct Extents {
        PangoRectangle ink, logical;
    };
    std::vector<Extents> extents(paragraphs.size());
    double width = 0;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        pango_layout_get_extents(paragraphs[i].layout, &extents[i].ink, &extents[i].logical);
        width = std::max(width, points(extents[i].logical.width));
        if (pango_layout_is_ellipsized(paragraphs[i].layout)) truncated = true;
    }
    if (!wraps && paragraphs.size() > 1) {
        // Without a width, paragraphs align inside the widest of them.
        int box = static_cast<int>(std::ceil(width * PANGO_SCALE)) + 1;
        for (size_t i = 0; i < paragraphs.size(); ++i) {
            // The box is one unit wider than the widest paragraph so that none wraps. Extents are
            // read again because alignment moves the shorter ones: right-aligned, a 60 point
            // paragraph beside a 100 point one starts near x = 40.
            pango_layout_set_width(paragraphs[i].layout, box);
            pango_layout_get_extents(paragraphs[i].layout, &extents[i].ink, &extents[i].logical);
        }
    }
    double y = 0;
    bool inked = false;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        Paragraph& paragraph = paragraphs[i];
        paragraph.y = y;
        const PangoRectangle& inkRect = extents[i].ink;
        const PangoRectangle& logical = extents[i].logical;
        // Paragraphs without ink, such as blank ones, are passed over; their empty rectangles
        // would otherwise stretch the union.
        if (inkRect.width > 0 && inkRect.height > 0) {
            Rect r{points(inkRect.x), y + points(inkRect.y), points(inkRect.width), points(inkRect.height)};
            if (!inked) {
                ink = r;
                inked = true;
            } else {
                double x0 = std::min(ink.minX(), r.minX());
                double y0 = std::min(ink.minY(), r.minY());
                ink = {x0, y0, std::max(ink.maxX(), r.maxX()) - x0, std::max(ink.maxY(), r.maxY()) - y0};
            }
        }
        // Counted from the final layouts, which may have been replaced after the loop above took
        // its count.
        lines += pango_layout_get_line_count(paragraph.layout);
        y += points(logical.height);
    }
    // The first paragraph's top is at 0, so its baseline needs no offset.
    if (!paragraphs.empty()) baseline = points(pango_layout_get_baseline(paragraphs.front().layout));
    // A single character wider than the limit cannot be broken and sticks out; the reported width
    // is still capped.
    if (wraps) width = std::min(width, wrapWidth(options));
    size = {width, y};
}

// Releasing a layout is pango work too, so it takes the lock. The mutex is not recursive: the last
// copy of a TextLayout must not be destroyed by a thread that already holds it.
TextLayout::Impl::~Impl() {
    std::lock_guard guard(textengine::lock());
    for (Paragraph& paragraph : paragraphs) g_object_unref(paragraph.layout);
}

TextLayout::TextLayout(std::string_view text, const Font& font, const TextLayoutOptions& options)
    : impl_(std::make_shared<const Impl>(text, font, options)) {}

const std::string& TextLayout::text() const { return impl_->text; }
const Font& TextLayout::font() const { return impl_->font; }
const TextLayoutOptions& TextLayout::options() const { return impl_->options; }
Size TextLayout::size() const { return impl_->size; }
int TextLayout::lineCount() const { return impl_->lines; }
bool TextLayout::isTruncated() const { return impl_->truncated; }
double TextLayout::firstBaseline() const { return impl_->baseline; }
bool TextLayout::isRightToLeft() const { return impl_->rightToLeft; }
Rect TextLayout::inkRect() const { return impl_->ink; }

// Does a complete layout and throws it away; when the text will also be drawn, making one
// TextLayout and asking its size() saves the second pass.
Size measureText(std::string_view text, const Font& font, const TextLayoutOptions& options) {
    return TextLayout(text, font, options).size();
}

}  // namespace platform
