/*
 * Maps fonts to the DejaVu faces found on disk and measures them through Pango. A Font keeps the
 * name it was given, and the catalog turns that name into a family it has whenever traits are
 * checked or metrics are looked up. The Pango context and the metrics cache are used under
 * textengine::lock(), and a font of size 0 is answered before the lock is taken. The catalog is
 * filled on first use and read without that lock.
 */
#include "platform/graphics/Font.hpp"

#include "platform/graphics/TextEngine.hpp"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-font.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <tuple>

#ifndef NORVALIX_FONT_DIR
#define NORVALIX_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace platform {
namespace {

// The lengths must be compared first, because std::equal reads as many characters from b as a has.
// The casts are needed because std::tolower is undefined for negative char values, which bytes of
// non-ASCII names can be.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

double sanitizedSize(double size) { return std::isfinite(size) && size > 0 ? size : 0; }

struct FaceFile {
    const char* family;
    FontTraits traits;
    const char* file;
};

// The files of the three families, regular, bold, italic (oblique) and bold italic.
constexpr FaceFile kFaceFiles[] = {
    {"DejaVu Sans", FontTraits::none, "DejaVuSans.ttf"},
    {"DejaVu Sans", FontTraits::bold, "DejaVuSans-Bold.ttf"},
    {"DejaVu Sans", FontTraits::italic, "DejaVuSans-Oblique.ttf"},
    {"DejaVu Sans", FontTraits::bold | FontTraits::italic, "DejaVuSans-BoldOblique.ttf"},
    {"DejaVu Sans Mono", FontTraits::none, "DejaVuSansMono.ttf"},
    {"DejaVu Sans Mono", FontTraits::bold, "DejaVuSansMono-Bold.ttf"},
    {"DejaVu Sans Mono", FontTraits::italic, "DejaVuSansMono-Oblique.ttf"},
    {"DejaVu Sans Mono", FontTraits::bold | FontTraits::italic, "DejaVuSansMono-BoldOblique.ttf"},
    {"DejaVu Serif", FontTraits::none, "DejaVuSerif.ttf"},
    {"DejaVu Serif", FontTraits::bold, "DejaVuSerif-Bold.ttf"},
    {"DejaVu Serif", FontTraits::italic, "DejaVuSerif-Italic.ttf"},
    {"DejaVu Serif", FontTraits::bold | FontTraits::italic, "DejaVuSerif-BoldItalic.ttf"},
};

// Line metrics of a font, from a layout of one empty line.
struct Metrics {
    double ascender = 0;
    double descender = 0;
    double lineHeight = 0;
};

// Measures a font once and then answers from a cache. The three numbers come from one Pango
// layout, so the ascender, descender and line height agree with each other.
Metrics metricsOf(const Font& font) {
    if (font.pointSize() <= 0) {
        return {};
    }
    // Held to the end of the function, since it guards the static cache as well as the shared
    // Pango context.
    std::lock_guard guard(textengine::lock());
    // Labels ask for the line height of the same few fonts over and over.
    using Key = std::tuple<std::string, double, FontTraits>;
    static std::map<Key, Metrics> cache;
    // The key takes the resolved family, so names that differ only in case, or that all fall back
    // to the default, share one entry.
    Key key{font.resolvedFamily(), font.pointSize(), font.traits()};
    if (auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    PangoLayout* layout = pango_layout_new(textengine::context(false));
    PangoFontDescription* description = textengine::describe(font);
    pango_layout_set_font_description(layout, description);
    // The layout has made its own copy of the description, so this one can be freed at once.
    pango_font_description_free(description);
    pango_layout_set_text(layout, "", 0);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango reports whole numbers in units of 1/PANGO_SCALE, with 1024 to the unit: 17408 becomes
    // 17.0.
    double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    double height = logical.height / double(PANGO_SCALE);
    g_object_unref(layout);
    // The descender is what remains below the baseline: a height of 20 with the baseline at 16
    // leaves 4.
    Metrics metrics{baseline, height - baseline, height};
    // Nothing is evicted. Once 256 fonts are stored, further ones are measured again on each call,
    // which bounds the memory.
    if (cache.size() < 256) cache.emplace(key, metrics);
    return metrics;
}

}  // namespace

Font::Font(std::string family, double pointSize, FontTraits traits)
    : family_(std::move(family)), size_(sanitizedSize(pointSize)), traits_(traits) {}

Font Font::systemFont(double pointSize) { return Font(std::string(systemFamily), pointSize); }
Font Font::boldSystemFont(double pointSize) { return Font(std::string(systemFamily), pointSize, FontTraits::bold); }
Font Font::italicSystemFont(double pointSize) {
    return Font(std::string(systemFamily), pointSize, FontTraits::italic);
}

double Font::pointSize(TextStyle style) {
    switch (style) {
    case TextStyle::body: return 17;
    case TextStyle::title1: return 28;
    case TextStyle::title2: return 22;
    case TextStyle::title3: return 20;
    case TextStyle::headline: return 17;
    case TextStyle::subheadline: return 15;
    case TextStyle::callout: return 16;
    case TextStyle::footnote: return 13;
    case TextStyle::caption1: return 12;
    case TextStyle::caption2: return 11;
    }
    // Reached only by a value outside the enumerators, which then gets the body size.
    return 17;
}

Font Font::preferredFont(TextStyle style) {
    return style == TextStyle::headline ? boldSystemFont(pointSize(style)) : systemFont(pointSize(style));
}

Font Font::withSize(double pointSize) const { return Font(family_, pointSize, traits_); }

Font Font::withTraits(FontTraits traits) const {
    // The check uses the resolved family, so a font with an unknown name is judged by the default
    // family's faces. The traits must match one face exactly: bold with italic needs the bold
    // italic file, not the two single ones.
    if (!FontCatalog::shared().hasFace(resolvedFamily(), traits)) {
        return *this;
    }
    return Font(family_, size_, traits);
}

std::string Font::resolvedFamily() const { return FontCatalog::shared().resolveFamily(family_); }

double Font::ascender() const { return metricsOf(*this).ascender; }
double Font::descender() const { return metricsOf(*this).descender; }
double Font::lineHeight() const { return metricsOf(*this).lineHeight; }

std::filesystem::path Font::faceFile() const {
    if (size_ <= 0) return {};
    std::lock_guard guard(textengine::lock());
    PangoContext* context = textengine::context(false);
    PangoFontDescription* description = textengine::describe(*this);
    PangoFont* font = pango_font_map_load_font(pango_context_get_font_map(context), context, description);
    pango_font_description_free(description);
    std::filesystem::path file;
    // Only a font backed by fontconfig has a pattern to ask. If loading fails or the font is of
    // another kind, the path stays empty.
    if (font != nullptr && PANGO_IS_FC_FONT(font)) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(font)), FC_FILE, 0, &name) == FcResultMatch) {
            // The string belongs to the font's pattern, so it is copied into the path before the
            // font is released below.
            file = reinterpret_cast<const char*>(name);
        }
    }
    if (font != nullptr) g_object_unref(font);
    return file;
}

