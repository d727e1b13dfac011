#pragma once
// Small images with known pixels for the camera's tests: distinct pixels everywhere (to follow
// each pixel through a turn), a pattern with a coloured block in each corner, and a frame whose
// four quarters differ in brightness (to follow a frame through a turn and a grey filter: no turn
// or mirror gives another one's picture).
#include "platform/graphics/Image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace cameratest {

// Every pixel opaque and different: red = x, green = y, blue = 7.
inline platform::Image distinctImage(int width, int height, double scale = 1,
                                     platform::ImageOrientation orientation = platform::ImageOrientation::up) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(0xFF000000u | (static_cast<std::uint32_t>(x * 10) << 16) |
                             (static_cast<std::uint32_t>(y * 10) << 8) | 7u);
    return *platform::Image::fromPixels(width, height, std::move(pixels), scale, orientation);
}

inline constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                               kGrey = 0xFF404040;

// Grey, with a block x block square of red (top left), green (top right), blue (bottom left)
// and white (bottom right).
inline platform::Image cornerPattern(int width, int height, int block) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, kGrey);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < block, right = x >= width - block, top = y < block, bottom = y >= height - block;
            std::uint32_t& p = pixels[static_cast<std::size_t>(y) * width + x];
            if (top && left) p = kRed;
            else if (top && right) p = kGreen;
            else if (bottom && left) p = kBlue;
            else if (bottom && right) p = kWhite;
        }
    }
    return *platform::Image::fromPixels(width, height, std::move(pixels));
}

// Whether two premultiplied values differ by at most `tolerance` in each channel.
inline bool near(std::uint32_t a, std::uint32_t b, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

// The quarters of `quarterFrame`, darkest first.
enum class Quarter { topLeft, topRight, bottomLeft, bottomRight };

// A frame whose quarters grow brighter from the top left to the top right, the bottom left and
// the bottom right, each with a red cast (colour for the tonal filter to take out).
inline platform::Image quarterFrame(int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int quarter = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
            const auto v = static_cast<std::uint32_t>(40 + 60 * quarter);
            pixels[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | (v << 16) | ((v * 3 / 4) << 8) | (v / 2);
        }
    return *platform::Image::fromPixels(width, height, std::move(pixels));
}

// The mean brightness (0..1) of the pixels of `image` in the given pixel box.
inline double meanLuma(const platform::Image& image, int x0, int y0, int width, int height) {
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) {
            const platform::Color c = image.pixel(x, y);
            sum += (c.red + c.green + c.blue) / 3;
            ++count;
        }
    return count ? sum / count : 0;
}

// Expects the quarters of a `quarterFrame` shown in `image` as `corners` says (the quarter seen in
// its top left, top right, bottom left and bottom right corner), judged by the brightness of a
// box of a fifth of the image in each corner.
inline void expectQuartersInCorners(const platform::Image& image, const std::array<Quarter, 4>& corners) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    const int bw = std::max(1, w / 5), bh = std::max(1, h / 5);
    const std::array<double, 4> luma{meanLuma(image, 0, 0, bw, bh), meanLuma(image, w - bw, 0, bw, bh),
                                     meanLuma(image, 0, h - bh, bw, bh), meanLuma(image, w - bw, h - bh, bw, bh)};
    static constexpr const char* names[] = {"top left", "top right", "bottom left", "bottom right"};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (corners[i] < corners[j]) {
                EXPECT_LT(luma[i] + 0.05, luma[j]) << "the " << names[i] << " corner should be darker than the "
                                                   << names[j] << " corner";
            }
}

// Where a sensor frame's quarters end up once turned for an interface orientation (raw value):
// portrait turns it a quarter clockwise, upside down a quarter counter-clockwise, landscape left
// half a turn; landscape right is the sensor's own. Written out, not computed.
inline std::array<Quarter, 4> quartersAfterTurnFor(int interfaceOrientation) {
    using Q = Quarter;
    switch (interfaceOrientation) {
        case 2: return {Q::topRight, Q::bottomRight, Q::topLeft, Q::bottomLeft};
        case 3: return {Q::topLeft, Q::topRight, Q::bottomLeft, Q::bottomRight};
        case 4: return {Q::bottomRight, Q::bottomLeft, Q::topRight, Q::topLeft};
        default: return {Q::bottomLeft, Q::topLeft, Q::bottomRight, Q::topRight};
    }
}

}  // namespace cameratest
