/*
 * Computes a 256-entry contrast curve at construction; apply then passes each pixel of the upright
 * image through filtered() into a new image of scale 1, leaving its input unchanged.
 */
#include "Classes/Camera/TonalFilter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace norvalix {

TonalFilter::TonalFilter() {
    constexpr double contrast = 0.35;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        const double s = t * t * (3 - 2 * t);
        // Mixes 35% of the S-curve s into the straight line t: dark values sink, light ones rise,
        // and 0 and 255 stay put. For i = 64, t is 0.251 and s 0.157, giving 55.6, stored as 56.
        const double value = (t + contrast * (s - t)) * 255.0;
        curve_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
    }
}

ImageRef TonalFilter::apply(const ImageRef& image) const {
    if (!image) return nullptr;
    const platform::Image upright = image->upright();
    // Filtered as copied: one pass over the pixels (a copy first, then filtering in place, is two).
    const std::vector<std::uint32_t>& source = upright.argb();
    std::vector<std::uint32_t> pixels;
    pixels.reserve(source.size());
    for (std::uint32_t pixel : source) pixels.push_back(filtered(pixel));
    auto result = platform::Image::fromPixels(upright.pixelWidth(), upright.pixelHeight(), std::move(pixels), 1);
    if (!result) return nullptr;
    return std::make_shared<const platform::Image>(std::move(*result));
}

}  // namespace norvalix
