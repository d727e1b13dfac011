#include "Classes/Camera/CameraOCRViewController.hpp"
#include "Classes/Camera/FrameScaler.hpp"
#include "Classes/Camera/TonalFilter.hpp"

#include "appcamera/CameraTestImages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include <utility>

using namespace norvalix;

namespace {

ImageRef ref(platform::Image image) { return std::make_shared<const platform::Image>(std::move(image)); }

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
    EXPECT_EQ(scaled->argbAt(397, 200), cameratest::kRed);
    EXPECT_EQ(scaled->argbAt(402, 200), cameratest::kBlue);
    EXPECT_EQ(scaled->argbAt(799, 0), cameratest::kBlue);
    // The stripes average to grey rather than to one of their colours.
    EXPECT_TRUE(cameratest::near(scaled->argbAt(300, 500), 0xFF808080u, 3)) << std::hex << scaled->argbAt(300, 500);
}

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

// Premultiplied pixels from a fixed seed, each channel different; `opaque` or with every kind of
// alpha (transparent and translucent ones among them).
platform::Image noise(int width, int height, bool opaque, double scale = 1) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    std::uint32_t state = 12345;
    for (std::uint32_t& pixel : pixels) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t alpha = opaque ? 255 : (state >> 24) % 4 == 0 ? 0 : (state >> 24);
        auto colour = [&](int shift) { return alpha == 0 ? 0 : ((state >> shift) & 0xFF) % (alpha + 1); };
        pixel = (alpha << 24) | (colour(16) << 16) | (colour(8) << 8) | colour(0);
    }
    return *platform::Image::fromPixels(width, height, std::move(pixels), scale);
}

struct ScaleCase {
    int sourceWidth, sourceHeight;
    platform::Size target;
    double scale;
};

// Source and target sizes: halving, the camera's near-one reduction (also with an odd width and
// a fractional height), a strong reduction, growth, single rows and columns, and a scale of 2.
const ScaleCase kScaleCases[] = {
    {64, 48, {32, 24}, 1}, {808, 404, {800, 400}, 1}, {807, 403, {800, 399.2}, 1}, {101, 52, {100, 51}, 1},
    {301, 77, {37, 9}, 1}, {15, 9, {31, 20}, 1},      {9, 1, {4, 1}, 1},           {1, 11, {1, 5}, 1},
    {40, 30, {10, 7.5}, 2},
};

TEST(FrameScalerTest, ScalingWithTheFilterGivesTheSamePixelsAsScalingThenFiltering) {
    TonalFilter filter;
    for (const ScaleCase& c : kScaleCases) {
        for (bool opaque : {true, false}) {
            const auto source = ref(noise(c.sourceWidth, c.sourceHeight, opaque, c.scale));
            const auto expected = filter.apply(scaledFrame(source, c.target));
            const auto fused = scaledFrame(source, c.target, filter);
            ASSERT_TRUE(expected && fused) << c.sourceWidth << "x" << c.sourceHeight;
            EXPECT_EQ(fused->pixelWidth(), expected->pixelWidth());
            EXPECT_EQ(fused->pixelHeight(), expected->pixelHeight());
            EXPECT_EQ(fused->scale(), 1);
            EXPECT_EQ(fused->orientation(), platform::ImageOrientation::up);
            EXPECT_TRUE(fused->argb() == expected->argb()) << c.sourceWidth << "x" << c.sourceHeight << " opaque " << opaque;
        }
    }
    EXPECT_EQ(scaledFrame(nullptr, {10, 10}, filter), nullptr);
    EXPECT_EQ(scaledFrame(ref(noise(8, 8, true)), {0, 4}, filter), nullptr);
}

