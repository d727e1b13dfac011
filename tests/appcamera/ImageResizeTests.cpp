/*
 * Runs fixOrientation, croppedImage, resizedImage and resizedImageWithContentMode on small
 * generated images and compares the size, scale, orientation and chosen pixels of what comes back.
 * The inputs carry known colours in their corners, so a wrong turn or mirror shows up as a swapped
 * colour. Pixels are compared exactly where stored pixels are only moved or cut, and within a
 * tolerance where several are blended into one. The orientation table drives two tests, so
 * redrawing and resizing must agree on what every listed orientation looks like. A request that
 * leaves no pixels is expected to give a null result, while an unsupported content mode throws.
 */
#include "Classes/Camera/Image+Resize.hpp"

#include "appcamera/CameraTestImages.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace norvalix;
using platform::Image;
using platform::ImageOrientation;
using platform::InterpolationQuality;

namespace {

// Copies the image into shared ownership, so a test can go on using its own Image after handing
// this one over.
ImageRef sharedImage(const Image& image) { return std::make_shared<const Image>(image); }

TEST(ImageResizeTest, AnUprightImageIsReturnedAsTheSameObject) {
    auto image = sharedImage(cameratest::distinctImage(3, 2));
    // Comparing two shared pointers compares addresses, so this demands the very same object. An
    // equal but freshly drawn copy would fail.
    EXPECT_EQ(fixOrientation(image), image);
}

// Each orientation with the colours its four corners show, written out from what the
// orientation means (a turn or a mirror of the stored pixels): a stored 4 x 3 corner pattern,
// red top left, green top right, blue bottom left, white bottom right.
struct ShownCorners {
    ImageOrientation orientation;
    // A quarter turn swaps the sides, so the stored 4 x 3 pattern is listed as 3 x 4 for the left
    // and right orientations and their mirrored forms.
    int width, height;                                        // as shown
    std::uint32_t topLeft, topRight, bottomLeft, bottomRight;  // as shown
};

class FixOrientationTest : public ::testing::TestWithParam<ShownCorners> {
protected:
    // The sizes are asserted before the pixels are read, because the corner coordinates come from
    // the expected size and could lie outside a bitmap of another size. A failed assertion leaves
    // this helper only, not the test that called it.
    static void expectShown(const Image& image, const ShownCorners& c) {
        EXPECT_EQ(image.orientation(), ImageOrientation::up);
        ASSERT_EQ(image.pixelWidth(), c.width);
        ASSERT_EQ(image.pixelHeight(), c.height);
        EXPECT_EQ(image.argbAt(0, 0), c.topLeft);
        EXPECT_EQ(image.argbAt(c.width - 1, 0), c.topRight);
        EXPECT_EQ(image.argbAt(0, c.height - 1), c.bottomLeft);
        EXPECT_EQ(image.argbAt(c.width - 1, c.height - 1), c.bottomRight);
    }
    // The orientation is attached as a tag and the stored pixels stay as they were. The functions
    // under test have to do the turning.
    ImageRef stored() const { return sharedImage(cameratest::cornerPattern(4, 3, 1).withOrientation(GetParam().orientation)); }
};

TEST_P(FixOrientationTest, RedrawsTheStoredPixelsAsTheyAreShown) {
    auto fixed = fixOrientation(stored());
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->scale(), 1);
    expectShown(*fixed, GetParam());
}

// Resizing to the shown size draws through the orientation's transform: the same pixels.
TEST_P(FixOrientationTest, ResizingToTheShownSizeDrawsTheSamePixelsThroughTheTransform) {
    auto image = stored();
    // The size passed is the shown one, for example 3 x 4 for left, so stored and drawn pixels
    // match one to one. Without interpolation no neighbours are mixed in and the corners can be
    // compared exactly.
    auto drawn = resizedImage(image, image->size(), InterpolationQuality::none);
    ASSERT_TRUE(drawn);
    expectShown(*drawn, GetParam());
}

using cameratest::kBlue, cameratest::kGreen, cameratest::kRed, cameratest::kWhite;
// Up has no row because fixOrientation hands such an image back untouched, which has its own test.
// The mirrored quarter turns are flips about a diagonal: leftMirrored keeps red and white in place
// and swaps green with blue, rightMirrored does the reverse. The orientation's number serves as
// the test name, which has to be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    AllEight, FixOrientationTest,
    ::testing::Values(ShownCorners{ImageOrientation::down, 4, 3, kWhite, kBlue, kGreen, kRed},
                      ShownCorners{ImageOrientation::left, 3, 4, kGreen, kWhite, kRed, kBlue},
                      ShownCorners{ImageOrientation::right, 3, 4, kBlue, kRed, kWhite, kGreen},
                      ShownCorners{ImageOrientation::upMirrored, 4, 3, kGreen, kRed, kWhite, kBlue},
                      ShownCorners{ImageOrientation::downMirrored, 4, 3, kBlue, kWhite, kRed, kGreen},
                      ShownCorners{ImageOrientation::leftMirrored, 3, 4, kRed, kBlue, kGreen, kWhite},
                      ShownCorners{ImageOrientation::rightMirrored, 3, 4, kWhite, kGreen, kBlue, kRed}),
    [](const auto& testInfo) { return std::to_string(static_cast<int>(testInfo.param.orientation)); });

