#pragma once
// Fonts: a family, a size in points and a set of traits (bold, italic), and the catalog of the
// faces that the build ships. Text is measured and drawn only with those faces (the DejaVu
// families), so a text has the same size on every machine and in every test.
//
//   platform::Font body = platform::Font::preferredFont(platform::TextStyle::body);   // 17 pt
//   platform::Font strong = body.withTraits(platform::FontTraits::bold);
//
// A family that the catalog does not have (a font named in a nib, say) is drawn with the
// catalog's default family, DejaVu Sans; the Font keeps the name it was given.
//
// Thread: any. Font is a plain value; FontCatalog::shared() is built once and never changes.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A set of symbolic traits; combine with |.
enum class FontTraits : unsigned {
    none = 0,
    bold = 1u << 0,
    italic = 1u << 1,
};

constexpr FontTraits operator|(FontTraits a, FontTraits b) {
    return static_cast<FontTraits>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr FontTraits operator&(FontTraits a, FontTraits b) {
    return static_cast<FontTraits>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
// Whether `set` holds every trait of `traits`.
constexpr bool hasTraits(FontTraits set, FontTraits traits) { return (set & traits) == traits; }

// The text styles of the platform's dynamic type, at their default sizes.
enum class TextStyle {
    body,         // 17
    title1,       // 28
    title2,       // 22
    title3,       // 20
    headline,     // 17, bold
    subheadline,  // 15
    callout,      // 16
    footnote,     // 13
    caption1,     // 12
    caption2,     // 11
};

class Font {
public:
    // The system family (DejaVu Sans).
    static constexpr std::string_view systemFamily = "DejaVu Sans";

    // A negative or non-finite size is taken as 0; a font of size 0 measures nothing.
    Font(std::string family, double pointSize, FontTraits traits = FontTraits::none);

    static Font systemFont(double pointSize);
    static Font boldSystemFont(double pointSize);
    static Font italicSystemFont(double pointSize);
    static Font preferredFont(TextStyle style);
    // The size of a text style: the numbers beside TextStyle above.
    static double pointSize(TextStyle style);

    const std::string& familyName() const { return family_; }
    double pointSize() const { return size_; }
    FontTraits traits() const { return traits_; }
    bool isBold() const { return hasTraits(traits_, FontTraits::bold); }
    bool isItalic() const { return hasTraits(traits_, FontTraits::italic); }

    Font withSize(double pointSize) const;
    // The same family and size with exactly `traits`; the receiver itself when the catalog has no
    // face of the family with those traits.
    Font withTraits(FontTraits traits) const;

    // The family that draws this font: familyName() when the catalog has it, else the default.
    std::string resolvedFamily() const;

    // Metrics in points, from the face that draws the font: the height above the baseline, the
    // depth below it (positive) and the height of one line of text (what a one-line label needs).
    double ascender() const;
    double descender() const;
    double lineHeight() const;

    // The font file that draws this font, as text layout resolves it; empty for a size of 0.
    std::filesystem::path faceFile() const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    std::string family_;
    double size_ = 0;
    FontTraits traits_ = FontTraits::none;
};

// The faces that text is drawn with: the DejaVu Sans, Sans Mono and Serif files found in the
// font folder (NORVALIX_FONT_DIR at build time, normally /usr/share/fonts/truetype/dejavu).
// Text layout sees these files and no other font on the machine.
class FontCatalog {
public:
    struct Face {
        std::string family;  // "DejaVu Sans", "DejaVu Sans Mono" or "DejaVu Serif"
        FontTraits traits = FontTraits::none;
        std::filesystem::path file;
    };

    static const FontCatalog& shared();
    static std::filesystem::path fontDirectory();

    const std::vector<Face>& faces() const { return faces_; }
    // The families with at least one face, in the order above.
    std::vector<std::string> families() const;
    // Family names compare without regard to case.
    bool hasFamily(std::string_view family) const;
    bool hasFace(std::string_view family, FontTraits traits) const;
    // The catalog's spelling of `family`, or the default family when the catalog lacks it.
    std::string resolveFamily(std::string_view family) const;

private:
    explicit FontCatalog(const std::filesystem::path& directory);

    std::vector<Face> faces_;
};

}  // namespace platform
