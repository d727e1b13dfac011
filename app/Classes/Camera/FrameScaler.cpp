#include "Classes/Camera/FrameScaler.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvalix {

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// For each output position, `count` source indices and their fixed-point weights (summing to
// one). Every position has the same count (the shorter ones padded with weight 0), and the
// indices are clamped to the source already (the padded edges): the inner loops then run a
// fixed number of taps without a test in them.
struct Taps {
    int count = 0;
    std::vector<int> index;             // count per position, one position after another
    std::vector<std::int32_t> weights;  // likewise
};

Taps makeTaps(int source, int target) {
    const double scale = static_cast<double>(source) / target;
    const double radius = std::max(1.0, scale);
    struct Span {
        int first;
        std::vector<std::int32_t> weights;
    };
    std::vector<Span> spans(static_cast<std::size_t>(target));
    std::vector<double> raw;
    int count = 1;
    for (int i = 0; i < target; ++i) {
        const double center = (i + 0.5) * scale - 0.5;
        const int first = static_cast<int>(std::floor(center - radius)) + 1;
        const int last = static_cast<int>(std::ceil(center + radius)) - 1;
        raw.clear();
        double sum = 0;
        for (int s = first; s <= last; ++s) {
            const double w = std::max(0.0, 1.0 - std::abs(s - center) / radius);
            raw.push_back(w);
            sum += w;
        }
        Span& span = spans[static_cast<std::size_t>(i)];
        span.first = first;
        // Fixed-point weights whose sum is exactly one: the rounding rest goes to the largest.
        std::int32_t total = 0;
        std::size_t largest = 0;
        for (double w : raw) {
            const auto fixed = static_cast<std::int32_t>(std::lround(w / sum * kWeightOne));
            if (span.weights.empty() || fixed > span.weights[largest]) largest = span.weights.size();
            span.weights.push_back(fixed);
            total += fixed;
        }
        if (!span.weights.empty()) span.weights[largest] += kWeightOne - total;
        count = std::max(count, static_cast<int>(span.weights.size()));
    }
    Taps taps;
    taps.count = count + count % 2;  // whole pairs, for the vector path across a row
    taps.index.resize(static_cast<std::size_t>(target) * taps.count);
    taps.weights.resize(static_cast<std::size_t>(target) * taps.count, 0);
    for (int i = 0; i < target; ++i) {
        const Span& span = spans[static_cast<std::size_t>(i)];
        const std::size_t at = static_cast<std::size_t>(i) * taps.count;
        for (int k = 0; k < taps.count; ++k) {
            taps.index[at + k] = std::clamp(span.first + k, 0, source - 1);
            if (k < static_cast<int>(span.weights.size())) taps.weights[at + k] = span.weights[static_cast<std::size_t>(k)];
        }
    }
    return taps;
}

inline std::uint32_t channel(std::int32_t sum) {
    const std::int32_t value = (sum + (kWeightOne / 2)) >> kWeightBits;
    return static_cast<std::uint32_t>(std::clamp(value, 0, 255));
}

// The two passes' inner loops: a vector path where the processor has SSE2 (every x86-64), the
// plain loops elsewhere; both compute the same integers. Done plainly, the two passes took most
// of a frame's preparation time.
//
// downRow: one output row scaled down from the `count` source rows `index` into `row` (bytes).
// acrossPixel: one pixel of `row` scaled across, from its `count` pixels `index`, its bytes in
// memory order as the row has them, no colour above the alpha (premultiplied). Both round and
// clamp to bytes as `channel` does.
#if defined(__SSE2__)
// Eight channel values at a time, two source rows at a time: their bytes interleaved and widened
// to 16 bits, one multiply-add against the weight pair; the sums stay in registers.
inline void downRow(const std::uint32_t* in, int sourceWidth, const int* index, const std::int32_t* weights, int count,
                    std::uint8_t* row) {
    const std::size_t values = static_cast<std::size_t>(sourceWidth) * 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(kWeightOne / 2);
    std::size_t i = 0;
    for (; i + 8 <= values; i += 8) {
        __m128i low = zero, high = zero;
        for (int k = 0; k < count; k += 2) {
            const auto* first = reinterpret_cast<const std::uint8_t*>(in + static_cast<std::size_t>(index[k]) * sourceWidth);
            const auto* second =
                reinterpret_cast<const std::uint8_t*>(in + static_cast<std::size_t>(index[k + 1]) * sourceWidth);
            const __m128i both = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + i)),
                                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + i)));
            const __m128i weight = _mm_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(weights[k]) |
                                                                            (static_cast<std::uint32_t>(weights[k + 1]) << 16)));
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi8(both, zero), weight));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi8(both, zero), weight));
        }
        low = _mm_srai_epi32(_mm_add_epi32(low, half), kWeightBits);
        high = _mm_srai_epi32(_mm_add_epi32(high, half), kWeightBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(_mm_packs_epi32(low, high), zero));
    }
    for (; i < values; ++i) {  // the last pixel of a row of an odd number of them
        std::int32_t sum = 0;
        for (int k = 0; k < count; ++k)
            sum += weights[k] * reinterpret_cast<const std::uint8_t*>(in + static_cast<std::size_t>(index[k]) * sourceWidth)[i];
        row[i] = static_cast<std::uint8_t>(channel(sum));
    }
}