// The tent filter written plainly in doubles, each pass on the source's channel values (edges
// padded): what the scaler's fixed-point vector code must agree with, channel by channel.
std::vector<double> tentWeights(int source, int target, int i, int& first) {
    const double scale = static_cast<double>(source) / target, radius = std::max(1.0, scale);
    const double center = (i + 0.5) * scale - 0.5;
    first = static_cast<int>(std::floor(center - radius)) + 1;
    const int last = static_cast<int>(std::ceil(center + radius)) - 1;
    std::vector<double> weights;
    double sum = 0;
    for (int s = first; s <= last; ++s) {
        weights.push_back(std::max(0.0, 1.0 - std::abs(s - center) / radius));
        sum += weights.back();
    }
    for (double& w : weights) w /= sum;
    return weights;
}

TEST(FrameScalerTest, EachChannelIsTheTentFilteredMeanOfItsSource) {
    for (const ScaleCase& c : kScaleCases) {
        for (bool opaque : {true, false}) {
            if (c.sourceWidth * c.sourceHeight > 30000) continue;  // the plain reference is slow
            const platform::Image source = noise(c.sourceWidth, c.sourceHeight, opaque);
            const auto scaled = scaledFrame(ref(source), c.target);
            ASSERT_TRUE(scaled);
            const int width = scaled->pixelWidth(), height = scaled->pixelHeight();
            for (int y = 0; y < height; ++y) {
                int firstRow = 0;
                const std::vector<double> down = tentWeights(c.sourceHeight, height, y, firstRow);
                for (int x = 0; x < width; ++x) {
                    int firstColumn = 0;
                    const std::vector<double> across = tentWeights(c.sourceWidth, width, x, firstColumn);
                    for (int shift = 0; shift < 32; shift += 8) {
                        double value = 0;
                        for (std::size_t j = 0; j < down.size(); ++j)
                            for (std::size_t i = 0; i < across.size(); ++i) {
                                const int sx = std::clamp(firstColumn + static_cast<int>(i), 0, c.sourceWidth - 1);
                                const int sy = std::clamp(firstRow + static_cast<int>(j), 0, c.sourceHeight - 1);
                                value += down[j] * across[i] * static_cast<double>((source.argbAt(sx, sy) >> shift) & 0xFF);
                            }
                        const int got = static_cast<int>((scaled->argbAt(x, y) >> shift) & 0xFF);
                        // Two roundings to bytes: within one of the exact mean.
                        ASSERT_NEAR(got, value, 1.01) << c.sourceWidth << "x" << c.sourceHeight << " at " << x << "," << y
                                                      << " channel shift " << shift << " opaque " << opaque;
                    }
                    // Still premultiplied: no colour above the alpha.
                    const std::uint32_t p = scaled->argbAt(x, y), alpha = p >> 24;
                    ASSERT_TRUE(((p >> 16) & 0xFF) <= alpha && ((p >> 8) & 0xFF) <= alpha && (p & 0xFF) <= alpha)
                        << std::hex << p;
                }
            }
        }
    }
}

