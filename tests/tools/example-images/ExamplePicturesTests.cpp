// The pure part of the examples' picture generator: the pictures the file asks for and their
// names, the LaTeX set for a row, how a formula is fitted and cut, and the PNG it writes.
#include "ExamplePictures.hpp"

#include "platform/graphics/Image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace exampleimages;

TEST(ExamplePicturesTest, EveryEnglishExampleIsAPictureNamedAfterTopicSubjectAndPosition) {
    const auto topics = nlohmann::json::parse(R"JSON([
      {"identifier": "Algebra", "subjects": [
        {"identifier": "Equations", "examples": [{"en": "x=1"}, {"es": "y=2"}, {"en": ""}, {"en": "x^2=4", "ismatrix": "FALSE"}]},
        {"identifier": "Empty", "examples": []}]},
      {"identifier": "Matrices", "subjects": [
        {"identifier": "Determinant", "examples": [{"en": "\\det A", "ismatrix": "TRUE"}]}]}
    ])JSON");
    const auto pictures = picturesOf(topics);
    ASSERT_TRUE(pictures.has_value());
    ASSERT_EQ(pictures->size(), 3u);
    // Positions count the examples without English text, as the rows' image names do.
    EXPECT_EQ((*pictures)[0].name, "Algebra_Equations_0");
    EXPECT_EQ((*pictures)[1].name, "Algebra_Equations_3");
    EXPECT_EQ((*pictures)[1].latex, "x^2=4");
    EXPECT_FALSE((*pictures)[1].matrix);
    EXPECT_EQ((*pictures)[2].name, "Matrices_Determinant_0");
    EXPECT_TRUE((*pictures)[2].matrix);
    EXPECT_EQ(fileName((*pictures)[2], 3), "Matrices_Determinant_0@3x.png");
}

TEST(ExamplePicturesTest, AFileOfAnotherShapeOrAnIdentifierThatIsNoPlainNameGivesNothing) {
    const std::vector<std::string> files = {
        R"({"identifier": "Algebra"})",
        R"([{"identifier": "Algebra"}])",
        R"([{"identifier": "../Algebra", "subjects": []}])",
        R"([{"identifier": "Algebra", "subjects": [{"identifier": "a/b", "examples": []}]}])",
        R"([{"identifier": "Algebra", "subjects": [{"identifier": "", "examples": []}]}])",
        R"([{"identifier": "Algebra", "subjects": [{"identifier": 3, "examples": []}]}])",
        R"([{"identifier": "Algebra", "subjects": [{"identifier": "Equations", "examples": {}}]}])",
    };
    for (const auto& file : files) EXPECT_FALSE(picturesOf(nlohmann::json::parse(file)).has_value()) << file;
}

TEST(ExamplePicturesTest, OpeningWordsAreSetAsUprightText) {
    const struct {
        std::string latex, set;
    } cases[] = {
        {"domain\\:f\\left(x\\right)=\\frac{1}{x}", "\\text{domain}\\:f\\left(x\\right)=\\frac{1}{x}"},
        {"standard\\:deviation\\:1,\\:2", "\\text{standard}\\:\\text{deviation}\\:1,\\:2"},
        {"mean\\:6,\\:2", "\\text{mean}\\:6,\\:2"},
        {"x\\:y", "x\\:y"},                      // a single letter is a variable
        {"2x+3=7", "2x+3=7"},
        {"\\sin\\left(x\\right)", "\\sin\\left(x\\right)"},
        {"range", "range"},                      // no space after it: not an opening word
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(latexForPicture(c.latex), c.set) << c.latex;
}

TEST(ExamplePicturesTest, AFormulaTooLargeForItsRowIsSetSmallerByTheTighterDirection) {
    const RowBox row{100, 48};  // 92 x 40 inside the margin
    EXPECT_DOUBLE_EQ(fitFactor(50, 20, row), 1);
    EXPECT_DOUBLE_EQ(fitFactor(184, 20, row), 0.5);
    EXPECT_DOUBLE_EQ(fitFactor(50, 80, row), 0.5);
    EXPECT_DOUBLE_EQ(fitFactor(184, 160, row), 0.25);
    EXPECT_DOUBLE_EQ(fitFactor(0, 0, row), 1);
}

TEST(ExamplePicturesTest, ThePictureKeepsTheRowsHeightWithTheInkInTheMiddleAndGrowsForTallerInk) {
    const int margin = static_cast<int>(inkMargin * 2);
    // Ink 60 x 31 px at scale 2 in a 48-point row: 96 px high, the ink 32/33 px from top and bottom.
    const PixelRect rect = pictureRect({100, 200, 60, 31}, plainRow, 2);
    EXPECT_EQ(rect.x, 100 - margin);
    EXPECT_EQ(rect.width, 60 + 2 * margin);
    EXPECT_EQ(rect.height, 96);
    EXPECT_EQ(rect.y, 200 - 32);
    // Ink that with its margins is taller than the row.
    const PixelRect tall = pictureRect({0, 50, 10, 90}, plainRow, 2);
    EXPECT_EQ(tall.y, 50 - margin);
    EXPECT_EQ(tall.height, 90 + 2 * margin);
    EXPECT_EQ(pictureRect({0, 0, 10, 10}, matrixRow, 3).height, 312);
}

platform::Image snapshotOf(int width, int height, const std::vector<std::pair<int, std::uint8_t>>& greys) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0xffffffffu);
    for (const auto& [at, grey] : greys) {
        pixels[static_cast<std::size_t>(at)] = 0xff000000u | (std::uint32_t(grey) << 16) | (std::uint32_t(grey) << 8) | grey;
    }
    return *platform::Image::fromPixels(width, height, std::move(pixels));
}

