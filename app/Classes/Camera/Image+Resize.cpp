#include "Classes/Camera/Image+Resize.hpp"

#include "platform/graphics/Canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include <numbers>
#include <stdexcept>
#include <string>

namespace norvalix {

using platform::AffineTransform;
using platform::ImageOrientation;
using platform::Rect;
using platform::Size;

namespace {

bool isTransposed(ImageOrientation orientation) {
    switch (orientation) {
        case ImageOrientation::left:
        case ImageOrientation::right:
        case ImageOrientation::leftMirrored:
        case ImageOrientation::rightMirrored: return true;
        default: return false;
    }
}

// CGRectIntegral: the smallest whole-number rectangle that holds `r`.
Rect rectIntegral(const Rect& r) {
    const double x0 = std::floor(r.minX());
    const double y0 = std::floor(r.minY());
    return {x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0};
}

// `t` applied after the steps before (the bitmap-context idiom "t = translate(t, ...)": the new
// step acts first on a point).
AffineTransform prepend(const AffineTransform& t, const AffineTransform& step) { return step.concatenating(t); }

// The stored pixels as shown, remapped exactly (what drawing them through the orientation's
// transform at one pixel a point gives), in tiles so that the turned reads stay in the cache.
platform::Image uprightByRemap(const platform::Image& image) {
    const int w = image.pixelWidth();
    const int h = image.pixelHeight();
    const bool transposed = isTransposed(image.orientation());
    const int outW = transposed ? h : w;
    const int outH = transposed ? w : h;
    // Shown (x, y) is stored (sx, sy) = (ax x + bx y + cx, ay x + by y + cy).
    long ax = 1, bx = 0, cx = 0, ay = 0, by = 1, cy = 0;
    switch (image.orientation()) {
        case ImageOrientation::up: break;
        case ImageOrientation::down: ax = -1; cx = w - 1; by = -1; cy = h - 1; break;
        case ImageOrientation::left: ax = 0; bx = -1; cx = w - 1; ay = 1; by = 0; break;
        case ImageOrientation::right: ax = 0; bx = 1; ay = -1; by = 0; cy = h - 1; break;
        case ImageOrientation::upMirrored: ax = -1; cx = w - 1; break;
        case ImageOrientation::downMirrored: by = -1; cy = h - 1; break;
        case ImageOrientation::leftMirrored: ax = 0; bx = 1; ay = 1; by = 0; break;
        case ImageOrientation::rightMirrored: ax = 0; bx = -1; cx = w - 1; ay = -1; by = 0; cy = h - 1; break;
    }
    const long stepX = ay * w + ax;
    const long stepY = by * w + bx;
    const long base = cy * w + cx;
    const std::uint32_t* source = image.argb().data();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH));
    constexpr int tile = 32;
    for (int ty = 0; ty < outH; ty += tile) {
        const int yEnd = std::min(outH, ty + tile);
        for (int tx = 0; tx < outW; tx += tile) {
            const int xEnd = std::min(outW, tx + tile);
            for (int y = ty; y < yEnd; ++y) {
                std::uint32_t* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(outW);
                const long rowBase = base + stepY * y;
                for (int x = tx; x < xEnd; ++x) row[x] = source[rowBase + stepX * x];
            }
        }
    }
    return *platform::Image::fromPixels(outW, outH, std::move(out));
}

// Quarter turns built from sines and cosines carry rounding dust (cos(pi/2) is 6e-17): whole
// numbers are made whole again, so that cairo takes its exact and fast paths for them.
AffineTransform snapped(AffineTransform t) {
    for (double* v : {&t.a, &t.b, &t.c, &t.d, &t.tx, &t.ty}) {
        const double whole = std::round(*v);
        if (std::abs(*v - whole) < 1e-9) *v = whole;
    }
    return t;
}

// Draws the stored pixels of `image` through `transform` into a y-up bitmap of width x height
// pixels, into `rect` (bitmap-context semantics: the image's top row at the rect's upper edge).
std::optional<platform::Image> drawStored(const platform::Image& image, int width, int height,
                                          const AffineTransform& transform, const Rect& rect,
                                          platform::InterpolationQuality quality) {
    if (width <= 0 || height <= 0) return std::nullopt;
    auto canvas = platform::Canvas::begin({static_cast<double>(width), static_cast<double>(height)},
                                          platform::Canvas::Opacity::transparent, 1);
    if (!canvas) return std::nullopt;
    canvas->setInterpolationQuality(quality);
    // From the image's rectangle to the bitmap's pixels: the image's top row to the rect's upper
    // (larger y) edge, then the transform, then y up as in a bitmap context.
    const AffineTransform toRect = AffineTransform::scale(1, -1).concatenating(
        AffineTransform::translation(0, rect.minY() + rect.maxY()));
    const AffineTransform toBitmap = AffineTransform::scale(1, -1).concatenating(AffineTransform::translation(0, height));
    canvas->concat(snapped(toRect.concatenating(transform).concatenating(toBitmap)));
    canvas->drawImage(image.withOrientation(ImageOrientation::up), rect);
    return canvas->makeImage();
}

}  // namespace

