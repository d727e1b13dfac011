/*
 * Holds images as shared, constant buffers of premultiplied 0xAARRGGBB words and converts them to
 * and from colours, PNG, JPEG and bundle resources. Decoders and colour fills end in fromPixels,
 * which checks the dimensions, the buffer length and the scale. Changing only the scale or
 * orientation shares the buffer, while operations that move pixels fill a new one. Orientation is
 * a tag on the stored rows, and upright() turns it into real pixel positions. Scaling and JPEG
 * encoding start from upright(), because cairo and the JPEG encoder see only raw rows.
 */
#include "platform/graphics/Image.hpp"

#include "platform/foundation/Bundle.hpp"

#include <cairo.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

using Pixels = std::vector<std::uint32_t>;

// The parameters are long long so that the unsigned 32-bit sizes of a PNG header arrive without
// wrapping to negative numbers.
bool validDimensions(long long width, long long height) {
    return width >= 1 && height >= 1 && width <= Image::kMaxDimension && height <= Image::kMaxDimension;
}

std::uint8_t channel(std::uint32_t argb, int shift) { return static_cast<std::uint8_t>((argb >> shift) & 0xFF); }

// Each argument must lie in 0 to 255, or its high bits spill into the neighbouring channel.
std::uint32_t pack(unsigned a, unsigned r, unsigned g, unsigned b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Adding 127 before the division rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 =
// 100. For a value up to 255 the result never exceeds alpha, as premultiplied pixels require.
unsigned premultiply(unsigned value, unsigned alpha) { return (value * alpha + 127) / 255; }

// Undoes premultiply as far as eight bits allow: 100 at alpha 128 gives 25564 / 128 = 199, where
// the original may have been 200. With alpha 0 the colour is already lost, so it becomes 0. The
// cap covers pixels whose channel is larger than their alpha, which would otherwise exceed a byte.
unsigned unpremultiply(unsigned value, unsigned alpha) {
    if (alpha == 0) return 0;
    return std::min(255u, (value * 255 + alpha / 2) / alpha);
}

// True for the orientations that swap width and height when shown. size() and upright() both
// depend on this list, so they agree on the shape.
bool isTransposed(ImageOrientation orientation) {
    return orientation == ImageOrientation::left || orientation == ImageOrientation::right ||
           orientation == ImageOrientation::leftMirrored || orientation == ImageOrientation::rightMirrored;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A cairo surface over the pixels of `image`, for reading only.
Surface sourceSurface(const Image& image) {
    // Cairo takes a non-const pointer even for a source, hence the cast. The surface borrows the
    // pixels, so the image must outlive it.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.argb().data()));
    return Surface(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.pixelWidth(),
                                                       image.pixelHeight(), image.pixelWidth() * 4));
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

}  // namespace

// Alpha is rounded to a byte first and the channels are scaled by that byte, so colour and alpha
// stay consistent. Red at alpha 0.5 gives alpha 128 and red 128, or 0x80800000.
std::uint32_t premultipliedARGB(const Color& color) {
    auto byte = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    unsigned a = byte(color.alpha);
    return pack(a, premultiply(byte(color.red), a), premultiply(byte(color.green), a), premultiply(byte(color.blue), a));
}

Color colorFromPremultipliedARGB(std::uint32_t argb) {
    unsigned a = channel(argb, 24);
    return {unpremultiply(channel(argb, 16), a) / 255.0, unpremultiply(channel(argb, 8), a) / 255.0,
            unpremultiply(channel(argb, 0), a) / 255.0, a / 255.0};
}

int pixelExtent(double points, double scale) {
    double pixels = points * scale;
    if (!std::isfinite(pixels) || pixels <= 0) return 0;
    double rounded = std::round(pixels);
    // A product within a millionth of a whole number is taken as that number, so floating-point
    // noise such as 3.0000000001 does not add a pixel. Real fractions round up: 10.25 points at
    // scale 2 are 20.5 pixels, hence 21.
    double result = std::abs(pixels - rounded) < 1e-6 ? rounded : std::ceil(pixels);
    // One past the limit is enough for validDimensions to refuse the size, and it avoids
    // converting a double too large for int.
    return result > Image::kMaxDimension ? Image::kMaxDimension + 1 : static_cast<int>(result);
}

Image::Image(int width, int height, std::shared_ptr<const Pixels> pixels, double scale, ImageOrientation orientation)
    : width_(width), height_(height), pixels_(std::move(pixels)), scale_(scale), orientation_(orientation) {}

std::optional<Image> Image::fromPixels(int width, int height, Pixels argb, double scale, ImageOrientation orientation) {
    // The dimensions are tested first, so the product is computed only from positive, bounded
    // values. Writing the scale test as !(scale > 0) also rejects NaN.
    if (!validDimensions(width, height) || argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) ||
        !(scale > 0) || !std::isfinite(scale)) {
        return std::nullopt;
    }
    return Image(width, height, std::make_shared<const Pixels>(std::move(argb)), scale, orientation);
}

