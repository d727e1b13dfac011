/*
 * Checks that fonts resolve to the font files that come with the library, and that sizes, traits
 * and metrics follow from what was asked for. `FontCatalog` knows families, faces and files, while
 * a `Font` is a value holding a family name, a size and traits, which finds its file through the
 * catalog's rules. The name asked for and the family used can therefore differ, and several tests
 * here look at both.
 */
#include "platform/graphics/Font.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::Font;
using platform::FontCatalog;
using platform::FontTraits;
using platform::TextStyle;

// The size is compared exactly, so the table holds the very numbers a style must give, in points.
struct StyleCase {
    TextStyle style;
    double size;
    bool bold;
};

class PreferredFont : public ::testing::TestWithParam<StyleCase> {};

TEST_P(PreferredFont, HasTheStylesSizeInTheSystemFamily) {
    const StyleCase& c = GetParam();
    Font font = Font::preferredFont(c.style);
    EXPECT_EQ(font.pointSize(), c.size);
    EXPECT_EQ(font.isBold(), c.bold);
    EXPECT_FALSE(font.isItalic());
    EXPECT_EQ(font.familyName(), "DejaVu Sans");
}

// Body and headline share the size 17 and differ in weight alone, so the bold flag is needed to
// tell them apart.
INSTANTIATE_TEST_SUITE_P(Styles, PreferredFont,
                         ::testing::Values(StyleCase{TextStyle::body, 17, false}, StyleCase{TextStyle::title1, 28, false},
                                           StyleCase{TextStyle::title2, 22, false}, StyleCase{TextStyle::title3, 20, false},
                                           StyleCase{TextStyle::headline, 17, true},
                                           StyleCase{TextStyle::subheadline, 15, false},
                                           StyleCase{TextStyle::callout, 16, false},
                                           StyleCase{TextStyle::footnote, 13, false},
                                           StyleCase{TextStyle::caption1, 12, false},
                                           StyleCase{TextStyle::caption2, 11, false}));

TEST(FontCatalog, ShipsTheThreeDejaVuFamiliesFromTheFontFolder) {
    const FontCatalog& catalog = FontCatalog::shared();
    // The comparison includes the order, so the families have to come in this alphabetical order
    // as well as be complete.
    EXPECT_EQ(catalog.families(), (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
    for (const auto& face : catalog.faces()) {
        EXPECT_EQ(face.file.parent_path(), FontCatalog::fontDirectory()) << face.file;
        EXPECT_TRUE(std::filesystem::is_regular_file(face.file)) << face.file;
    }
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}) {
        // Three families by four trait sets make twelve faces. With one missing, a request for it
        // would have to fall back to another file.
        for (FontTraits traits : {FontTraits::none, FontTraits::bold, FontTraits::italic,
                                  FontTraits::bold | FontTraits::italic}) {
            EXPECT_TRUE(catalog.hasFace(family, traits)) << family << " " << static_cast<unsigned>(traits);
        }
    }
}

TEST(FontCatalog, TextIsDrawnWithTheCatalogsFilesOnly) {
    // Every face resolves to its own file, and names the catalog lacks to one of its files, so
    // the fonts installed on a machine play no part.
    for (const auto& face : FontCatalog::shared().faces()) {
        EXPECT_EQ(Font(face.family, 17, face.traits).faceFile(), face.file) << face.family;
    }
    for (const char* family : {"HelveticaNeue-Light", "Symbola", "sans-serif", "Liberation Sans"}) {
        EXPECT_EQ(Font(family, 17).faceFile(), FontCatalog::fontDirectory() / "DejaVuSans.ttf") << family;
        // Falling back replaces the family but keeps the traits: an unknown name in bold gets the
        // bold file and not the regular one.
        EXPECT_EQ(Font(family, 17, FontTraits::bold).faceFile(), FontCatalog::fontDirectory() / "DejaVuSans-Bold.ttf")
            << family;
    }
    // A font of size zero draws nothing and so has no file; its path is empty instead of naming
    // the default face.
    EXPECT_TRUE(Font::systemFont(0).faceFile().empty());
}