TEST(ImageResizeTest, ARightImageComesOutUprightAtItsShownSize) {
    // Stored 4 x 3 pixels, shown turned a quarter clockwise: 3 x 4.
    auto stored = cameratest::cornerPattern(4, 3, 1).withOrientation(ImageOrientation::right);
    auto fixed = fixOrientation(sharedImage(stored));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->pixelWidth(), 3);
    EXPECT_EQ(fixed->pixelHeight(), 4);
    // The stored top left (red) is shown at the top right; the stored bottom left (blue) at the top left.
    EXPECT_EQ(fixed->argbAt(2, 0), cameratest::kRed);
    EXPECT_EQ(fixed->argbAt(0, 0), cameratest::kBlue);
    // With a clockwise turn the stored pixel (x, y) is shown at (2 - y, x), so green from (3, 0)
    // lands on (2, 3) and white from (3, 2) on (0, 3).
    EXPECT_EQ(fixed->argbAt(2, 3), cameratest::kGreen);
    EXPECT_EQ(fixed->argbAt(0, 3), cameratest::kWhite);
}

TEST(ImageResizeTest, AnImageOfScaleTwoIsRedrawnAtItsSizeInPoints) {
    // Stored 8 x 6 pixels at scale 2, shown turned: 3 x 4 points, so 3 x 4 pixels at scale 1.
    auto stored = cameratest::cornerPattern(8, 6, 2).withScale(2).withOrientation(ImageOrientation::right);
    auto fixed = fixOrientation(sharedImage(stored));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->pixelWidth(), 3);
    EXPECT_EQ(fixed->pixelHeight(), 4);
    EXPECT_EQ(fixed->scale(), 1);
    // One drawn pixel covers two by two stored ones, which is just the size of a corner block.
    // Smoothing may still mix in a little of the neighbours, hence the tolerance.
    EXPECT_TRUE(cameratest::near(fixed->argbAt(2, 0), cameratest::kRed, 8));
    EXPECT_TRUE(cameratest::near(fixed->argbAt(0, 3), cameratest::kWhite, 8));
}

TEST(ImageResizeTest, CropWorksInPointsOnTheStoredPixels) {
    auto image = sharedImage(cameratest::distinctImage(200, 200, 2));
    auto cut = croppedImage(image, {10, 10, 50, 50});
    ASSERT_TRUE(cut);
    // The 50 points become 100 pixels at scale 2, starting at pixel 20. The last one is therefore
    // 20 + 99 = 119, as the corner checks below expect.
    EXPECT_EQ(cut->pixelWidth(), 100);
    EXPECT_EQ(cut->pixelHeight(), 100);
    EXPECT_EQ(cut->scale(), 2);
    EXPECT_EQ(cut->size(), (platform::Size{50, 50}));
    EXPECT_EQ(cut->argbAt(0, 0), image->argbAt(20, 20));
    EXPECT_EQ(cut->argbAt(99, 99), image->argbAt(119, 119));
}

TEST(ImageResizeTest, ACropOutsideTheImageGivesNothingAndAnOverhangIsCut) {
    auto image = sharedImage(cameratest::distinctImage(20, 10));
    // The rectangle starts at 30 and the image ends at 20, so nothing overlaps.
    EXPECT_EQ(croppedImage(image, {30, 0, 5, 5}), nullptr);
    auto overhang = croppedImage(image, {15.5, -3, 20, 20});  // rounded out to 15, then cut
    ASSERT_TRUE(overhang);
    // Across, 15.5 to 35.5 widens to 15 to 36 and is cut at 20, which leaves 5. Down, -3 to 17 is
    // cut to 0 to 10.
    EXPECT_EQ(overhang->pixelWidth(), 5);
    EXPECT_EQ(overhang->pixelHeight(), 10);
    // An oriented image is cut in its stored pixels and comes out up.
    auto oriented = croppedImage(sharedImage(image->withOrientation(ImageOrientation::left)), {0, 0, 4, 4});
    ASSERT_TRUE(oriented);
    EXPECT_EQ(oriented->orientation(), ImageOrientation::up);
    // The pixel keeps its stored place, so a caller who picked the rectangle on the shown image
    // must fix the orientation before cropping.
    EXPECT_EQ(oriented->argbAt(3, 0), image->argbAt(3, 0));
}

struct ResizeCase {
    double scale;
    platform::Size newSize;
    int pixelWidth;
    int pixelHeight;
    double resultScale;
};

class ResizeScaleTest : public ::testing::TestWithParam<ResizeCase> {};