TEST(ExamplePicturesTest, CoverageIsHowDarkTheSnapshotIsAndTheInkIsWhereItReachesTheThreshold) {
    // 6 x 4: black at (1,1), mid grey at (4,2), a faint grey at (5,3) under the threshold.
    const Coverage coverage = coverageOf(snapshotOf(6, 4, {{1 * 6 + 1, 0}, {2 * 6 + 4, 128}, {3 * 6 + 5, 250}}));
    EXPECT_EQ(coverage.at(1, 1), 255);
    EXPECT_EQ(coverage.at(4, 2), 127);
    EXPECT_EQ(coverage.at(0, 0), 0);
    EXPECT_EQ(coverage.at(-1, 0), 0);
    EXPECT_EQ(coverage.at(6, 0), 0);
    const auto ink = inkBounds(coverage);
    ASSERT_TRUE(ink.has_value());
    EXPECT_EQ(ink->x, 1);
    EXPECT_EQ(ink->y, 1);
    EXPECT_EQ(ink->width, 4);
    EXPECT_EQ(ink->height, 2);
    EXPECT_FALSE(inkBounds(coverageOf(snapshotOf(3, 3, {}))).has_value());
}

TEST(ExamplePicturesTest, ThePNGIsGreyAndAlphaOfTheInkColourWithNothingButHeaderPixelsAndEnd) {
    const Coverage coverage = coverageOf(snapshotOf(4, 3, {{1 * 4 + 1, 0}, {1 * 4 + 2, 128}}));
    // A rectangle that reaches a pixel past the snapshot on the left and at the bottom.
    const auto png = encodeGreyAlphaPNG(coverage, {-1, 0, 5, 4});
    ASSERT_TRUE(png.has_value());
    ASSERT_GT(png->size(), 33u);
    // IHDR: 5 x 4, 8 bits, colour type 4 (grey and alpha).
    EXPECT_EQ(std::string(png->begin() + 12, png->begin() + 16), "IHDR");
    EXPECT_EQ((*png)[19], 5);
    EXPECT_EQ((*png)[23], 4);
    EXPECT_EQ((*png)[24], 8);
    EXPECT_EQ((*png)[25], 4);
    std::vector<std::string> chunks;
    for (std::size_t at = 8; at + 8 <= png->size();) {
        const std::size_t length = (std::size_t((*png)[at]) << 24) | (std::size_t((*png)[at + 1]) << 16) |
                                   (std::size_t((*png)[at + 2]) << 8) | (*png)[at + 3];
        chunks.emplace_back(png->begin() + static_cast<std::ptrdiff_t>(at + 4), png->begin() + static_cast<std::ptrdiff_t>(at + 8));
        at += 12 + length;
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    const auto image = platform::Image::fromPNG(*png);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->pixelWidth(), 5);
    ASSERT_EQ(image->pixelHeight(), 4);
    const platform::Color ink = image->pixel(2, 1);  // the snapshot's (1, 1)
    EXPECT_NEAR(ink.alpha, 1, 1e-9);
    EXPECT_NEAR(ink.red, inkGrey / 255.0, 1e-9);
    EXPECT_NEAR(image->pixel(3, 1).alpha, 127 / 255.0, 1e-9);
    EXPECT_NEAR(image->pixel(3, 1).red, inkGrey / 255.0, 0.02);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{4, 3}, std::pair{0, 3}}) {
        EXPECT_EQ(image->pixel(x, y).alpha, 0) << x << "," << y;
    }
    EXPECT_FALSE(encodeGreyAlphaPNG(coverage, {0, 0, 0, 3}).has_value());
}

}  // namespace
