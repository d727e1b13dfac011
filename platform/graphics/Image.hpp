#pragma once
// An image: pixels in cairo's format (premultiplied ARGB32 in native byte order, rows packed, top
// row first), a scale (pixels per point) and an orientation that says how the stored pixels are
// turned for display. Images are made from a colour, from PNG or JPEG bytes, from a named file of
// a Bundle, from raw pixels or by a Canvas; they encode to PNG and JPEG, and turn, crop and scale.
//
//   auto logo = platform::Image::named("logo.png", bundle, /*screenScale*/ 2);   // logo@2x.png
//   std::optional<std::vector<std::uint8_t>> jpeg = logo->jpegData(0.6);
//
// Thread: any. Image is an immutable value; copies share their pixels.
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

class Bundle;

// How the stored pixels are shown, with the platform's raw values. W and H are the stored width
// and height; displayed(x, y) is the stored pixel named:
//   up            stored(x, y)
//   down          stored(W-1-x, H-1-y)        turned half a turn
//   left          stored(W-1-y, x)            turned a quarter turn counter-clockwise
//   right         stored(y, H-1-x)            turned a quarter turn clockwise
//   upMirrored    stored(W-1-x, y)            flipped left to right
//   downMirrored  stored(x, H-1-y)            flipped top to bottom
//   leftMirrored  stored(y, x)                flipped across the top-left diagonal
//   rightMirrored stored(W-1-y, H-1-x)        flipped across the other diagonal
// The last four of left, right, leftMirrored and rightMirrored show H wide and W high.
enum class ImageOrientation {
    up = 0,
    down = 1,
    left = 2,
    right = 3,
    upMirrored = 4,
    downMirrored = 5,
    leftMirrored = 6,
    rightMirrored = 7,
};

// How pixels are sampled when an image is drawn or scaled to another size.
enum class InterpolationQuality {
    none,    // nearest pixel
    low,
    medium,  // the default
    high,
};

class Image {
public:
    // Images larger than this in either direction are refused (decoding, pixels, canvases).
    static constexpr int kMaxDimension = 16384;

    // `argb`: width x height premultiplied ARGB32 values, top row first. Nothing when a dimension
    // is not in 1..kMaxDimension, the count does not match, or the scale is not positive.
    static std::optional<Image> fromPixels(int width, int height, std::vector<std::uint32_t> argb, double scale = 1,
                                           ImageOrientation orientation = ImageOrientation::up);
    // A `size` (points) image at `scale`, every pixel `color`. Nothing for an empty size.
    static std::optional<Image> withColor(const Color& color, Size size, double scale = 1);
    // Decodes PNG or JPEG bytes (told apart by their signatures); nothing when they are neither
    // or are damaged.
    static std::optional<Image> fromData(std::span<const std::uint8_t> bytes, double scale = 1);
    static std::optional<Image> fromPNG(std::span<const std::uint8_t> bytes, double scale = 1);
    static std::optional<Image> fromJPEG(std::span<const std::uint8_t> bytes, double scale = 1);
    // The image `name` of `bundle`: "name.png" is looked for as "name@3x.png", "name@2x.png" and
    // "name.png" (a name without an extension is a PNG); the file for `screenScale` is taken when
    // present, else the next larger scale, else the next smaller. The image's scale is its
    // file's. A name that would leave the bundle finds nothing.
    static std::optional<Image> named(std::string_view name, const Bundle& bundle, double screenScale = 1);

    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    // The displayed size in points: pixels over scale, width and height swapped when the
    // orientation turns the image a quarter.
    Size size() const;

    // The stored premultiplied value at (x, y); 0 outside the image.
    std::uint32_t argbAt(int x, int y) const;
    // The stored pixel at (x, y) as a colour (not premultiplied); clear outside the image.
    Color pixel(int x, int y) const;
    const std::vector<std::uint32_t>& argb() const { return *pixels_; }
    bool sharesPixelsWith(const Image& other) const { return pixels_ == other.pixels_; }

    // The same pixels with another scale (positive) or orientation.
    Image withScale(double scale) const;
    Image withOrientation(ImageOrientation orientation) const;

    // The pixels as displayed, stored upright: orientation up, the same scale. An up image is
    // returned as it is (sharing its pixels).
    Image upright() const;
    // The stored pixels turned by quarter turns clockwise (negative: counter-clockwise); the
    // orientation and scale are kept.
    Image rotatedQuarterTurns(int turns) const;
    // The stored pixels inside `pixelRect`: its edges are first moved out to whole pixels, then
    // it is cut to the image. Nothing when it does not meet the image. Scale kept, orientation up.
    std::optional<Image> cropped(const Rect& pixelRect) const;
    // The image drawn upright into width x height pixels. Nothing when a dimension is not in
    // 1..kMaxDimension. Scale kept, orientation up.
    std::optional<Image> scaledTo(int width, int height,
                                  InterpolationQuality quality = InterpolationQuality::medium) const;

    // PNG with straight alpha, stored pixels as they are (the orientation is not written).
    std::optional<std::vector<std::uint8_t>> pngData() const;
    // JPEG of the upright image at `quality` 0..1 (clamped); transparent pixels come out as if
    // over black.
    std::optional<std::vector<std::uint8_t>> jpegData(double quality) const;

    friend bool operator==(const Image& a, const Image& b) {
        return a.width_ == b.width_ && a.height_ == b.height_ && a.scale_ == b.scale_ &&
               a.orientation_ == b.orientation_ && (a.pixels_ == b.pixels_ || *a.pixels_ == *b.pixels_);
    }

private:
    Image(int width, int height, std::shared_ptr<const std::vector<std::uint32_t>> pixels, double scale,
          ImageOrientation orientation);

    int width_;
    int height_;
    std::shared_ptr<const std::vector<std::uint32_t>> pixels_;
    double scale_;
    ImageOrientation orientation_;
};

// Premultiplied ARGB32 of a colour, and back.
std::uint32_t premultipliedARGB(const Color& color);
Color colorFromPremultipliedARGB(std::uint32_t argb);

// The number of pixels that `points` take at `scale`: rounded when within 1e-6 of a whole
// number (so that 1080.0000000000002 is 1080), else rounded up.
int pixelExtent(double points, double scale);

}  // namespace platform