// Two taps at once: their bytes interleaved (b1 b2 g1 g2 ...) and widened to 16 bits, then one
// multiply-add against the weight pair gives the four 32-bit sums.
inline std::uint32_t acrossPixel(const std::uint8_t* row, const int* index, const std::int32_t* weights, int count) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (int k = 0; k < count; k += 2) {
        std::int32_t first, second;
        std::memcpy(&first, row + static_cast<std::size_t>(index[k]) * 4, 4);
        std::memcpy(&second, row + static_cast<std::size_t>(index[k + 1]) * 4, 4);
        const __m128i pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second)), zero);
        const __m128i weight = _mm_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(weights[k]) |
                                                                        (static_cast<std::uint32_t>(weights[k + 1]) << 16)));
        sums = _mm_add_epi32(sums, _mm_madd_epi16(pair, weight));
    }
    sums = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(kWeightOne / 2)), kWeightBits);
    // To 16 bits (b g r a, x86 being little-endian), each colour at most the alpha, then to bytes
    // clamped to 0..255.
    __m128i words = _mm_packs_epi32(sums, sums);
    words = _mm_min_epi16(words, _mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 3, 3, 3)));
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, zero));
    std::uint32_t value;
    std::memcpy(&value, &packed, sizeof value);
    return value;
}
#else
inline void downRow(const std::uint32_t* in, int sourceWidth, const int* index, const std::int32_t* weights, int count,
                    std::uint8_t* row) {
    const std::size_t values = static_cast<std::size_t>(sourceWidth) * 4;
    for (std::size_t i = 0; i < values; ++i) {
        std::int32_t sum = 0;
        for (int k = 0; k < count; ++k)
            sum += weights[k] * reinterpret_cast<const std::uint8_t*>(in + static_cast<std::size_t>(index[k]) * sourceWidth)[i];
        row[i] = static_cast<std::uint8_t>(channel(sum));
    }
}

inline std::uint32_t acrossPixel(const std::uint8_t* row, const int* index, const std::int32_t* weights, int count) {
    std::int32_t sums[4] = {0, 0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* p = row + static_cast<std::size_t>(index[k]) * 4;
        for (int c = 0; c < 4; ++c) sums[c] += weights[k] * p[c];
    }
    std::uint8_t bytes[4];
    for (int c = 0; c < 4; ++c) bytes[c] = static_cast<std::uint8_t>(channel(sums[c]));
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    const std::uint32_t alpha = value >> 24;
    const std::uint32_t red = std::min(alpha, (value >> 16) & 0xFF), green = std::min(alpha, (value >> 8) & 0xFF),
                        blue = std::min(alpha, value & 0xFF);
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}
#endif

// Down each column into one row, then across that row, one output row at a time: one row of the
// source's width is all the memory besides the result (a large scratch image cost more in fresh
// pages than the arithmetic did). `finish(pixels, count)` is then given each finished output row
// (premultiplied), while it is still in the cache, so that a per-pixel filter runs there instead
// of in one more pass over the whole image.
template <typename Finish>
ImageRef resample(const ImageRef& image, platform::Size size, double resultScale, Finish finish) {
    if (!image) return nullptr;
    const platform::Image source = image->upright();
    const int sourceWidth = source.pixelWidth(), sourceHeight = source.pixelHeight();
    const int width = platform::pixelExtent(size.width, source.scale());
    const int height = platform::pixelExtent(size.height, source.scale());
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0 || width > platform::Image::kMaxDimension ||
        height > platform::Image::kMaxDimension) {
        return nullptr;
    }
    const Taps across = makeTaps(sourceWidth, width);
    const Taps down = makeTaps(sourceHeight, height);
    const std::uint32_t* in = source.argb().data();

    // Channel values in memory order (four a pixel), whatever the byte order: the passes treat a
    // row as bytes, and a pixel is put together with memcpy.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(sourceWidth) * 4);
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        downRow(in, sourceWidth, down.index.data() + static_cast<std::size_t>(y) * down.count,
                down.weights.data() + static_cast<std::size_t>(y) * down.count, down.count, row.data());

        // Across.
        const int* at = across.index.data();
        const std::int32_t* wx = across.weights.data();
        for (int x = 0; x < width; ++x, at += across.count, wx += across.count)
            pixels.push_back(acrossPixel(row.data(), at, wx, across.count));
        finish(pixels.data() + static_cast<std::size_t>(y) * width, width);
    }
    auto result = platform::Image::fromPixels(width, height, std::move(pixels), resultScale);
    if (!result) return nullptr;
    return std::make_shared<const platform::Image>(std::move(*result));
}

}  // namespace

ImageRef scaledFrame(const ImageRef& image, platform::Size size) {
    if (!image) return nullptr;
    return resample(image, size, image->scale(), [](std::uint32_t*, int) {});
}

ImageRef scaledFrame(const ImageRef& image, platform::Size size, const TonalFilter& filter) {
    return resample(image, size, 1, [&filter](std::uint32_t* pixels, int count) {
        for (int i = 0; i < count; ++i) pixels[i] = filter.filtered(pixels[i]);
    });
}

}  // namespace norvalix
