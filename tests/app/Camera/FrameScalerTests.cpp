/*
 * Checks frame scaling, the tonal filter and frame turning on synthetic images whose pixels are
 * known beforehand. The tests read single pixels back from the result, at points inside flat areas
 * where an exact colour can be expected, and allow a tolerance where averaging rounds. Null and
 * empty input is expected to give a null result rather than a failure.
 */
#include "Classes/Camera/CameraOCRViewController.hpp"
#include "Classes/Camera/FrameScaler.hpp"
#include "Classes/Camera/TonalFilter.hpp"

#include "app/Camera/CameraTestImages.hpp"

#include <gtest/gtest.h>

using namespace norvalix;

namespace {

ImageRef ref(platform::Image image) { return std::make_shared<const platform::Image>(std::move(image)); }

// Each target pixel covers 2 x 2 source pixels, so row 500 comes from rows 1000 and 1001, inside
// the stripes. One black and one white column average to 127.5, hence 0x80 with a tolerance of 3.
TEST(FrameScalerTest, HalvingKeepsTheEdgesColoursAndAveragesFineDetail) {
    // Left half red, right half blue, with a one-pixel black and white stripe pattern in the
    // bottom quarter: 1600 x 1200 becomes 800 x 600.
    std::vector<std::uint32_t> pixels(1600u * 1200u);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            pixels[static_cast<std::size_t>(y) * 1600 + x] =
                y >= 900 ? (x % 2 ? cameratest::kWhite : 0xFF000000u) : (x < 800 ? cameratest::kRed : cameratest::kBlue);
    auto scaled = scaledFrame(ref(*platform::Image::fromPixels(1600, 1200, std::move(pixels))), {800, 600});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->pixelWidth(), 800);
    EXPECT_EQ(scaled->pixelHeight(), 600);
    EXPECT_EQ(scaled->orientation(), platform::ImageOrientation::up);
    EXPECT_EQ(scaled->argbAt(0, 0), cameratest::kRed);
    // The colour edge at source column 800 lands on target column 400. Columns 397 and 402 keep a
    // small distance from it, so blending at the edge does not disturb the exact comparison.
    EXPECT_EQ(scaled->argbAt(397, 200), cameratest::kRed);
    EXPECT_EQ(scaled->argbAt(402, 200), cameratest::kBlue);
    EXPECT_EQ(scaled->argbAt(799, 0), cameratest::kBlue);
    // The stripes average to grey rather than to one of their colours.
    EXPECT_TRUE(cameratest::near(scaled->argbAt(300, 500), 0xFF808080u, 3)) << std::hex << scaled->argbAt(300, 500);
}

// The ratio is 806 / 800 = 1.0075 both ways, so the 40-pixel blocks stay nearly 40 wide: (10, 10)
// lies well inside the red one and (790, 390) inside the white one.
TEST(FrameScalerTest, ANearlyEqualSizeStaysSharpAndATinyOrEmptyTargetGivesNothing) {
    auto frame = ref(cameratest::cornerPattern(806, 403, 40));
    auto scaled = scaledFrame(frame, {800, 400});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->argbAt(10, 10), cameratest::kRed);
    EXPECT_EQ(scaled->argbAt(790, 390), cameratest::kWhite);
    EXPECT_EQ(scaled->argbAt(400, 200), cameratest::kGrey);
    EXPECT_EQ(scaledFrame(frame, {0, 10}), nullptr);
    EXPECT_EQ(scaledFrame(nullptr, {10, 10}), nullptr);
    // A fractional height is rounded up to whole pixels.
    EXPECT_EQ(scaledFrame(frame, {800, 399.2})->pixelHeight(), 400);
}