TEST(FontCatalog, ResolvesFamiliesWithoutRegardToCaseAndUnknownOnesToTheDefault) {
    const FontCatalog& catalog = FontCatalog::shared();
    EXPECT_EQ(catalog.resolveFamily("dejavu serif"), "DejaVu Serif");
    EXPECT_EQ(catalog.resolveFamily("HelveticaNeue-Light"), "DejaVu Sans");
    EXPECT_EQ(catalog.resolveFamily(""), "DejaVu Sans");
    EXPECT_FALSE(catalog.hasFamily("Symbola"));
    EXPECT_EQ(Font("HelveticaNeue-Light", 20).resolvedFamily(), "DejaVu Sans");
    // The font remembers the name it was given, and the fallback shows only in `resolvedFamily`.
    // Code that compares or stores names sees the request, not the substitute.
    EXPECT_EQ(Font("HelveticaNeue-Light", 20).familyName(), "HelveticaNeue-Light");
}

TEST(Font, WithTraitsGivesExactlyTheAskedSet) {
    Font base = Font::boldSystemFont(14);
    Font italic = base.withTraits(FontTraits::italic);
    EXPECT_TRUE(italic.isItalic());
    EXPECT_FALSE(italic.isBold()) << "the set replaces the traits, it does not add to them";
    EXPECT_EQ(italic.pointSize(), 14);
    Font both = base.withTraits(FontTraits::bold | FontTraits::italic);
    EXPECT_TRUE(both.isBold() && both.isItalic());
    // Removing the traits from a bold system font must give a font equal to the regular one, so
    // equality rests on family, size and traits and not on how the font was made.
    EXPECT_EQ(base.withTraits(FontTraits::none), Font::systemFont(14));
}

TEST(Font, WithSizeKeepsFamilyAndTraits) {
    Font font = Font("DejaVu Serif", 10, FontTraits::italic).withSize(30);
    EXPECT_EQ(font, Font("DejaVu Serif", 30, FontTraits::italic));
}

// Negative, NaN and infinite sizes all turn into 0 when the font is made, so later code has one
// special value to handle. Its line height is 0 too.
TEST(Font, BadSizesBecomeZero) {
    EXPECT_EQ(Font::systemFont(-3).pointSize(), 0);
    EXPECT_EQ(Font::systemFont(std::numeric_limits<double>::quiet_NaN()).pointSize(), 0);
    EXPECT_EQ(Font::systemFont(std::numeric_limits<double>::infinity()).pointSize(), 0);
    EXPECT_EQ(Font::systemFont(0).lineHeight(), 0);
}

TEST(Font, MetricsAreInPointsAndGrowWithTheSize) {
    // DejaVu Sans: ascent 0.928 and descent 0.236 of the em. At 72 points to the inch a 17 pt
    // font is 17 units high; a mistaken 96 dpi would make the line a third taller.
    Font body = Font::systemFont(17);
    // Works out to about 15.8 for the ascent and 4.0 for the descent, 19.8 for the line. At 96 dpi
    // the ascent would be near 21, far outside the tolerance of 0.5. The descent is a positive
    // distance, which is why the line height is a plain sum.
    EXPECT_NEAR(body.ascender(), 0.928 * 17, 0.5);
    EXPECT_NEAR(body.descender(), 0.236 * 17, 0.5);
    EXPECT_NEAR(body.lineHeight(), body.ascender() + body.descender(), 1e-9);
    // Twice the size gives twice the height within 0.1, about 39.6 here, so rounding at either
    // size has to stay small.
    EXPECT_NEAR(Font::systemFont(34).lineHeight(), 2 * body.lineHeight(), 0.1);
}

}  // namespace
