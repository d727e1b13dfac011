#pragma once
// Inside the graphics area only: the one pango font map of the process, set up on a fontconfig
// configuration that holds the files of FontCatalog and nothing else, and the lock that every
// pango call takes. Not for use outside platform/graphics.
#include "platform/graphics/Font.hpp"
#include "platform/graphics/TextLayout.hpp"

#include <pango/pangocairo.h>

#include <mutex>
#include <string>
#include <vector>

namespace platform::textengine {

// Held around every pango and fontconfig call.
std::mutex& lock();

// The context that layouts of the given base direction are made in (one of each, made once).
// Call with lock() held.
PangoContext* context(bool rightToLeft);

// A new description of `font` with its size in points as an absolute size (points are the
// units of the layout). Free with pango_font_description_free. Call with lock() held.
PangoFontDescription* describe(const Font& font);

}  // namespace platform::textengine

namespace platform {

struct TextLayout::Impl {
    struct Paragraph {
        PangoLayout* layout = nullptr;  // owned; the text shown (cut and marked when truncated)
        double y = 0;                   // top of the paragraph from the top of the layout
    };

    std::string text;  // as given
    Font font;
    TextLayoutOptions options;
    std::vector<Paragraph> paragraphs;
    bool truncated = false;
    bool rightToLeft = false;
    int lines = 0;
    Size size;
    Rect ink;
    double baseline = 0;

    Impl(std::string_view text, const Font& font, const TextLayoutOptions& options);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

}  // namespace platform