TEST(TonalFilterTest, GreyWithTheToneCurveAlphaKept) {
    TonalFilter filter;
    EXPECT_EQ(filter.curve(0), 0);
    EXPECT_EQ(filter.curve(255), 255);
    // Compares neighbours, so the curve may stay level but must never fall; otherwise a brighter
    // input could come out darker.
    for (int i = 1; i < 256; ++i) EXPECT_GE(filter.curve(static_cast<std::uint8_t>(i)), filter.curve(static_cast<std::uint8_t>(i - 1)));
    EXPECT_LT(filter.curve(64), 64) << "the shadows darken";
    EXPECT_GT(filter.curve(192), 192) << "the highlights lift";
    EXPECT_EQ(filter.curve(128), 128);
    // Rec. 601: green counts most, then red, then blue.
    std::vector<std::uint32_t> pixels{cameratest::kRed, cameratest::kGreen, cameratest::kBlue, 0x80400000u};
    auto grey = filter.apply(ref(*platform::Image::fromPixels(4, 1, std::move(pixels))));
    ASSERT_TRUE(grey);
    // Reading the lowest channel is enough, because the loop below checks that all three colour
    // channels are equal.
    auto value = [&](int x) { return grey->argbAt(x, 0) & 0xFF; };
    for (int x = 0; x < 4; ++x) {
        const std::uint32_t p = grey->argbAt(x, 0);
        EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
    }
    // Fixes the order of the steps: the weighted grey first, then the curve. Red weighs in at
    // about 76, green 150 and blue 29, and the rising curve keeps that order.
    EXPECT_EQ(value(0), filter.curve(TonalFilter::luma(255, 0, 0)));
    EXPECT_GT(value(1), value(0));
    EXPECT_GT(value(0), value(2));
    EXPECT_EQ(grey->argbAt(3, 0) >> 24, 0x80u) << "alpha kept";
    EXPECT_EQ(filter.apply(nullptr), nullptr);
}

}  // namespace

namespace {

// Turning a frame moves its corners as a turn does (never as a mirror): clockwise for positive
// degrees, as seen on the screen.
TEST(CameraFrameTurnTest, CornersGoWhereTheTurnTakesThem) {
    using norvalix::CameraOCRViewController;
    // One coloured pixel per corner, on unequal sides so that a missing swap of width and height
    // is noticed.
    const auto frame = std::make_shared<const platform::Image>(cameratest::cornerPattern(8, 4, 1));
    struct Case {
        double degrees;
        int width, height;
        std::uint32_t topLeft, topRight, bottomLeft, bottomRight;
    };
    using namespace cameratest;
    // For 90 degrees the blue bottom left moves to the top left and red to the top right. Read
    // clockwise, the corners keep the cycle red, green, white, blue in every case; a mirror would
    // reverse it. 270 and -90 must agree.
    for (const Case& c : {Case{90, 4, 8, kBlue, kRed, kWhite, kGreen}, Case{-90, 4, 8, kGreen, kWhite, kRed, kBlue},
                          Case{180, 8, 4, kWhite, kBlue, kGreen, kRed}, Case{0, 8, 4, kRed, kGreen, kBlue, kWhite},
                          Case{270, 4, 8, kGreen, kWhite, kRed, kBlue}}) {
        auto turned = CameraOCRViewController::rotatedImage(frame, c.degrees);
        // Leaves the test at a null result, before it is dereferenced; the degrees in the message
        // tell which case failed.
        ASSERT_TRUE(turned) << c.degrees;
        EXPECT_EQ(turned->pixelWidth(), c.width) << c.degrees;
        EXPECT_EQ(turned->pixelHeight(), c.height) << c.degrees;
        EXPECT_EQ(turned->argbAt(0, 0), c.topLeft) << c.degrees;
        EXPECT_EQ(turned->argbAt(c.width - 1, 0), c.topRight) << c.degrees;
        EXPECT_EQ(turned->argbAt(0, c.height - 1), c.bottomLeft) << c.degrees;
        EXPECT_EQ(turned->argbAt(c.width - 1, c.height - 1), c.bottomRight) << c.degrees;
    }
}

}  // namespace
