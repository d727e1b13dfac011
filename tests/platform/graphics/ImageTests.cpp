/*
 * Checks how images are built, read back, encoded, turned, cropped, scaled and looked up by name.
 * The geometry tests share one scheme: gradient() writes a pixel's coordinates into its red and
 * green channels, the operation under test moves the pixels, and origin() reads from the result
 * which stored pixel landed there. Orientation, turn and crop cases come from tables fed to
 * parameterised fixtures. Operations that can fail return an empty optional, so refusals are
 * checked as false. The lookup tests first write PNG files into a temporary directory and then
 * open that directory as a bundle.
 */
#include "platform/graphics/Image.hpp"

#include "platform/foundation/Bundle.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using platform::Color;
using platform::Image;
using platform::ImageOrientation;
using platform::Rect;
using platform::Size;

// A small image whose every pixel is different: red carries x, green carries y.
Image gradient(int width, int height, double scale = 1) {
    // Coordinates 0 to 15 become channel values 0 to 255 in steps of 17, which origin() can undo
    // exactly. A side above 16 runs past full intensity, so tests that use origin() stay at sides
    // of 8 or less.
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(platform::premultipliedARGB(Color::rgba(x * 17 / 255.0, y * 17 / 255.0, 0.5)));
        }
    }
    // The rows were pushed top to bottom, so the count is width times height, as fromPixels()
    // requires. The result is dereferenced unchecked, so callers must pass positive sides and a
    // usable scale.
    return *Image::fromPixels(width, height, std::move(pixels), scale);
}

// The (x, y) of the gradient pixel that `argb` is.
std::pair<int, int> origin(std::uint32_t argb) {
    // A pixel with red 34 and green 17 gives (2, 1). The division truncates, so a channel that is
    // off by one downwards would name the neighbouring pixel. Use this only after operations that
    // copy pixels unchanged, not after JPEG or blending.
    return {static_cast<int>(((argb >> 16) & 0xFF) / 17), static_cast<int>(((argb >> 8) & 0xFF) / 17)};
}

TEST(Image, FromColorHasTheSizeScaleAndColour) {
    auto image = Image::withColor(*Color::fromHex("#DE2745"), {10, 4}, 2);
    ASSERT_TRUE(image);
    // The size given is in points: 10 by 4 at scale 2 stores 20 by 8 pixels, and size() divides by
    // the scale again.
    EXPECT_EQ(image->pixelWidth(), 20);
    EXPECT_EQ(image->pixelHeight(), 8);
    EXPECT_EQ(image->size(), (Size{10, 4}));
    // (19, 7) is the last stored pixel, so x = 20 below is the first column outside.
    EXPECT_TRUE(image->pixel(19, 7).isClose(*Color::fromHex("#DE2745")));
    EXPECT_EQ(image->argbAt(20, 0), 0u) << "outside reads as clear";
    EXPECT_EQ(image->argbAt(-1, 0), 0u);
}

TEST(Image, RefusesEmptyAndHugeSizesAndBadScales) {
    EXPECT_FALSE(Image::withColor(Color::black(), {0, 10}));
    EXPECT_FALSE(Image::withColor(Color::black(), {10, -1}));
    EXPECT_FALSE(Image::withColor(Color::black(), {10, 10}, 0));
    // One point over the limit at the default scale is enough to be refused.
    EXPECT_FALSE(Image::withColor(Color::black(), {Image::kMaxDimension + 1.0, 1}));
    // A 2 by 2 image needs four pixels and this buffer has three.
    EXPECT_FALSE(Image::fromPixels(2, 2, std::vector<std::uint32_t>(3)));
    // The buffer length does match 0 times 0 here, so a length check alone would let this through;
    // the zero side itself must be refused.
    EXPECT_FALSE(Image::fromPixels(0, 0, {}));
}

TEST(Image, PremultipliesAndReadsBackAHalfTransparentColour) {
    auto image = Image::withColor(Color::rgba(1, 0, 0, 0.5), {1, 1});
    ASSERT_TRUE(image);
    // Half alpha is 127.5 of 255 and rounds to 0x80. Red is stored multiplied by alpha, so it is
    // 0x80 too, and pixel() has to divide by alpha to give back full red.
    EXPECT_EQ(image->argbAt(0, 0), 0x80800000u);
    EXPECT_TRUE(image->pixel(0, 0).isClose(Color::rgba(1, 0, 0, 0.5)));
}

