#include "Classes/Camera/FrameScaler.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace norvalix {

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// For each output position, the first source index it reads and its weights (summing to one).
struct Taps {
    std::vector<int> start;
    std::vector<int> count;
    std::vector<std::int32_t> weights;  // count[i] weights for position i, one after another
    std::vector<std::size_t> offset;
};

Taps makeTaps(int source, int target) {
    Taps taps;
    taps.start.resize(static_cast<std::size_t>(target));
    taps.count.resize(static_cast<std::size_t>(target));
    taps.offset.resize(static_cast<std::size_t>(target));
    const double scale = static_cast<double>(source) / target;
    const double radius = std::max(1.0, scale);
    std::vector<double> raw;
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
        taps.start[static_cast<std::size_t>(i)] = first;
        taps.count[static_cast<std::size_t>(i)] = static_cast<int>(raw.size());
        taps.offset[static_cast<std::size_t>(i)] = taps.weights.size();
        // Fixed-point weights whose sum is exactly one: the rounding rest goes to the largest.
        std::int32_t total = 0;
        std::size_t largest = taps.weights.size();
        for (double w : raw) {
            const auto fixed = static_cast<std::int32_t>(std::lround(w / sum * kWeightOne));
            if (largest == taps.weights.size() || fixed > taps.weights[largest]) largest = taps.weights.size();
            taps.weights.push_back(fixed);
            total += fixed;
        }
        if (!raw.empty()) taps.weights[largest] += kWeightOne - total;
    }
    return taps;
}

inline std::uint32_t channel(std::int32_t sum) {
    const std::int32_t value = (sum + (kWeightOne / 2)) >> kWeightBits;
    return static_cast<std::uint32_t>(std::clamp(value, 0, 255));
}

}  // namespace

ImageRef scaledFrame(const ImageRef& image, platform::Size size) {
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
    const std::vector<std::uint32_t>& in = source.argb();

    // Across each source row, then down each column of the narrowed rows.
    std::vector<std::uint32_t> narrowed(static_cast<std::size_t>(width) * sourceHeight);
    for (int y = 0; y < sourceHeight; ++y) {
        const std::uint32_t* row = in.data() + static_cast<std::size_t>(y) * sourceWidth;
        std::uint32_t* out = narrowed.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(x);
            const std::int32_t* w = across.weights.data() + across.offset[i];
            std::int32_t a = 0, r = 0, g = 0, b = 0;
            for (int k = 0; k < across.count[i]; ++k) {
                const int s = std::clamp(across.start[i] + k, 0, sourceWidth - 1);
                const std::uint32_t p = row[s];
                a += w[k] * static_cast<std::int32_t>(p >> 24);
                r += w[k] * static_cast<std::int32_t>((p >> 16) & 0xFF);
                g += w[k] * static_cast<std::int32_t>((p >> 8) & 0xFF);
                b += w[k] * static_cast<std::int32_t>(p & 0xFF);
            }
            out[x] = (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
        }
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    std::vector<std::int32_t> sums(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const auto j = static_cast<std::size_t>(y);
        const std::int32_t* w = down.weights.data() + down.offset[j];
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = 0; k < down.count[j]; ++k) {
            const int s = std::clamp(down.start[j] + k, 0, sourceHeight - 1);
            const std::uint32_t* row = narrowed.data() + static_cast<std::size_t>(s) * width;
            const std::int32_t weight = w[k];
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = row[x];
                std::int32_t* sum = sums.data() + static_cast<std::size_t>(x) * 4;
                sum[0] += weight * static_cast<std::int32_t>(p >> 24);
                sum[1] += weight * static_cast<std::int32_t>((p >> 16) & 0xFF);
                sum[2] += weight * static_cast<std::int32_t>((p >> 8) & 0xFF);
                sum[3] += weight * static_cast<std::int32_t>(p & 0xFF);
            }
        }
        std::uint32_t* out = pixels.data() + j * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const std::int32_t* sum = sums.data() + static_cast<std::size_t>(x) * 4;
            // Premultiplied: no colour channel may exceed the alpha.
            const std::uint32_t alpha = channel(sum[0]);
            out[x] = (alpha << 24) | (std::min(alpha, channel(sum[1])) << 16) | (std::min(alpha, channel(sum[2])) << 8) |
                     std::min(alpha, channel(sum[3]));
        }
    }
    auto result = platform::Image::fromPixels(width, height, std::move(pixels), source.scale());
    if (!result) return nullptr;
    return std::make_shared<const platform::Image>(std::move(*result));
}

}  // namespace norvalix