// Keeps the table entries whose file exists, in table order, which the lookups and families() then
// follow. The error_code form makes an unreadable folder count as a missing file instead of
// throwing.
FontCatalog::FontCatalog(const std::filesystem::path& directory) {
    for (const FaceFile& face : kFaceFiles) {
        std::error_code error;
        std::filesystem::path file = directory / face.file;
        if (std::filesystem::is_regular_file(file, error)) {
            faces_.push_back({face.family, face.traits, file});
        }
    }
}

const FontCatalog& FontCatalog::shared() {
    // The language runs this initialisation once even when several threads arrive together. Files
    // added to the folder later are not noticed until the next run.
    static const FontCatalog catalog(fontDirectory());
    return catalog;
}

std::filesystem::path FontCatalog::fontDirectory() { return NORVALIX_FONT_DIR; }

std::vector<std::string> FontCatalog::families() const {
    std::vector<std::string> names;
    for (const Face& face : faces_) {
        if (std::find(names.begin(), names.end(), face.family) == names.end()) {
            names.push_back(face.family);
        }
    }
    return names;
}

bool FontCatalog::hasFamily(std::string_view family) const {
    return std::any_of(faces_.begin(), faces_.end(),
                       [&](const Face& face) { return equalsIgnoringCase(face.family, family); });
}

bool FontCatalog::hasFace(std::string_view family, FontTraits traits) const {
    return std::any_of(faces_.begin(), faces_.end(), [&](const Face& face) {
        return equalsIgnoringCase(face.family, family) && face.traits == traits;
    });
}

std::string FontCatalog::resolveFamily(std::string_view family) const {
    for (const Face& face : faces_) {
        if (equalsIgnoringCase(face.family, family)) {
            return face.family;
        }
    }
    // The default name is returned without looking for its faces, so the result is the same even
    // when the catalog is empty.
    return std::string(Font::systemFamily);
}

}  // namespace platform
