#include "Classes/Camera/TonalFilter.hpp"

#include <algorithm>
#include <cmath>

namespace norvalix {

TonalFilter::TonalFilter() {
    constexpr double contrast = 0.35;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        const double s = t * t * (3 - 2 * t);
        const double value = (t + contrast * (s - t)) * 255.0;
        curve_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
    }
}

std::uint8_t TonalFilter::luma(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
}

ImageRef TonalFilter::apply(const ImageRef& image) const {
    if (!image) return nullptr;
    const platform::Image upright = image->upright();
    std::vector<std::uint32_t> pixels = upright.argb();
    for (std::uint32_t& pixel : pixels) {
        const std::uint32_t alpha = pixel >> 24;
        if (alpha == 0) {
            pixel = 0;
            continue;
        }
        std::uint32_t red = (pixel >> 16) & 0xFF;
        std::uint32_t green = (pixel >> 8) & 0xFF;
        std::uint32_t blue = pixel & 0xFF;
        if (alpha != 255) {
            red = std::min<std::uint32_t>(255, (red * 255 + alpha / 2) / alpha);
            green = std::min<std::uint32_t>(255, (green * 255 + alpha / 2) / alpha);
            blue = std::min<std::uint32_t>(255, (blue * 255 + alpha / 2) / alpha);
        }
        std::uint32_t grey = curve_[luma(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                         static_cast<std::uint8_t>(blue))];
        if (alpha != 255) grey = (grey * alpha + 127) / 255;
        pixel = (alpha << 24) | (grey << 16) | (grey << 8) | grey;
    }
    auto result = platform::Image::fromPixels(upright.pixelWidth(), upright.pixelHeight(), std::move(pixels), 1);
    if (!result) return nullptr;
    return std::make_shared<const platform::Image>(std::move(*result));
}

}  // namespace norvalix