TEST(TonalFilterTest, GreyWithTheToneCurveAlphaKept) {
    TonalFilter filter;
    EXPECT_EQ(filter.curve(0), 0);
    EXPECT_EQ(filter.curve(255), 255);
    for (int i = 1; i < 256; ++i) EXPECT_GE(filter.curve(static_cast<std::uint8_t>(i)), filter.curve(static_cast<std::uint8_t>(i - 1)));
    EXPECT_LT(filter.curve(64), 64) << "the shadows darken";
    EXPECT_GT(filter.curve(192), 192) << "the highlights lift";
    EXPECT_EQ(filter.curve(128), 128);
    // Rec. 601: green counts most, then red, then blue.
    std::vector<std::uint32_t> pixels{cameratest::kRed, cameratest::kGreen, cameratest::kBlue, 0x80400000u};
    auto grey = filter.apply(ref(*platform::Image::fromPixels(4, 1, std::move(pixels))));
    ASSERT_TRUE(grey);
    auto value = [&](int x) { return grey->argbAt(x, 0) & 0xFF; };
    for (int x = 0; x < 4; ++x) {
        const std::uint32_t p = grey->argbAt(x, 0);
        EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
    }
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
    const auto frame = std::make_shared<const platform::Image>(cameratest::cornerPattern(8, 4, 1));
    struct Case {
        double degrees;
        int width, height;
        std::uint32_t topLeft, topRight, bottomLeft, bottomRight;
    };
    using namespace cameratest;
    for (const Case& c : {Case{90, 4, 8, kBlue, kRed, kWhite, kGreen}, Case{-90, 4, 8, kGreen, kWhite, kRed, kBlue},
                          Case{180, 8, 4, kWhite, kBlue, kGreen, kRed}, Case{0, 8, 4, kRed, kGreen, kBlue, kWhite},
                          Case{270, 4, 8, kGreen, kWhite, kRed, kBlue}}) {
        auto turned = CameraOCRViewController::rotatedImage(frame, c.degrees);
        ASSERT_TRUE(turned) << c.degrees;
        EXPECT_EQ(turned->pixelWidth(), c.width) << c.degrees;
        EXPECT_EQ(turned->pixelHeight(), c.height) << c.degrees;
        EXPECT_EQ(turned->argbAt(0, 0), c.topLeft) << c.degrees;
        EXPECT_EQ(turned->argbAt(c.width - 1, 0), c.topRight) << c.degrees;
        EXPECT_EQ(turned->argbAt(0, c.height - 1), c.bottomLeft) << c.degrees;
        EXPECT_EQ(turned->argbAt(c.width - 1, c.height - 1), c.bottomRight) << c.degrees;
    }
}


// A frame larger than the turn's tiles in both directions, with a part tile at each edge, every
// pixel of it different: each pixel lands where the turn takes it, not only the corners.
TEST(CameraFrameTurnTest, EveryPixelOfAFrameLargerThanATileGoesWhereTheTurnTakesIt) {
    using norvalix::CameraOCRViewController;
    constexpr int width = 130, height = 70;
    auto stored = [](int x, int y) { return 0xFF000000u | (static_cast<std::uint32_t>(y) << 12) | static_cast<std::uint32_t>(x); };
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(stored(x, y));
    const auto frame = ref(*platform::Image::fromPixels(width, height, std::move(pixels)));
    struct Case {
        double degrees;
        int turnedWidth, turnedHeight;
        // The frame's pixel that a turn by `degrees` (clockwise on the screen) shows at (x, y).
        std::pair<int, int> (*from)(int x, int y);
    };
    const Case cases[] = {
        {90, height, width, [](int x, int y) { return std::pair{y, height - 1 - x}; }},
        {180, width, height, [](int x, int y) { return std::pair{width - 1 - x, height - 1 - y}; }},
        {-90, height, width, [](int x, int y) { return std::pair{width - 1 - y, x}; }},
    };
    for (const Case& c : cases) {
        const auto turned = CameraOCRViewController::rotatedImage(frame, c.degrees);
        ASSERT_TRUE(turned);
        ASSERT_EQ(turned->pixelWidth(), c.turnedWidth) << c.degrees;
        ASSERT_EQ(turned->pixelHeight(), c.turnedHeight) << c.degrees;
        int wrong = 0;
        for (int y = 0; y < c.turnedHeight; ++y)
            for (int x = 0; x < c.turnedWidth; ++x) {
                const auto [fx, fy] = c.from(x, y);
                if (turned->argbAt(x, y) != stored(fx, fy) && ++wrong <= 3) {
                    ADD_FAILURE() << c.degrees << " degrees: (" << x << ", " << y << ") shows "
                                  << std::hex << turned->argbAt(x, y) << ", not the frame's (" << std::dec << fx << ", "
                                  << fy << ")";
                }
            }
        EXPECT_EQ(wrong, 0) << c.degrees;
    }
}

}  // namespace
