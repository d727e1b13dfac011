#pragma once
// Small images with known pixels for the camera's tests: distinct pixels everywhere (to follow
// each pixel through a turn) and a pattern with a coloured block in each corner.
#include "platform/graphics/Image.hpp"

#include <cstdint>
#include <cstdlib>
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

}  // namespace cameratest
