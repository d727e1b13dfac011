#include "Classes/Camera/Image+Resize.hpp"

#include "platform/graphics/Canvas.hpp"

#include <cmath>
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
    // y up, as in a bitmap context.
    canvas->translate(0, height);
    canvas->scaleBy(1, -1);
    canvas->concat(transform);
    // The image's top row goes to the rect's upper (larger y) edge.
    canvas->translate(0, rect.minY() + rect.maxY());
    canvas->scaleBy(1, -1);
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
