#pragma once
// The pure part of the examples list's pictures: which pictures the examples file asks for, how
// an example's LaTeX is typeset for its row, how large it is set, and how a snapshot of black
// ink on white becomes the picture (the ink's coverage as the alpha of one dark colour, cut to
// the ink with a margin, the row's height kept) in an 8-bit grey-and-alpha PNG with no
// metadata.
//
// Pure functions; any thread.
//
//   for (const auto& wanted : picturesOf(examples)) { ... typeset(wanted.latex) ... }
//   auto png = encodeGreyAlphaPNG(cutToInk(snapshot, row, scale));
#include "platform/graphics/Image.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace exampleimages {

// The image view of a row (ExamplesCell at the phone's width): the picture fits into it at its
// own size when it is no larger, so the pictures are made that high and at most that wide.
struct RowBox {
    double width = 0;   // points
    double height = 0;  // points
};
inline constexpr RowBox plainRow{279, 48};
inline constexpr RowBox matrixRow{279, 104};
// Space kept clear around the ink, in points.
inline constexpr double inkMargin = 4;
// The size of the formulas' type (KaTeX's em), in points, before a formula too large for its
// row is set smaller.
inline constexpr double typeSize = 18;
// The ink's colour: the pages' ink (#2b2b2b).
inline constexpr std::uint8_t inkGrey = 0x2b;
// The screen scales the pictures are made for.
inline const std::vector<int> scales{2, 3};

struct WantedPicture {
    std::string name;   // "<topic>_<subject>_<index>", the base of the image name the row asks for
    std::string latex;  // the example's English text, as the row inserts it
    bool matrix = false;
};

// Every example of the file (topics > subjects > examples) in file order. Nothing when the file
// is not that shape or an identifier is not letters and digits alone (it names a file).
std::optional<std::vector<WantedPicture>> picturesOf(const nlohmann::json& topics);

// The file name of `picture` at `scale`: "<name>@<scale>x.png".
std::string fileName(const WantedPicture& picture, int scale);

// The LaTeX to typeset for a row: the example as it stands, except that the words it opens with
// ("domain\:", "standard\:deviation\:") are set as upright text rather than as italic letters.
std::string latexForPicture(const std::string& latex);

// How much a formula of `width` x `height` points at `typeSize` must be set smaller to fit
// `row` inside the margin: 1 when it fits.
double fitFactor(double width, double height, RowBox row);

// The ink of a snapshot of black on white: each pixel's coverage, 0 (white) to 255 (black).
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;  // row by row
    std::uint8_t at(int x, int y) const;
};
Coverage coverageOf(const platform::Image& snapshot);

// The smallest pixel rectangle holding every pixel of at least `threshold` coverage; nothing
// when there is none.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<PixelRect> inkBounds(const Coverage& coverage, std::uint8_t threshold = 8);

// The picture's part of the snapshot: the ink with the margin left and right; the row's height
// at `scale` with the ink in the middle, or the ink with the margin above and below when it is
// taller. It may reach outside the snapshot (nothing is there).
PixelRect pictureRect(const PixelRect& ink, RowBox row, int scale);

// `rect` of the coverage (outside it: none) as an 8-bit grey-and-alpha PNG: every pixel of grey
// `inkGrey`, its alpha the coverage. Only the header, the pixels and the end (no text, time or
// colour chunks).
std::optional<std::vector<std::uint8_t>> encodeGreyAlphaPNG(const Coverage& coverage, const PixelRect& rect);

}  // namespace exampleimages