std::optional<Image> Image::withColor(const Color& color, Size size, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    int width = pixelExtent(size.width, scale);
    int height = pixelExtent(size.height, scale);
    // Checked before the buffer is built, so an oversized request allocates nothing.
    if (!validDimensions(width, height)) return std::nullopt;
    return fromPixels(width, height, Pixels(static_cast<size_t>(width) * height, premultipliedARGB(color)), scale);
}

// Picks the decoder from the leading bytes, not from a file name. Each length test comes before
// the bytes are read, so short or empty input yields nothing.
std::optional<Image> Image::fromData(std::span<const std::uint8_t> bytes, double scale) {
    static constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
        return fromPNG(bytes, scale);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return fromJPEG(bytes, scale);
    }
    return std::nullopt;
}

std::optional<Image> Image::fromPNG(std::span<const std::uint8_t> bytes, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    png_image png;
    // libpng's simplified API expects a zeroed structure with the version set before reading
    // begins.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        png_image_free(&png);
        return std::nullopt;
    }
    // The header is known here but no pixel has been decoded, so an image with excessive
    // dimensions is refused before its buffer is allocated.
    if (!validDimensions(png.width, png.height)) {
        png_image_free(&png);
        return std::nullopt;
    }
    // Asks libpng to convert whatever the file holds to eight-bit RGBA. It must be set before
    // PNG_IMAGE_SIZE, which works out the buffer size from the format.
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    int width = static_cast<int>(png.width);
    int height = static_cast<int>(png.height);
    png_image_free(&png);
    Pixels pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        unsigned a = p[3];
        // PNG stores straight alpha, while the buffer holds premultiplied words, so each colour
        // channel is scaled here.
        pixels[i] = pack(a, premultiply(p[0], a), premultiply(p[1], a), premultiply(p[2], a));
    }
    return fromPixels(width, height, std::move(pixels), scale);
}

std::optional<Image> Image::fromJPEG(std::span<const std::uint8_t> bytes, double scale) {
    if (!(scale > 0) || !std::isfinite(scale) || bytes.empty()) return std::nullopt;
    tjhandle handle = tjInitDecompress();
    if (handle == nullptr) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto* data = const_cast<unsigned char*>(bytes.data());
    auto size = static_cast<unsigned long>(bytes.size());
    std::optional<Image> result;
    if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) == 0 &&
        validDimensions(width, height)) {
        Pixels pixels(static_cast<size_t>(width) * height);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // A 0xAARRGGBB word lies in memory as B, G, R, A on a little-endian machine, so the
        // decoder can write straight into the words.
        constexpr int kFormat = TJPF_BGRA;
#else
        constexpr int kFormat = TJPF_ARGB;
#endif
        if (tjDecompress2(handle, data, size, reinterpret_cast<unsigned char*>(pixels.data()), width, width * 4,
                          height, kFormat, 0) == 0) {
            // JPEG has no alpha channel, so every pixel is made opaque.
            for (auto& pixel : pixels) pixel |= 0xFF000000u;
            result = fromPixels(width, height, std::move(pixels), scale);
        }
    }
    // Decoding failures fall through to here with an empty result, so the handle is released on
    // each path after its creation.
    tjDestroy(handle);
    return result;
}

std::optional<Image> Image::named(std::string_view name, const Bundle& bundle, double screenScale) {
    std::string base(name);
    std::string type = "png";
    // Text after the last dot is the type: "icon.jpg" looks for "icon" of type "jpg", and "icon"
    // alone means PNG. A dot in first place is part of the name, and a trailing dot leaves an
    // empty type, which is refused below.
    if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) {
        type = base.substr(dot + 1);
        base.resize(dot);
    }
    if (base.empty() || type.empty()) return std::nullopt;
    // Scales to try: the screen's, then the larger ones, then the smaller ones.
    int wanted = std::clamp(static_cast<int>(std::lround(screenScale)), 1, 3);
    // A screen scale of 2 tries 2, 3, 1, and a scale of 3 tries 3, 2, 1. Larger files come first
    // because shrinking loses less than enlarging.
    std::vector<int> order{wanted};
    for (int s = wanted + 1; s <= 3; ++s) order.push_back(s);
    for (int s = wanted - 1; s >= 1; --s) order.push_back(s);
    for (int s : order) {
        std::string file = s == 1 ? base : base + "@" + std::to_string(s) + "x";
        std::optional<std::filesystem::path> path = bundle.pathForResource(file, type);
        if (!path) continue;
        std::optional<std::string> bytes = readFile(*path);
        if (!bytes) continue;
        // The image takes the scale of the file found, not of the screen, so a 40-pixel "@2x" file
        // is 20 points wide on any screen. The first file that can be read settles the result,
        // even if it does not decode.
        return fromData(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), s);
    }
    return std::nullopt;
}

