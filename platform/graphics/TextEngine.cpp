/*
 * Sets up the pango objects that text layouts are made from. The first call of context() builds
 * the shared font map and then both contexts; later calls return the same ones. They live as long
 * as the process and belong to no caller. Their creation and use rely on the caller holding
 * lock().
 */
#include "platform/graphics/TextEngine.hpp"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>

namespace platform::textengine {
namespace {

PangoFontMap* makeFontMap() {
    // A configuration of our own files only: no system folders, no aliases, no rules that a
    // machine's fontconfig set-up could bring in.
    FcConfig* config = FcConfigCreate();
    for (const FontCatalog::Face& face : FontCatalog::shared().faces()) {
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(face.file.c_str()));
    }
    // The FreeType kind is asked for by name because the cast below needs a fontconfig-based map;
    // a platform's default may be another kind.
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    // The map holds its own reference to the configuration, so this drops only ours.
    FcConfigDestroy(config);
    return map;
}

PangoFontMap* fontMap() {
    static PangoFontMap* map = makeFontMap();
    return map;
}

PangoContext* makeContext(bool rightToLeft) {
    PangoContext* context = pango_font_map_create_context(fontMap());
    // Unhinted outlines at fractional positions: the same metrics at every scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // At 72 dots per inch one point is one layout unit.
    pango_cairo_context_set_resolution(context, 72);
    // Otherwise pango would round glyph positions to whole units and undo the unhinted metrics set
    // above.
    pango_context_set_round_glyph_positions(context, FALSE);
    // A fixed language keeps the machine's locale from influencing the choice of fonts and
    // shaping.
    pango_context_set_language(context, pango_language_from_string("en"));
    pango_context_set_base_dir(context, rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    return context;
}

}  // namespace

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

PangoContext* context(bool rightToLeft) {
    // Both contexts are made on the first call, whichever direction is asked for.
    static PangoContext* leftToRight = makeContext(false);
    static PangoContext* rightToLeftContext = makeContext(true);
    return rightToLeft ? rightToLeftContext : leftToRight;
}

PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* description = pango_font_description_new();
    std::string family = font.resolvedFamily();
    // Pango copies the name, so the local string may go once the description is filled.
    pango_font_description_set_family(description, family.c_str());
    // Sizes past a few thousand points only overflow pango's integer units.
    pango_font_description_set_absolute_size(description, std::min(font.pointSize(), 4096.0) * PANGO_SCALE);
    // An absolute size is in pango units: 16 points become 16 * 1024 = 16384.
    pango_font_description_set_weight(description, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return description;
}

}  // namespace platform::textengine