TEST(Image, PngRoundTripKeepsEveryPixelAndTakesTheScaleGiven) {
    // Twelve pixels for a 4 by 3 image: every third one is opaque and the others are half
    // transparent, so both kinds pass through the encoder.
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < 12; ++i) {
        pixels.push_back(platform::premultipliedARGB(Color::rgba(i / 11.0, 1 - i / 11.0, 0.25, i % 3 == 0 ? 1 : 0.5)));
    }
    // Index 5 is pixel (1, 1). With alpha zero there is no colour to divide back out, which makes
    // it the edge case of the conversion from premultiplied values.
    pixels[5] = 0;  // fully clear
    Image image = *Image::fromPixels(4, 3, pixels, 2);
    auto png = image.pngData();
    ASSERT_TRUE(png);
    // The scale comes from the caller at decoding: 4 by 3 pixels at scale 2 measure 2 by 1.5
    // points.
    auto decoded = Image::fromPNG(*png, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 4);
    EXPECT_EQ(decoded->pixelHeight(), 3);
    EXPECT_EQ(decoded->scale(), 2);
    EXPECT_EQ(decoded->size(), (Size{2, 1.5}));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Compared with a tolerance because PNG stores colours not multiplied by alpha, so
            // half transparent pixels are converted twice and may be rounded on the way.
            EXPECT_TRUE(decoded->pixel(x, y).isClose(image.pixel(x, y))) << x << "," << y;
        }
    }
    EXPECT_TRUE(Image::fromData(*png)) << "the signature tells PNG apart";
}

TEST(Image, JpegRoundTripIsCloseAndOpaque) {
    Image image = gradient(16, 8);
    auto jpeg = image.jpegData(0.9);
    ASSERT_TRUE(jpeg);
    auto decoded = Image::fromData(*jpeg, 3);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 16);
    EXPECT_EQ(decoded->pixelHeight(), 8);
    EXPECT_EQ(decoded->scale(), 3);
    // The largest difference in one colour channel over the whole image. One bound on it replaces
    // a check per pixel.
    int worst = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint32_t a = image.argbAt(x, y), b = decoded->argbAt(x, y);
            // JPEG has no alpha channel, so decoded pixels must come out opaque.
            EXPECT_EQ(b >> 24, 0xFFu);
            // The shifts select blue, green and red; alpha was checked just above.
            for (int shift : {0, 8, 16}) {
                // The channels are cast to int before subtracting, because an unsigned difference
                // such as 3 - 5 would wrap to a huge number.
                worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            }
        }
    }
    EXPECT_LE(worst, 24) << "within the tolerance of a lossy codec";
}

TEST(Image, JpegQualityChangesTheSizeAndTransparentPixelsComeOutBlack) {
    Image image = gradient(64, 64);
    auto low = image.jpegData(0.1);
    auto high = image.jpegData(1.0);
    ASSERT_TRUE(low && high);
    // Only the encoded lengths are compared here, so it does not matter that this gradient is too
    // large for origin().
    EXPECT_LT(low->size(), high->size());
    EXPECT_TRUE(image.jpegData(-3)) << "a quality out of range is clamped";
    auto clear = Image::withColor(Color::clear(), {8, 8});
    // A clear pixel is stored as zero in all channels, so dropping its alpha leaves black.
    auto decoded = Image::fromJPEG(*clear->jpegData(0.6));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->pixel(4, 4).isClose(Color::black()) || (decoded->argbAt(4, 4) & 0xFFFFFF) < 0x040404);
}

TEST(Image, DamagedOrUnknownBytesGiveNothing) {
    std::vector<std::uint8_t> nothing;
    std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o'};
    EXPECT_FALSE(Image::fromData(nothing));
    EXPECT_FALSE(Image::fromData(text));
    auto png = gradient(4, 4).pngData();
    // Half of the file still begins with the PNG signature, so the refusal must come from the
    // missing data and not from the format check.
    std::vector<std::uint8_t> cut(png->begin(), png->begin() + static_cast<std::ptrdiff_t>(png->size() / 2));
    EXPECT_FALSE(Image::fromPNG(cut));
    auto jpeg = gradient(4, 4).jpegData(0.5);
    // The first 20 bytes of a JPEG end before any image data, so decoding has to fail after a
    // valid start.
    std::vector<std::uint8_t> header(jpeg->begin(), jpeg->begin() + 20);
    EXPECT_FALSE(Image::fromJPEG(header));
    EXPECT_FALSE(Image::fromPNG(text));
}

