/*
 * Works out which pictures a list of examples needs, and turns a snapshot of a rendered formula
 * into a cropped PNG. On the naming side, picturesOf checks the JSON and gives names and LaTeX,
 * which fileName and latexForPicture develop further. On the pixel side the results feed each
 * other in order: coverageOf, inkBounds, pictureRect, encodeGreyAlphaPNG. The rectangles are in
 * pixels of the same Coverage and may reach past its edges. The functions keep no changing state
 * between calls.
 */
#include "ExamplePictures.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>

namespace exampleimages {
namespace {

// Accepts ASCII letters and digits only, because identifiers become parts of file names. Refusing
// the underscore also keeps the joined names in picturesOf unambiguous.
bool isIdentifier(const nlohmann::json& value) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// A broken topic or subject makes the whole result nullopt, while a row without English text is
// merely skipped. An empty array is valid and gives an empty list. A missing identifier is read as
// null, which isIdentifier refuses.
std::optional<std::vector<WantedPicture>> picturesOf(const nlohmann::json& topics) {
    if (!topics.is_array()) return std::nullopt;
    std::vector<WantedPicture> pictures;
    for (const auto& topic : topics) {
        if (!topic.is_object() || !isIdentifier(topic.value("identifier", nlohmann::json()))) return std::nullopt;
        const auto subjects = topic.find("subjects");
        if (subjects == topic.end() || !subjects->is_array()) return std::nullopt;
        for (const auto& subject : *subjects) {
            if (!subject.is_object() || !isIdentifier(subject.value("identifier", nlohmann::json()))) return std::nullopt;
            const auto examples = subject.find("examples");
            if (examples == subject.end() || !examples->is_array()) return std::nullopt;
            for (std::size_t index = 0; index < examples->size(); ++index) {
                const auto& example = (*examples)[index];
                const auto english = example.is_object() ? example.find("en") : example.end();
                // The object test comes first, so the iterator is not dereferenced for a row that
                // is no object.
                if (!example.is_object() || english == example.end() || !english->is_string() ||
                    english->get_ref<const std::string&>().empty()) {
                    continue;  // the row is not listed in English: no picture is asked for
                }
                const auto matrix = example.find("ismatrix");
                // The index is the row's place in the JSON array, and skipped rows count too: if
                // row 0 has no English text, the first picture is Algebra_Equations_1. Only the
                // string "TRUE" marks a matrix; a JSON true does not.
                pictures.push_back({topic["identifier"].get<std::string>() + "_" +
                                        subject["identifier"].get<std::string>() + "_" + std::to_string(index),
                                    english->get<std::string>(),
                                    matrix != example.end() && matrix->is_string() && *matrix == "TRUE"});
            }
        }
    }
    return pictures;
}

std::string fileName(const WantedPicture& picture, int scale) {
    return picture.name + "@" + std::to_string(scale) + "x.png";
}

// Wraps the leading words in \text, since math mode would set their letters as variables. For
// solve\:for\:x the loop wraps solve and for, then stops at the single letter x and appends the
// rest unchanged: \text{solve}\:\text{for}\:x.
std::string latexForPicture(const std::string& latex) {
    static const std::string space = "\\:";
    std::string out;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = at;
        while (end < latex.size() && isLetter(latex[end])) ++end;
        // Two letters are the least that counts as a word, so a variable before a space stays
        // math. At the end of the text compare sees an empty piece, which differs from the space
        // and ends the loop.
        if (end - at < 2 || latex.compare(end, space.size(), space) != 0) break;
        out += "\\text{" + latex.substr(at, end - at) + "}" + space;
        at = end + space.size();
    }
    return out + latex.substr(at);
}

// Only shrinks, never enlarges. If the room inside the margins is 100 by 20 and the formula 200 by
// 25, the factors are 0.5 and 0.8, and 0.5 wins. The negated tests also catch NaN.
double fitFactor(double width, double height, RowBox row) {
    if (!(width > 0) || !(height > 0)) return 1;
    const double across = (row.width - 2 * inkMargin) / width;
    const double down = (row.height - 2 * inkMargin) / height;
    return std::clamp(std::min(across, down), 0.0, 1.0);
}

// Outside the map there is no ink, which lets a crop extend past the snapshot.
std::uint8_t Coverage::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

Coverage coverageOf(const platform::Image& snapshot) {
    const platform::Image upright = snapshot.upright();
    Coverage coverage{upright.pixelWidth(), upright.pixelHeight(), {}};
    coverage.values.resize(static_cast<std::size_t>(coverage.width) * static_cast<std::size_t>(coverage.height));
    for (int y = 0; y < coverage.height; ++y) {
        for (int x = 0; x < coverage.width; ++x) {
            // Over white: a pixel's lightness is 1 - coverage (the page is opaque).
            const platform::Color c = upright.pixel(x, y);
            // Blends the pixel over white first. Opaque black gives lightness 0 and coverage 255,
            // a fully transparent pixel gives coverage 0, and an opaque mid grey of 0.5 gives 128
            // after rounding.
            const double light = (c.red + c.green + c.blue) / 3 * c.alpha + (1 - c.alpha);
            coverage.values[static_cast<std::size_t>(y) * static_cast<std::size_t>(coverage.width) +
                            static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::lround(std::clamp(1 - light, 0.0, 1.0) * 255));
        }
    }
    return coverage;
}

std::optional<PixelRect> inkBounds(const Coverage& coverage, std::uint8_t threshold) {
    // The bounds start inside out, so the first inked pixel sets all four, and right stays -1 if
    // there is none.
    int left = coverage.width, top = coverage.height, right = -1, bottom = -1;
    for (int y = 0; y < coverage.height; ++y) {
        for (int x = 0; x < coverage.width; ++x) {
            if (coverage.at(x, y) < threshold) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return std::nullopt;
    // Both edges are inclusive, hence the + 1: ink in columns 3 to 7 is 5 wide.
    return PixelRect{left, top, right - left + 1, bottom - top + 1};
}

// The width follows the ink, but the height is the row's, with the ink centred, unless ink and
// margins need more. For a row of 80 pixels and ink 30 high at y 10, the picture starts at -15. An
// odd leftover pixel goes below the ink.
PixelRect pictureRect(const PixelRect& ink, RowBox row, int scale) {
    const int margin = static_cast<int>(std::lround(inkMargin * scale));
    const int rowHeight = static_cast<int>(std::lround(row.height * scale));
    PixelRect rect{ink.x - margin, 0, ink.width + 2 * margin, 0};
    if (ink.height + 2 * margin > rowHeight) {
        rect.y = ink.y - margin;
        rect.height = ink.height + 2 * margin;
    } else {
        rect.y = ink.y - (rowHeight - ink.height) / 2;
        rect.height = rowHeight;
    }
    return rect;
}

std::optional<std::vector<std::uint8_t>> encodeGreyAlphaPNG(const Coverage& coverage, const PixelRect& rect) {
    if (rect.width <= 0 || rect.height <= 0) return std::nullopt;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height) * 2);
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.width) +
                                    static_cast<std::size_t>(x)) * 2;
            // The grey is the same everywhere and the shape lies in the alpha byte alone.
            rows[at] = inkGrey;
            rows[at + 1] = coverage.at(rect.x + x, rect.y + y);
        }
    }

    png_structp png = ::png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return std::nullopt;
    png_infop info = ::png_create_info_struct(png);
    if (info == nullptr) {
        ::png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    std::vector<png_bytep> pointers(static_cast<std::size_t>(rect.height));
    for (int y = 0; y < rect.height; ++y) {
        pointers[static_cast<std::size_t>(y)] = rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.width) * 2;
    }
    // libpng reports an error by jumping back here. The vectors are declared above this line so
    // that the jump does not skip a destructor.
    if (setjmp(png_jmpbuf(png))) {
        ::png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    ::png_set_write_fn(
        png, &out,
        [](png_structp writer, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(::png_get_io_ptr(writer));
            // Appends, because libpng delivers the file in several pieces.
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    ::png_set_compression_level(png, 9);
    ::png_set_IHDR(png, info, static_cast<png_uint_32>(rect.width), static_cast<png_uint_32>(rect.height), 8,
                   PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    ::png_set_rows(png, info, pointers.data());
    ::png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    ::png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace exampleimages