// The size in points as shown: 200 by 100 pixels at scale 2 are 100 by 50, or 50 by 100 when the
// orientation is a quarter turn.
Size Image::size() const {
    Size stored{width_ / scale_, height_ / scale_};
    return isTransposed(orientation_) ? Size{stored.height, stored.width} : stored;
}

// Coordinates address the stored rows, before orientation. Outside them the result is 0, which is
// transparent, so callers may probe past the edges.
std::uint32_t Image::argbAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return (*pixels_)[static_cast<size_t>(y) * width_ + x];
}

Color Image::pixel(int x, int y) const { return colorFromPremultipliedARGB(argbAt(x, y)); }

Image Image::withScale(double scale) const {
    // An invalid scale leaves the current one in place, so the scale stays finite and positive for
    // the division in size().
    return Image(width_, height_, pixels_, scale > 0 && std::isfinite(scale) ? scale : scale_, orientation_);
}

Image Image::withOrientation(ImageOrientation orientation) const {
    return Image(width_, height_, pixels_, scale_, orientation);
}

Image Image::upright() const {
    if (orientation_ == ImageOrientation::up) return *this;
    const int w = width_;
    const int h = height_;
    const bool transposed = isTransposed(orientation_);
    const int outW = transposed ? h : w;
    const int outH = transposed ? w : h;
    Pixels out(static_cast<size_t>(outW) * outH);
    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
            // For each output pixel this finds the stored pixel it comes from, so the output has
            // no gaps. With right, w = 3 and h = 2, the output is 2 by 3 and its top-left pixel
            // comes from (0, 1), the stored bottom-left: a clockwise turn.
            int sx = x, sy = y;
            switch (orientation_) {
            case ImageOrientation::up: break;
            case ImageOrientation::down: sx = w - 1 - x; sy = h - 1 - y; break;
            case ImageOrientation::left: sx = w - 1 - y; sy = x; break;
            case ImageOrientation::right: sx = y; sy = h - 1 - x; break;
            case ImageOrientation::upMirrored: sx = w - 1 - x; break;
            case ImageOrientation::downMirrored: sy = h - 1 - y; break;
            case ImageOrientation::leftMirrored: sx = y; sy = x; break;
            case ImageOrientation::rightMirrored: sx = w - 1 - y; sy = h - 1 - x; break;
            }
            out[static_cast<size_t>(y) * outW + x] = (*pixels_)[static_cast<size_t>(sy) * w + sx];
        }
    }
    return Image(outW, outH, std::make_shared<const Pixels>(std::move(out)), scale_, ImageOrientation::up);
}

Image Image::rotatedQuarterTurns(int turns) const {
    // The second remainder brings negative counts into range, since % keeps the sign in C++: -1
    // becomes 3, one turn anticlockwise.
    int quarter = ((turns % 4) + 4) % 4;
    if (quarter == 0) return *this;
    // Turning clockwise shows the pixels as the orientation "right" does; half a turn as "down".
    static constexpr ImageOrientation kTurn[] = {ImageOrientation::up, ImageOrientation::right, ImageOrientation::down,
                                                 ImageOrientation::left};
    // The image's own orientation is replaced for the moment, so upright() turns the stored pixels
    // by the requested amount alone. The original tag is then put back.
    Image turned = withOrientation(kTurn[quarter]).upright();
    return turned.withOrientation(orientation_);
}