// The bitmap is newSize times the scale, with scales below one counted as one and fractions
// rounded up. At scale 0.5, 100 x 50 still gives 100 x 50 pixels, yet the result keeps 0.5 as its
// scale. A height of 533.3333 gives 534 rows.
TEST_P(ResizeScaleTest, TheBitmapIsTheSizeTimesTheScaleAtLeastOne) {
    const auto& c = GetParam();
    auto image = sharedImage(cameratest::distinctImage(20, 10, c.scale));
    auto resized = resizedImage(image, c.newSize, InterpolationQuality::high);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->pixelWidth(), c.pixelWidth);
    EXPECT_EQ(resized->pixelHeight(), c.pixelHeight);
    EXPECT_EQ(resized->scale(), c.resultScale);
    EXPECT_EQ(resized->orientation(), ImageOrientation::up);
}

INSTANTIATE_TEST_SUITE_P(Scales, ResizeScaleTest,
                         ::testing::Values(ResizeCase{2, {100, 50}, 200, 100, 2},
                                           ResizeCase{0.5, {100, 50}, 100, 50, 0.5},
                                           ResizeCase{1, {800, 533.3333}, 800, 534, 1}));

TEST(ImageResizeTest, ResizingKeepsTheAspectAndTheCornerPixels) {
    auto image = sharedImage(cameratest::cornerPattern(192, 108, 16));
    auto resized = resizedImage(image, {96, 54}, InterpolationQuality::high);
    ASSERT_TRUE(resized);
    ASSERT_EQ(resized->pixelWidth(), 96);
    ASSERT_EQ(resized->pixelHeight(), 54);
    // Halving shrinks the 16-pixel corner blocks to 8 pixels, so the outermost pixels lie well
    // inside one colour.
    EXPECT_TRUE(cameratest::near(resized->argbAt(0, 0), cameratest::kRed));
    EXPECT_TRUE(cameratest::near(resized->argbAt(95, 0), cameratest::kGreen));
    EXPECT_TRUE(cameratest::near(resized->argbAt(0, 53), cameratest::kBlue));
    EXPECT_TRUE(cameratest::near(resized->argbAt(95, 53), cameratest::kWhite));
    EXPECT_TRUE(cameratest::near(resized->argbAt(48, 27), cameratest::kGrey));
}

// Stored pixels with a different colour in each corner, shown a quarter turn counter-clockwise
// (left): drawn upright, the stored top right corner is at the top left, and so on round.
TEST(ImageResizeTest, ALeftImageIsDrawnUprightWhenResized) {
    using namespace cameratest;
    auto stored = cornerPattern(3, 2, 1).withOrientation(ImageOrientation::left);
    auto resized = resizedImage(sharedImage(stored), stored.size(), InterpolationQuality::none);
    ASSERT_TRUE(resized);
    ASSERT_EQ(resized->pixelWidth(), 2);
    ASSERT_EQ(resized->pixelHeight(), 3);
    // Shown (x, y) takes the stored pixel (2 - y, x): the top row is the stored right column,
    // green over white, and the grey middle column becomes the middle row.
    const std::uint32_t expected[3][2] = {{kGreen, kWhite}, {kGrey, kGrey}, {kRed, kBlue}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(resized->argbAt(x, y), expected[y][x]) << x << ", " << y;
}

TEST(ImageResizeTest, ASizeWithoutPixelsGivesNothing) {
    auto image = sharedImage(cameratest::distinctImage(4, 4));
    EXPECT_EQ(resizedImage(image, {0, 10}, InterpolationQuality::high), nullptr);
    EXPECT_EQ(resizedImage(image, {10, 0.0}, InterpolationQuality::high), nullptr);
}

TEST(ImageResizeTest, ContentModesFitOrFillAndOthersThrow) {
    auto image = sharedImage(cameratest::distinctImage(200, 100));
    auto fit = resizedImageWithContentMode(image, platform::ContentMode::scaleAspectFit, {100, 100},
                                           InterpolationQuality::high);
    auto fill = resizedImageWithContentMode(image, platform::ContentMode::scaleAspectFill, {100, 100},
                                            InterpolationQuality::high);
    ASSERT_TRUE(fit && fill);
    // The width ratio is 100 / 200 = 0.5 and the height ratio 100 / 100 = 1. Fit takes the smaller
    // one, fill the larger, and fill does not cut off what sticks out of the bounds.
    EXPECT_EQ(fit->size(), (platform::Size{100, 50}));
    EXPECT_EQ(fill->size(), (platform::Size{200, 100}));
    try {
        resizedImageWithContentMode(image, platform::ContentMode::scaleToFill, {100, 100}, InterpolationQuality::high);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        // The exception is caught by hand so that its text can be checked too. The text ends in
        // the mode's numeric value.
        EXPECT_STREQ(e.what(), "Unsupported content mode: 0");
    }
}

}  // namespace
