#include "Classes/Camera/FramePreparation.hpp"

#include "Camera Overlay/CropControlOverlay.hpp"
#include "Classes/Camera/FrameScaler.hpp"

#include "platform/graphics/Canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace norvalix {

namespace {

// The stored pixels turned by `turns` quarter turns clockwise (1 to 3), copied in square tiles so
// that the reads down the source's columns stay in the cache (a whole frame each second). The
// source index of target (x, y) is base + x stepX + y stepY, so the inner loop only steps.
ImageRef quarterTurned(const platform::Image& source, int turns) {
    constexpr int tile = 64;
    const int width = source.pixelWidth(), height = source.pixelHeight();
    const bool across = turns % 2 == 1;
    const int targetWidth = across ? height : width, targetHeight = across ? width : height;
    const std::ptrdiff_t w = width, h = height;
    std::ptrdiff_t base = 0, stepX = 0, stepY = 0;
    switch (turns) {
        case 1: base = (h - 1) * w; stepX = -w; stepY = 1; break;  // clockwise: (y, height-1-x)
        case 2: base = h * w - 1; stepX = -1; stepY = -w; break;    // half a turn: (width-1-x, height-1-y)
        default: base = w - 1; stepX = w; stepY = -1; break;        // counter-clockwise: (width-1-y, x)
    }
    const std::uint32_t* in = source.argb().data();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(targetWidth) * targetHeight);
    for (int tileY = 0; tileY < targetHeight; tileY += tile) {
        const int endY = std::min(targetHeight, tileY + tile);
        for (int tileX = 0; tileX < targetWidth; tileX += tile) {
            const int endX = std::min(targetWidth, tileX + tile);
            for (int y = tileY; y < endY; ++y) {
                std::uint32_t* row = out.data() + static_cast<std::size_t>(y) * targetWidth;
                std::ptrdiff_t at = base + tileX * stepX + y * stepY;
                for (int x = tileX; x < endX; ++x, at += stepX) row[x] = in[at];
            }
        }
    }
    auto turned = platform::Image::fromPixels(targetWidth, targetHeight, std::move(out), 1);
    if (!turned) return nullptr;
    return std::make_shared<const platform::Image>(std::move(*turned));
}

}  // namespace

double rotationDegrees(int interfaceOrientation) {
    switch (interfaceOrientation) {
        case 2: return -90;  // portrait upside down
        case 3: return 0;    // the sensor's own landscape
        case 4: return 180;
        default: return 90;  // portrait, and an orientation not known yet
    }
}

ImageRef rotatedImage(const ImageRef& image, double degrees) {
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
    // The stored pixels drawn turned, at the image's size in points (scale 1, orientation up).
    const platform::Image stored = image->withOrientation(platform::ImageOrientation::up);
    const double quarters = degrees / 90.0;
    if (image->scale() == 1 && std::abs(quarters - std::round(quarters)) < 1e-9) {
        // Quarter turns move whole pixels: remapped exactly, without resampling.
        const int turns = static_cast<int>(((std::llround(quarters) % 4) + 4) % 4);
        if (turns == 0) return std::make_shared<const platform::Image>(stored);
        return quarterTurned(stored, turns);
    }
    const double radians = degrees * std::numbers::pi / 180.0;
    const double width = stored.size().width, height = stored.size().height;
    const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    const platform::Size box{width * c + height * s, width * s + height * c};
    auto canvas = platform::Canvas::begin({static_cast<double>(platform::pixelExtent(box.width, 1)),
                                           static_cast<double>(platform::pixelExtent(box.height, 1))});
    if (!canvas) return nullptr;
    canvas->setInterpolationQuality(platform::InterpolationQuality::high);
    canvas->translate(canvas->size().width / 2, canvas->size().height / 2);
    canvas->rotate(radians);
    canvas->drawImage(stored, {-width / 2, -height / 2, width, height});
    return std::make_shared<const platform::Image>(canvas->makeImage());
}

PreparedFrame prepareFrame(const ImageRef& frame, int interfaceOrientation, const FrameCrop& crop,
                           const TonalFilter& filter, const FrameLimits& limits) {
    PreparedFrame result;
    const ImageRef rotated = rotatedImage(frame, rotationDegrees(interfaceOrientation));
    if (!rotated) {
        result.outcome = PreparedFrame::Outcome::notRotated;
        return result;
    }
    const ImageRef cropped = crop.overlay ? crop.overlay->cropImage(rotated, crop.shownIn) : nullptr;
    if (!cropped) {
        result.outcome = PreparedFrame::Outcome::notCropped;
        return result;
    }
    // The tonal filter runs inside the scaler's last pass when the cut is scaled (the same pixels
    // as scaling and then filtering, without one more pass over them), on its own when it is not.
    ImageRef prepared;
    const platform::Size size = cropped->size();
    if (size.width > limits.maximumWidth) {
        result.rescalingPercentage = limits.maximumWidth / size.width * 100;
        prepared = scaledFrame(cropped, {limits.maximumWidth, size.height * limits.maximumWidth / size.width}, filter);
        result.scalingFailed = prepared == nullptr;
    }
    if (!prepared) prepared = filter.apply(cropped);
    if (!prepared) prepared = cropped;
    result.image = std::move(prepared);
    return result;
}

}  // namespace norvalix
