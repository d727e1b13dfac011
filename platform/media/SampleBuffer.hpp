#pragma once
// One captured video frame, in place of the platform's sample and pixel buffers: a packed BGRA
// pixel buffer (bytes B, G, R, A in memory, premultiplied alpha first in 32-bit little-endian
// words, which is the graphics layer's ARGB32 on this machine) and its presentation time. Rows
// may be padded: bytesPerRow is at least 4 x width.
//
// The pixels are the capture pipeline's own memory where they come from GStreamer (the buffer
// stays mapped while any holder keeps it), or memory the buffer owns. They never change.
//
// Thread: any. A pixel buffer counts its locks so that a test can check that a reader unlocks.
//
//   buffer.imageBuffer()->lockBaseAddress();
//   const std::uint8_t* row0 = buffer.imageBuffer()->baseAddressOfPlane(0);
//   buffer.imageBuffer()->unlockBaseAddress();
#include "platform/graphics/Image.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The pixel formats a video output can be asked for; only 'BGRA' is offered.
enum class PixelFormatType : std::uint32_t { bgra32 = 0x42475241 /* 'BGRA' */ };

class PixelBuffer {
public:
    // A buffer over memory it owns. Nothing when the sizes do not fit the bytes.
    static std::shared_ptr<PixelBuffer> make(int width, int height, int bytesPerRow, std::vector<std::uint8_t> bytes);
    // A buffer over memory that `owner` keeps alive (a mapped pipeline buffer).
    static std::shared_ptr<PixelBuffer> wrap(int width, int height, int bytesPerRow, const std::uint8_t* data,
                                             std::shared_ptr<const void> owner);
    // The image's displayed pixels as BGRA, rows padded to `bytesPerRow` (0: packed).
    static std::shared_ptr<PixelBuffer> fromImage(const Image& image, int bytesPerRow = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return bytesPerRow_; }
    PixelFormatType pixelFormatType() const { return PixelFormatType::bgra32; }
    // Packed buffers have no planes; plane 0 is the whole buffer.
    std::size_t planeCount() const { return 0; }

    void lockBaseAddress() { locks_.fetch_add(1); }
    void unlockBaseAddress() { locks_.fetch_sub(1); }
    int lockCount() const { return locks_.load(); }
    const std::uint8_t* baseAddressOfPlane(std::size_t plane) const { return plane == 0 ? data_ : nullptr; }

    // A copy of the pixels as an image (scale 1, orientation up).
    std::optional<Image> makeImage() const;

private:
    PixelBuffer(int width, int height, int bytesPerRow, const std::uint8_t* data, std::shared_ptr<const void> owner)
        : width_(width), height_(height), bytesPerRow_(bytesPerRow), data_(data), owner_(std::move(owner)) {}

    int width_;
    int height_;
    int bytesPerRow_;
    const std::uint8_t* data_;
    std::shared_ptr<const void> owner_;
    std::atomic<int> locks_{0};
};

class SampleBuffer {
public:
    SampleBuffer(std::shared_ptr<PixelBuffer> imageBuffer, std::chrono::nanoseconds presentationTimeStamp)
        : imageBuffer_(std::move(imageBuffer)), presentationTimeStamp_(presentationTimeStamp) {}

    const std::shared_ptr<PixelBuffer>& imageBuffer() const { return imageBuffer_; }
    std::chrono::nanoseconds presentationTimeStamp() const { return presentationTimeStamp_; }

private:
    std::shared_ptr<PixelBuffer> imageBuffer_;
    std::chrono::nanoseconds presentationTimeStamp_;
};

// A rational time (value / timescale seconds), as frame durations are given.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;  // 0: invalid
    bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? static_cast<double>(value) / timescale : 0; }
    friend bool operator==(const MediaTime&, const MediaTime&) = default;
};

}  // namespace platform
