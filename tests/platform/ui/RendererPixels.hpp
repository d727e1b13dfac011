#pragma once
// What the renderer's tests read from a picture: colours at points, and the box of the ink that
// differs from a background. Pictures are made at scale 1 unless a test says otherwise, so a
// point is a pixel. Test thread only.
#include "platform/graphics/Canvas.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/ui/View.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace renderertest {

inline platform::Image picture(const platform::View& view, double scale = 1) {
    auto image = platform::snapshot(view, scale);
    EXPECT_TRUE(image.has_value());
    return image ? *image : *platform::Image::withColor(platform::Color::clear(), {1, 1});
}

// The colour at a point (in points) of a picture at any scale.
inline platform::Color at(const platform::Image& image, double x, double y) {
    return image.pixel(int(x * image.scale()), int(y * image.scale()));
}

inline bool near(const platform::Color& a, const platform::Color& b, double tolerance = 0.02) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

// The bounds (in points) of the pixels inside `area` (the whole picture when none) for which
// `counts` holds; nothing when none does.
template <class Counts>
std::optional<platform::Rect> boundsOfPixels(const platform::Image& image, std::optional<platform::Rect> area,
                                             Counts counts) {
    double s = image.scale();
    int x0 = 0, y0 = 0, x1 = image.pixelWidth(), y1 = image.pixelHeight();
    if (area) {
        x0 = std::max(0, int(area->minX() * s));
        y0 = std::max(0, int(area->minY() * s));
        x1 = std::min(x1, int(std::ceil(area->maxX() * s)));
        y1 = std::min(y1, int(std::ceil(area->maxY() * s)));
    }
    int minX = x1, minY = y1, maxX = -1, maxY = -1;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!counts(image.pixel(x, y))) continue;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return std::nullopt;
    return platform::Rect{minX / s, minY / s, (maxX + 1 - minX) / s, (maxY + 1 - minY) / s};
}

// The bounds (in points) of the pixels inside `area` that differ from `background` by more than
// a faint edge; nothing when none does.
inline std::optional<platform::Rect> inkBox(const platform::Image& image, const platform::Color& background,
                                            std::optional<platform::Rect> area = std::nullopt) {
    return boundsOfPixels(image, area, [&](const platform::Color& p) { return !near(p, background, 0.15); });
}

// The bounds (in points) of the pixels inside `area` that are within `tolerance` of `colour`:
// where an item drawn in a colour of its own lies, whatever is around it.
inline std::optional<platform::Rect> inkOfColour(const platform::Image& image, const platform::Color& colour,
                                                 const platform::Rect& area, double tolerance = 0.1) {
    return boundsOfPixels(image, area, [&](const platform::Color& p) { return near(p, colour, tolerance); });
}

inline bool contains(const platform::Rect& outer, const platform::Rect& inner) {
    return inner.minX() >= outer.minX() - 1e-9 && inner.minY() >= outer.minY() - 1e-9 &&
           inner.maxX() <= outer.maxX() + 1e-9 && inner.maxY() <= outer.maxY() + 1e-9;
}

// A picture of `size` points at scale 2, drawn by `draw` on a transparent canvas.
inline std::shared_ptr<const platform::Image> drawnImage(platform::Size size,
                                                         const std::function<void(platform::Canvas&)>& draw) {
    auto canvas = platform::Canvas::begin(size, platform::Canvas::Opacity::transparent, 2);
    draw(*canvas);
    return std::make_shared<const platform::Image>(canvas->makeImage());
}

inline const platform::Color red = platform::Color::rgba(1, 0, 0);
inline const platform::Color green = platform::Color::rgba(0, 1, 0);
inline const platform::Color blue = platform::Color::rgba(0, 0, 1);
inline const platform::Color white = platform::Color::white(1);
inline const platform::Color clear = platform::Color::clear();

}  // namespace renderertest
