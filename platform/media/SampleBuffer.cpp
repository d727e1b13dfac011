/*
 * Builds BGRA frames from owned bytes, from borrowed memory or from an image, and copies a frame
 * back into an image. fromImage() lays out padded rows and hands them to make(); make() and wrap()
 * check the geometry and return null when it does not fit. Each buffer holds a raw pointer plus
 * the owner that keeps that memory alive.
 */
#include "platform/media/SampleBuffer.hpp"

#include <cstring>

namespace platform {

std::shared_ptr<PixelBuffer> PixelBuffer::make(int width, int height, int bytesPerRow,
                                               std::vector<std::uint8_t> bytes) {
    if (width <= 0 || height <= 0 || bytesPerRow < width * 4 ||
        bytes.size() < static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(height)) {
        return nullptr;
    }
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // Read before `owned` is moved from below, because the order in which arguments are evaluated
    // is unspecified. Moving the shared_ptr leaves the vector's storage where it is.
    const std::uint8_t* data = owned->data();
    return std::shared_ptr<PixelBuffer>(new PixelBuffer(width, height, bytesPerRow, data, std::move(owned)));
}

std::shared_ptr<PixelBuffer> PixelBuffer::wrap(int width, int height, int bytesPerRow, const std::uint8_t* data,
                                               std::shared_ptr<const void> owner) {
    // No byte count comes in, so the caller must ensure that `data` covers bytesPerRow * height
    // bytes.
    if (width <= 0 || height <= 0 || bytesPerRow < width * 4 || data == nullptr) {
        return nullptr;
    }
    return std::shared_ptr<PixelBuffer>(new PixelBuffer(width, height, bytesPerRow, data, std::move(owner)));
}

std::shared_ptr<PixelBuffer> PixelBuffer::fromImage(const Image& image, int bytesPerRow) {
    Image upright = image.upright();
    const int width = upright.pixelWidth();
    const int height = upright.pixelHeight();
    if (bytesPerRow == 0) bytesPerRow = width * 4;
    if (bytesPerRow < width * 4) return nullptr;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(height), 0);
    const std::uint32_t* pixels = upright.argb().data();
    for (int y = 0; y < height; ++y) {
        // Source rows are packed and target rows may be padded, so each row is copied alone. With
        // width 3 and bytesPerRow 16, row 1 goes from pixel 3 to byte 16, and bytes 12 to 15 stay
        // zero.
        std::memcpy(bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow),
                    pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                    static_cast<std::size_t>(width) * 4);
    }
    return make(width, height, bytesPerRow, std::move(bytes));
}

std::optional<Image> PixelBuffer::makeImage() const {
    // BGRA bytes with premultiplied alpha first, little-endian: the same words as ARGB32 here.
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        std::memcpy(argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
                    data_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow_),
                    static_cast<std::size_t>(width_) * 4);
    }
    return Image::fromPixels(width_, height_, std::move(argb));
}

}  // namespace platform