// One row of the orientation table. The top left corner alone would not tell the cases apart: up
// and leftMirrored both show stored pixel (0, 0) there.
struct OrientationCase {
    ImageOrientation orientation;
    int width, height;  // displayed
    // Which stored pixel the displayed corners show: top left, top right, bottom left.
    std::pair<int, int> topLeft, topRight, bottomLeft;
};

class Upright : public ::testing::TestWithParam<OrientationCase> {};

// Stored 3 x 2.
TEST_P(Upright, ShowsTheStoredPixelsTurnedAsTheOrientationSays) {
    const OrientationCase& c = GetParam();
    Image stored = gradient(3, 2, 2).withOrientation(c.orientation);
    // size() already swaps the sides for a quarter turn although the pixels have not moved. Stored
    // 3 by 2 at scale 2 with orientation right measures 1 by 1.5 points.
    EXPECT_EQ(stored.size(), (Size{c.width / 2.0, c.height / 2.0}));
    Image up = stored.upright();
    EXPECT_EQ(up.orientation(), ImageOrientation::up);
    EXPECT_EQ(up.scale(), 2);
    // These assert because the corner reads below take their offsets from the expected sides.
    ASSERT_EQ(up.pixelWidth(), c.width);
    ASSERT_EQ(up.pixelHeight(), c.height);
    EXPECT_EQ(origin(up.argbAt(0, 0)), c.topLeft);
    EXPECT_EQ(origin(up.argbAt(c.width - 1, 0)), c.topRight);
    EXPECT_EQ(origin(up.argbAt(0, c.height - 1)), c.bottomLeft);
}

// Orientation right shows the stored picture turned a quarter clockwise: the stored bottom left
// (0, 1) appears at the top left and the stored (0, 0) at the top right. The four quarter-turned
// cases swap the sides to 2 by 3.
INSTANTIATE_TEST_SUITE_P(
    Orientations, Upright,
    ::testing::Values(OrientationCase{ImageOrientation::up, 3, 2, {0, 0}, {2, 0}, {0, 1}},
                      OrientationCase{ImageOrientation::down, 3, 2, {2, 1}, {0, 1}, {2, 0}},
                      OrientationCase{ImageOrientation::left, 2, 3, {2, 0}, {2, 1}, {0, 0}},
                      OrientationCase{ImageOrientation::right, 2, 3, {0, 1}, {0, 0}, {2, 1}},
                      OrientationCase{ImageOrientation::upMirrored, 3, 2, {2, 0}, {0, 0}, {2, 1}},
                      OrientationCase{ImageOrientation::downMirrored, 3, 2, {0, 1}, {2, 1}, {0, 0}},
                      OrientationCase{ImageOrientation::leftMirrored, 2, 3, {0, 0}, {0, 1}, {2, 0}},
                      OrientationCase{ImageOrientation::rightMirrored, 2, 3, {2, 1}, {2, 0}, {0, 1}}));

TEST(Image, AnUprightImageIsItself) {
    Image image = gradient(3, 2);
    // With nothing to turn, upright() hands back the same pixel storage instead of a copy.
    EXPECT_TRUE(image.upright().sharesPixelsWith(image));
}

struct TurnCase {
    // Counted modulo four, with negative values turning the other way: -1 equals 3, and 5 equals
    // 1.
    int turns;
    int width, height;
    std::pair<int, int> topLeft, topRight;
};

class QuarterTurns : public ::testing::TestWithParam<TurnCase> {};

TEST_P(QuarterTurns, TurnTheStoredPixels) {
    const TurnCase& c = GetParam();
    // The sides differ, 4 by 3, so an odd number of turns must yield 3 by 4.
    Image turned = gradient(4, 3).rotatedQuarterTurns(c.turns);
    ASSERT_EQ(turned.pixelWidth(), c.width);
    ASSERT_EQ(turned.pixelHeight(), c.height);
    EXPECT_EQ(origin(turned.argbAt(0, 0)), c.topLeft);
    EXPECT_EQ(origin(turned.argbAt(c.width - 1, 0)), c.topRight);
}