std::optional<Image> Image::cropped(const Rect& pixelRect) const {
    if (!std::isfinite(pixelRect.minX()) || !std::isfinite(pixelRect.minY()) || !std::isfinite(pixelRect.maxX()) ||
        !std::isfinite(pixelRect.maxY())) {
        return std::nullopt;
    }
    // Edges round outwards, so partly covered pixels are kept: x from 1.2 to 3.5 becomes columns 1
    // to 4, three in all. Clamping to the image while still in doubles keeps the later int
    // conversions in range.
    double x0 = std::max(std::floor(pixelRect.minX()), 0.0);
    double y0 = std::max(std::floor(pixelRect.minY()), 0.0);
    double x1 = std::min(std::ceil(pixelRect.maxX()), double(width_));
    double y1 = std::min(std::ceil(pixelRect.maxY()), double(height_));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    int left = static_cast<int>(x0), top = static_cast<int>(y0);
    int w = static_cast<int>(x1) - left, h = static_cast<int>(y1) - top;
    Pixels out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = pixels_->data() + static_cast<size_t>(top + y) * width_ + left;
        std::copy(row, row + w, out.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    return Image(w, h, std::make_shared<const Pixels>(std::move(out)), scale_, ImageOrientation::up);
}

std::optional<Image> Image::scaledTo(int width, int height, InterpolationQuality quality) const {
    if (!validDimensions(width, height)) return std::nullopt;
    // Applied first, so the requested width and height refer to the image as it is shown.
    Image source = upright();
    Pixels out(static_cast<size_t>(width) * height, 0);
    // Cairo draws directly into out, which must therefore neither move nor resize while this
    // surface exists.
    Surface target(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out.data()),
                                                       CAIRO_FORMAT_ARGB32, width, height, width * 4));
    Surface from = sourceSurface(source);
    cairo_t* cr = cairo_create(target.get());
    cairo_scale(cr, double(width) / source.width_, double(height) / source.height_);
    cairo_set_source_surface(cr, from.get(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Edge pixels are repeated outwards. Without this, filtering at the border would mix in
    // transparent pixels and leave faded edges.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    static constexpr cairo_filter_t kFilters[] = {CAIRO_FILTER_NEAREST, CAIRO_FILTER_FAST, CAIRO_FILTER_GOOD,
                                                  CAIRO_FILTER_BEST};
    // The numeric value of quality is the index, so the enumerators must keep the order of this
    // table and not outgrow it.
    cairo_pattern_set_filter(pattern, kFilters[static_cast<int>(quality)]);
    // Replaces the target pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    // The status has to be read before the context is destroyed. The surface is then flushed and
    // released before out is moved into the result.
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(target.get());
    target.reset();
    if (!ok) return std::nullopt;
    return Image(width, height, std::make_shared<const Pixels>(std::move(out)), scale_, ImageOrientation::up);
}

// Writes straight alpha, as PNG requires, by undoing the premultiplication for each pixel.
// Translucent colours can therefore differ slightly from the ones first stored.
std::optional<std::vector<std::uint8_t>> Image::pngData() const {
    std::vector<std::uint8_t> rgba(static_cast<size_t>(width_) * height_ * 4);
    for (size_t i = 0; i < pixels_->size(); ++i) {
        std::uint32_t p = (*pixels_)[i];
        unsigned a = channel(p, 24);
        rgba[i * 4 + 0] = static_cast<std::uint8_t>(unpremultiply(channel(p, 16), a));
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(unpremultiply(channel(p, 8), a));
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(unpremultiply(channel(p, 0), a));
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width_);
    png.height = static_cast<png_uint_32>(height_);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no output buffer, libpng only reports how many bytes are needed. The second call writes
    // them and sets size to the count used, to which the vector is trimmed.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    png_image_free(&png);
    out.resize(size);
    return out;
}

std::optional<std::vector<std::uint8_t>> Image::jpegData(double quality) const {
    Image source = upright();
    double q = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
    // TurboJPEG accepts 1 to 100, so a quality of 0 becomes 1, and 0.85 becomes 85. A non-finite
    // quality was already taken as 1.0.
    int jpegQuality = std::clamp(static_cast<int>(std::lround(q * 100)), 1, 100);
    tjhandle handle = tjInitCompress();
    if (handle == nullptr) return std::nullopt;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The same byte order as in decoding, but with the fourth byte ignored, since JPEG cannot
    // store alpha.
    constexpr int kFormat = TJPF_BGRX;
#else
    constexpr int kFormat = TJPF_XRGB;
#endif
    // Premultiplied colour channels are the colour over black already.
    unsigned char* buffer = nullptr;
    // A null buffer and a size of 0 make TurboJPEG allocate the output itself. That memory must go
    // back through tjFree, so the bytes are copied into the vector first.
    unsigned long size = 0;
    int status = tjCompress2(handle, reinterpret_cast<const unsigned char*>(source.argb().data()), source.width_,
                             source.width_ * 4, source.height_, kFormat, &buffer, &size, TJSAMP_420, jpegQuality,
                             TJFLAG_ACCURATEDCT);
    std::optional<std::vector<std::uint8_t>> out;
    if (status == 0 && buffer != nullptr) out.emplace(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(handle);
    return out;
}

}  // namespace platform