ImageRef croppedImage(const ImageRef& image, const Rect& bounds) {
    if (!image) return nullptr;
    const double s = std::max(image->scale(), 1.0);
    const Rect pixels{bounds.origin.x * s, bounds.origin.y * s, bounds.size.width * s, bounds.size.height * s};
    auto cut = image->withOrientation(ImageOrientation::up).cropped(pixels);
    if (!cut) return nullptr;
    return std::make_shared<const platform::Image>(*cut);
}

AffineTransform transformForOrientation(const platform::Image& image, Size newSize) {
    const double w = newSize.width;
    const double h = newSize.height;
    constexpr double pi = std::numbers::pi;
    AffineTransform t = AffineTransform::identity();
    switch (image.orientation()) {
        case ImageOrientation::down:
        case ImageOrientation::downMirrored:
            t = prepend(t, AffineTransform::translation(w, h));
            t = prepend(t, AffineTransform::rotation(pi));
            break;
        case ImageOrientation::left:
        case ImageOrientation::leftMirrored:
            t = prepend(t, AffineTransform::translation(w, 0));
            t = prepend(t, AffineTransform::rotation(pi / 2));
            break;
        case ImageOrientation::right:
        case ImageOrientation::rightMirrored:
            t = prepend(t, AffineTransform::translation(0, h));
            t = prepend(t, AffineTransform::rotation(-pi / 2));
            break;
        default: break;
    }
    switch (image.orientation()) {
        case ImageOrientation::upMirrored:
        case ImageOrientation::downMirrored:
            t = prepend(t, AffineTransform::translation(w, 0));
            t = prepend(t, AffineTransform::scale(-1, 1));
            break;
        case ImageOrientation::leftMirrored:
        case ImageOrientation::rightMirrored:
            t = prepend(t, AffineTransform::translation(h, 0));
            t = prepend(t, AffineTransform::scale(-1, 1));
            break;
        default: break;
    }
    return t;
}

ImageRef resizedImage(const ImageRef& image, Size newSize, const AffineTransform& transform, bool drawTransposed,
                      platform::InterpolationQuality quality) {
    if (!image) return nullptr;
    const double s = std::max(image->scale(), 1.0);
    const Rect target = rectIntegral({0, 0, newSize.width * s, newSize.height * s});
    if (target.width() < 1 || target.height() < 1 || target.width() > platform::Image::kMaxDimension ||
        target.height() > platform::Image::kMaxDimension) {
        return nullptr;
    }
    if (!drawTransposed && transform.isIdentity()) {
        // An upright image scaled: the graphics layer's own scaling draws the same.
        auto scaled = image->withOrientation(ImageOrientation::up)
                          .scaledTo(static_cast<int>(target.width()), static_cast<int>(target.height()), quality);
        if (!scaled) return nullptr;
        return std::make_shared<const platform::Image>(scaled->withScale(image->scale()));
    }
    const Rect drawRect = drawTransposed ? Rect{0, 0, target.height(), target.width()} : target;
    auto drawn = drawStored(*image, static_cast<int>(target.width()), static_cast<int>(target.height()), transform,
                            drawRect, quality);
    if (!drawn) return nullptr;
    return std::make_shared<const platform::Image>(drawn->withScale(image->scale()));
}

ImageRef resizedImage(const ImageRef& image, Size newSize, platform::InterpolationQuality quality) {
    if (!image) return nullptr;
    // The orientation transform is built for the bitmap's pixels, so that an image of scale
    // above 1 turns within the bitmap as one of scale 1 does.
    const double s = std::max(image->scale(), 1.0);
    const AffineTransform transform = transformForOrientation(*image, {newSize.width * s, newSize.height * s});
    return resizedImage(image, newSize, transform, isTransposed(image->orientation()), quality);
}

ImageRef fixOrientation(const ImageRef& image) {
    if (!image || image->orientation() == ImageOrientation::up) return image;
    // At one pixel a point the transform moves whole pixels: the exact remap is the same picture.
    if (image->scale() == 1) return std::make_shared<const platform::Image>(uprightByRemap(*image));
    const Size size = image->size();
    const AffineTransform transform = transformForOrientation(*image, size);
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    const Rect drawRect = isTransposed(image->orientation()) ? Rect{0, 0, size.height, size.width}
                                                              : Rect{0, 0, size.width, size.height};
    auto drawn = drawStored(*image, width, height, transform, drawRect, platform::InterpolationQuality::medium);
    if (!drawn) return nullptr;
    return std::make_shared<const platform::Image>(*drawn);
}

ImageRef resizedImageWithContentMode(const ImageRef& image, platform::ContentMode contentMode, Size bounds,
                                     platform::InterpolationQuality quality) {
    if (!image) return nullptr;
    const Size size = image->size();
    const double horizontal = bounds.width / size.width;
    const double vertical = bounds.height / size.height;
    double ratio = 0;
    switch (contentMode) {
        case platform::ContentMode::scaleAspectFit: ratio = std::min(horizontal, vertical); break;
        case platform::ContentMode::scaleAspectFill: ratio = std::max(horizontal, vertical); break;
        default:
            throw std::invalid_argument("Unsupported content mode: " + std::to_string(static_cast<long>(contentMode)));
    }
    return resizedImage(image, {size.width * ratio, size.height * ratio}, quality);
}

}  // namespace norvalix