// Clockwise a quarter: the stored left column becomes the top row, read from the bottom up.
INSTANTIATE_TEST_SUITE_P(Turns, QuarterTurns,
                         ::testing::Values(TurnCase{0, 4, 3, {0, 0}, {3, 0}}, TurnCase{1, 3, 4, {0, 2}, {0, 0}},
                                           TurnCase{2, 4, 3, {3, 2}, {0, 2}}, TurnCase{3, 3, 4, {3, 0}, {3, 2}},
                                           TurnCase{-1, 3, 4, {3, 0}, {3, 2}}, TurnCase{5, 3, 4, {0, 2}, {0, 0}}));

TEST(Image, FourQuarterTurnsGiveTheSamePixels) {
    // Unequal sides make a turn that forgets to swap width and height show up in the full pixel
    // comparison.
    Image image = gradient(5, 3);
    Image turned = image.rotatedQuarterTurns(1).rotatedQuarterTurns(1).rotatedQuarterTurns(1).rotatedQuarterTurns(1);
    EXPECT_EQ(turned.argb(), image.argb());
}

struct CropCase {
    // Measured in stored pixels, not in points and not in displayed coordinates.
    Rect rect;
    bool found;
    // Not read when found is false, because the test returns before using them; those rows hold
    // zeros.
    int x, y, width, height;  // the stored pixels kept
};

class Crop : public ::testing::TestWithParam<CropCase> {};

TEST_P(Crop, KeepsThePixelsOfTheRectangle) {
    const CropCase& c = GetParam();
    // The scale of 2 and the orientation down would both shift the rectangle if cropping applied
    // them. The result keeps the scale but is marked up.
    Image image = gradient(8, 6, 2).withOrientation(ImageOrientation::down);
    auto cropped = image.cropped(c.rect);
    ASSERT_EQ(cropped.has_value(), c.found);
    if (!cropped) return;
    EXPECT_EQ(cropped->pixelWidth(), c.width);
    EXPECT_EQ(cropped->pixelHeight(), c.height);
    EXPECT_EQ(cropped->scale(), 2);
    EXPECT_EQ(cropped->orientation(), ImageOrientation::up);
    EXPECT_EQ(origin(cropped->argbAt(0, 0)), std::make_pair(c.x, c.y));
    // Checking the last pixel as well as the first catches a wrong extent or row stride that the
    // first pixel cannot reveal.
    EXPECT_EQ(origin(cropped->argbAt(c.width - 1, c.height - 1)), std::make_pair(c.x + c.width - 1, c.y + c.height - 1));
}

// In the fractional case x runs from 1.5 to 3.5 and grows to 1 to 4, three pixels, while y runs
// from 0.2 to 1.3 and grows to 0 to 2, two pixels. A rectangle starting at x = 8 only touches the
// right edge and keeps nothing.
INSTANTIATE_TEST_SUITE_P(Rects, Crop,
                         ::testing::Values(CropCase{{2, 1, 3, 2}, true, 2, 1, 3, 2},
                                           CropCase{{0, 0, 8, 6}, true, 0, 0, 8, 6},
                                           // Fractional edges move out to whole pixels.
                                           CropCase{{1.5, 0.2, 2, 1.1}, true, 1, 0, 3, 2},
                                           // Cut to the image.
                                           CropCase{{-3, -3, 5, 5}, true, 0, 0, 2, 2},
                                           CropCase{{6, 4, 10, 10}, true, 6, 4, 2, 2},
                                           CropCase{{8, 0, 2, 2}, false, 0, 0, 0, 0},
                                           CropCase{{20, 20, 5, 5}, false, 0, 0, 0, 0},
                                           CropCase{{2, 2, 0, 3}, false, 0, 0, 0, 0}));

