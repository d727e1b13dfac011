#pragma once
// The tonal photo filter that the camera screen passes each frame through before recognition:
// a monochrome rendering with a mild contrast curve. The platform's own filter of that name has
// no public definition, so this one is defined here:
// - each pixel is un-premultiplied and its luma taken with the Rec. 601 weights on the 8-bit
//   encoded values: Y = 0.299 R + 0.587 G + 0.114 B, rounded;
// - Y goes through a fixed tone curve, a 256-entry table: out = t + 0.35 (s(t) - t) with
//   t = Y / 255 and s the smoothstep t^2 (3 - 2t), scaled back to 0..255 and rounded. The curve
//   is monotonic, keeps 0 and 255, darkens the shadows and lifts the highlights a little;
// - the pixel becomes grey (R = G = B = curve(Y)), its alpha kept, premultiplied again.
// The result has the input's pixel size and extent, scale 1, orientation up (the stored pixels
// are filtered as displayed).
//
// One filter is made per camera screen (it holds its table) and reused for every frame.
// Thread: any; the filter is immutable after construction.
//
//   norvalix::TonalFilter filter;
//   auto grey = filter.apply(frame);   // nothing for an image without pixels
#include "Classes/Camera/Image+Resize.hpp"

#include <array>
#include <cstdint>

namespace norvalix {

class TonalFilter {
public:
    TonalFilter();

    // The filtered image; nothing without an image.
    ImageRef apply(const ImageRef& image) const;

    // One premultiplied ARGB32 pixel filtered, as `apply` filters each of its pixels. Inline, so
    // that a loop that makes pixels (the frame scaler) can filter each one as it stores it.
    std::uint32_t filtered(std::uint32_t premultiplied) const {
        const std::uint32_t alpha = premultiplied >> 24;
        std::uint32_t red = (premultiplied >> 16) & 0xFF, green = (premultiplied >> 8) & 0xFF, blue = premultiplied & 0xFF;
        if (alpha == 255) {
            // A camera frame is opaque: no division on this path.
            const std::uint32_t grey = curve_[luma(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                                   static_cast<std::uint8_t>(blue))];
            return 0xFF000000u | (grey << 16) | (grey << 8) | grey;
        }
        if (alpha == 0) return 0;
        red = unpremultiplied(red, alpha);
        green = unpremultiplied(green, alpha);
        blue = unpremultiplied(blue, alpha);
        const std::uint32_t grey =
            (curve_[luma(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue))] *
                 alpha +
             127) /
            255;
        return (alpha << 24) | (grey << 16) | (grey << 8) | grey;
    }

    // Rec. 601 luma of straight (not premultiplied) 8-bit values.
    static std::uint8_t luma(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        return static_cast<std::uint8_t>((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
    }
    // The tone curve's value for a luma.
    std::uint8_t curve(std::uint8_t luma) const { return curve_[luma]; }

private:
    static std::uint32_t unpremultiplied(std::uint32_t channel, std::uint32_t alpha) {
        const std::uint32_t value = (channel * 255 + alpha / 2) / alpha;
        return value < 255 ? value : 255;
    }

    std::array<std::uint8_t, 256> curve_{};
};

}  // namespace norvalix