TEST(Image, ScalingKeepsTheScaleAndAveragesWhenItShrinks) {
    std::vector<std::uint32_t> checker;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) checker.push_back((x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    }
    Image image = *Image::fromPixels(8, 8, checker, 2);
    // Each target pixel covers a 2 by 2 block holding two black and two white pixels, so averaging
    // gives about 0.5. Picking one source pixel per block would give plain black or white.
    auto half = image.scaledTo(4, 4, platform::InterpolationQuality::high);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->scale(), 2);
    EXPECT_EQ(half->size(), (Size{2, 2}));
    Color middle = half->pixel(2, 2);
    EXPECT_NEAR(middle.red, 0.5, 0.15) << "a black and white checker shrinks to grey";
    auto big = Image::withColor(Color::rgba(0, 0, 1), {2, 2})->scaledTo(200, 100);
    ASSERT_TRUE(big);
    // The far corner would come out darker or transparent if the filter mixed in clear pixels from
    // beyond the edge.
    EXPECT_TRUE(big->pixel(199, 99).isClose(Color::rgba(0, 0, 1))) << "the edges are not faded";
    EXPECT_TRUE(big->pixel(0, 0).isClose(Color::rgba(0, 0, 1)));
    EXPECT_FALSE(image.scaledTo(0, 10));
    // Orientation right shows a 3 by 2 image as 2 by 3, so this draws it at its own displayed
    // size. Without interpolation the colours stay exact and origin() can be used.
    auto turned = gradient(3, 2).withOrientation(ImageOrientation::right).scaledTo(2, 3,
                                                                                  platform::InterpolationQuality::none);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->orientation(), ImageOrientation::up);
    EXPECT_EQ(origin(turned->argbAt(0, 0)), std::make_pair(0, 1)) << "scaling draws the image upright";
}

// A product that misses a whole number only by floating point noise must not gain a pixel:
// 1080.0000000000002 stays 1080. A real fraction rounds up, so 10.25 at scale 2 is 20.5 and
// becomes 21. Negative extents become 0.
TEST(PixelExtent, RoundsNearWholeNumbersAndOtherwiseRoundsUp) {
    EXPECT_EQ(platform::pixelExtent(1080.0000000000002, 1), 1080);
    EXPECT_EQ(platform::pixelExtent(10.25, 2), 21);
    EXPECT_EQ(platform::pixelExtent(10.5, 2), 21);
    EXPECT_EQ(platform::pixelExtent(0, 2), 0);
    EXPECT_EQ(platform::pixelExtent(-4, 2), 0);
}

class NamedImage : public ::testing::Test {
protected:
    // The stream is closed when it leaves scope, so the file is complete before a test looks it
    // up.
    void write(const std::string& file, const Image& image) {
        auto png = image.pngData();
        std::ofstream stream(temp_.path() / file, std::ios::binary);
        stream.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    const platform::Bundle& bundle() { return platform::Bundle::atPath(temp_.path()); }

    // GoogleTest builds a new fixture for each test, so files written by one test are not in the
    // directory of the next.
    testsupport::TempDirectory temp_;
};

TEST_F(NamedImage, ChoosesTheFileForTheScreenScale) {
    write("logo.png", *Image::withColor(Color::rgba(1, 0, 0), {4, 2}));
    write("logo@2x.png", *Image::withColor(Color::rgba(0, 1, 0), {8, 4}));
    write("logo@3x.png", *Image::withColor(Color::rgba(0, 0, 1), {12, 6}));
    write("BackBtn@2x.png", *Image::withColor(Color::rgba(0, 1, 0), {8, 4}));
    write("only1x.png", *Image::withColor(Color::rgba(1, 0, 0), {4, 2}));
    // With no exact match another scale is taken: BackBtn exists only at 2x and serves screens of
    // 1 and 3, and only1x.png serves a screen of 3 at its own scale of 1. The image reports the
    // scale of the file chosen, not that of the screen.
    struct Case {
        const char* name;
        double screenScale;
        double scale;
    } cases[] = {{"logo.png", 1, 1}, {"logo.png", 2, 2}, {"logo.png", 3, 3}, {"logo", 2, 2},
                 {"BackBtn", 1, 2},  {"BackBtn", 3, 2},  {"only1x.png", 3, 1}};
    for (const Case& c : cases) {
        auto image = Image::named(c.name, bundle(), c.screenScale);
        ASSERT_TRUE(image) << c.name << " at " << c.screenScale;
        EXPECT_EQ(image->scale(), c.scale) << c.name << " at " << c.screenScale;
        EXPECT_EQ(image->size(), (Size{4, 2})) << "every file is the same size in points";
    }
}

TEST_F(NamedImage, FindsNothingForMissingOrEscapingNames) {
    write("logo.png", *Image::withColor(Color::rgba(1, 0, 0), {4, 2}));
    // logo.png does exist, so these names fail by themselves. logo.jpg shows that a given
    // extension is not swapped for another one.
    for (const char* name : {"missing.png", "", ".png", "../logo.png", "sub/logo.png", "logo.jpg"}) {
        EXPECT_FALSE(Image::named(name, bundle(), 1)) << name;
    }
}

}  // namespace
