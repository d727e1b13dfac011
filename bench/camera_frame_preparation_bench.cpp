// A camera frame prepared for recognition as the camera screen prepares it, against two floors:
// prepareFrame (FramePreparation.hpp, the function the screen calls for every frame) turns the
// 1920 x 1080 sensor frame upright for a portrait screen, cuts the default crop rectangle out of
// it (the screen's crop overlay laid out in a phone-sized container: 808 x 404 pixels) and scales
// that to 800 wide (800 x 400) with the tonal filter applied in the scaler's last pass; then the
// JPEG at the screen's quality 0.6, with the encoder the screen uses.
// - The plain steps: the same turn, cut, scale, filter and encode in plain code: a quarter turn
//   in tiles, a copy of the rows, the same tent filter with the same fixed-point weights in plain
//   loops (the compiler vectorises the pass down the columns) with the filter's curve applied to
//   each row as it is finished, and libjpeg-turbo with the same settings. The crop rectangle is
//   read from the overlay once, before timing. Before anything is timed the program checks that
//   this floor gives the same pixels and JPEG bytes as the project, and stops if it does not.
// - The whole frame: libjpeg-turbo's encode of the uncropped frame at the same quality with the
//   same settings as that encoder (4:2:0, accurate DCT) and nothing else.
//
// PrepareOverPlainSteps and PrepareOverWholeFrameJPEG run the project and one floor in each
// iteration, timed apart on the thread's CPU clock and in alternating order, so that both halves
// share the machine's load: their counter "ratio" is the figure, one per repetition, with their
// median, min and max printed at the end. The separate runs give the absolute times, and the
// steps one at a time, each against its plain counterpart, the split. Run by hand from a release
// build:
//
//   camera_frame_preparation_bench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "RatioReporter.hpp"

#include "Camera Overlay/CropControlOverlay.hpp"
#include "Classes/Camera/CameraOCRViewController.hpp"
#include "Classes/Camera/FramePreparation.hpp"
#include "Classes/Camera/FrameScaler.hpp"
#include "Classes/Camera/TonalFilter.hpp"

#include "platform/graphics/Image.hpp"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <vector>

using namespace norvalix;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr const char* kPairedRuns[] = {"PrepareOverPlainSteps", "PrepareOverWholeFrameJPEG"};

// A frame with detail everywhere (JPEG's cost grows with it): a pattern of fine stripes and ramps.
const ImageRef& frame() {
    static const ImageRef image = [] {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels[static_cast<std::size_t>(y) * kWidth + x] =
                    0xFF000000u | (static_cast<std::uint32_t>((x * 7) & 0xFF) << 16) |
                    (static_cast<std::uint32_t>((y * 3) & 0xFF) << 8) | static_cast<std::uint32_t>(((x ^ y) * 5) & 0xFF);
        return std::make_shared<const platform::Image>(*platform::Image::fromPixels(kWidth, kHeight, std::move(pixels)));
    }();
    return image;
}

// The camera screen's crop overlay in its container, as a phone lays it out.
struct CropSetting {
    std::shared_ptr<platform::View> container = std::make_shared<platform::View>(platform::Rect{0, 0, 375, 497});
    std::shared_ptr<CropControlOverlay> overlay = std::make_shared<CropControlOverlay>();
    CropSetting() {
        overlay->setFrame(container->bounds());
        container->addSubview(overlay);
        container->layoutIfNeeded();
        overlay->layoutIfNeeded();
    }
};

// The 800-wide size of a wider cut, as prepareFrame asks for it (for the steps one at a time).
platform::Size uploadSize(const ImageRef& cut) {
    const platform::Size size = cut->size();
    const double wide = CameraOCRViewController::maximumUploadWidth;
    return {wide, size.height * wide / size.width};
}

// One frame prepared as processFrame prepares it (portrait), then encoded as uploadImage encodes
// it (its console lines and the upload left out); the JPEG's size.
struct Preparation {
    CropSetting crop;
    TonalFilter filter;
    std::size_t run() const {
        const PreparedFrame prepared = prepareFrame(frame(), 1, {crop.overlay.get(), crop.container.get()}, filter,
                                                    {CameraOCRViewController::maximumUploadWidth});
        if (!prepared.image) return 0;
        auto jpeg = prepared.image->jpegData(CameraOCRViewController::jpegQuality);
        benchmark::DoNotOptimize(jpeg);
        return jpeg ? jpeg->size() : 0;
    }
};

// The floor: the uncropped frame as it came, straight into libjpeg-turbo with the settings of the
// platform's encoder that the screen uses (its pixel layout, 4:2:0, quality 60, accurate DCT).
struct WholeFrameEncode {
    tjhandle handle = tjInitCompress();
    WholeFrameEncode() = default;
    WholeFrameEncode(const WholeFrameEncode&) = delete;
    WholeFrameEncode& operator=(const WholeFrameEncode&) = delete;
    ~WholeFrameEncode() { tjDestroy(handle); }
    std::size_t run() const {
        const auto* pixels = reinterpret_cast<const unsigned char*>(frame()->argb().data());
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, pixels, kWidth, kWidth * 4, kHeight, TJPF_BGRX, &jpeg, &size, TJSAMP_420, 60,
                    TJFLAG_ACCURATEDCT);
        benchmark::DoNotOptimize(jpeg);
        tjFree(jpeg);
        return size;
    }
};

// --- The plain steps: the same preparation in plain loops and libjpeg-turbo.

// An image as the plain steps hold it: premultiplied ARGB32 pixels, row after row.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

// The tent filter's taps for one axis (the scaler's definition: a linear filter as wide as the
// reduction, at least one pixel, edges padded, 14-bit weights summing exactly to one, the
// rounding rest on the first largest weight). Every position gets `count` taps, the short ones
// padded with weight 0.
struct AxisTaps {
    int count = 0;
    std::vector<int> index;             // source positions, clamped to the source; count a position
    std::vector<std::int16_t> weights;  // likewise
};

constexpr int kWeightBits = 14;

AxisTaps axisTaps(int source, int target) {
    const double scale = static_cast<double>(source) / target;
    const double radius = std::max(1.0, scale);
    std::vector<int> firsts;
    std::vector<std::vector<std::int16_t>> spans;
    std::vector<double> raw;
    AxisTaps taps;
    for (int i = 0; i < target; ++i) {
        const double center = (i + 0.5) * scale - 0.5;
        const int first = static_cast<int>(std::floor(center - radius)) + 1;
        const int last = static_cast<int>(std::ceil(center + radius)) - 1;
        raw.clear();
        double sum = 0;
        for (int s = first; s <= last; ++s) {
            raw.push_back(std::max(0.0, 1.0 - std::abs(s - center) / radius));
            sum += raw.back();
        }
        std::vector<std::int16_t> span;
        int total = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            const auto w = static_cast<std::int16_t>(std::lround(raw[k] / sum * (1 << kWeightBits)));
            if (k == 0 || w > span[largest]) largest = k;
            span.push_back(w);
            total += w;
        }
        if (!span.empty()) span[largest] = static_cast<std::int16_t>(span[largest] + (1 << kWeightBits) - total);
        taps.count = std::max(taps.count, static_cast<int>(span.size()));
        firsts.push_back(first);
        spans.push_back(std::move(span));
    }
    for (int i = 0; i < target; ++i) {
        const auto& span = spans[static_cast<std::size_t>(i)];
        for (int k = 0; k < taps.count; ++k) {
            taps.index.push_back(std::clamp(firsts[static_cast<std::size_t>(i)] + k, 0, source - 1));
            taps.weights.push_back(k < static_cast<int>(span.size()) ? span[static_cast<std::size_t>(k)] : 0);
        }
    }
    return taps;
}

inline std::uint32_t toByte(std::int32_t sum) {
    return static_cast<std::uint32_t>(std::clamp((sum + (1 << (kWeightBits - 1))) >> kWeightBits, 0, 255));
}

// The tonal filter's curve and its monochrome pixel, as the screen's filter defines them.
struct ToneCurve {
    std::array<std::uint8_t, 256> table{};
    ToneCurve() {
        for (int i = 0; i < 256; ++i) {
            const double t = i / 255.0;
            const double s = t * t * (3 - 2 * t);
            table[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(std::lround(std::clamp((t + 0.35 * (s - t)) * 255.0, 0.0, 255.0)));
        }
    }
    std::uint32_t grey(std::uint32_t premultiplied) const {
        const std::uint32_t a = premultiplied >> 24;
        if (a == 0) return 0;
        std::uint32_t r = (premultiplied >> 16) & 0xFF, g = (premultiplied >> 8) & 0xFF, b = premultiplied & 0xFF;
        if (a != 255) {
            r = std::min(255u, (r * 255 + a / 2) / a);
            g = std::min(255u, (g * 255 + a / 2) / a);
            b = std::min(255u, (b * 255 + a / 2) / a);
        }
        std::uint32_t y = table[(299u * r + 587u * g + 114u * b + 500u) / 1000u];
        if (a != 255) y = (y * a + 127) / 255;
        return (a << 24) | (y << 16) | (y << 8) | y;
    }
};

// Where the crop rectangle falls on the turned frame, in whole pixels: the overlay's rectangle
// mapped onto a portrait frame shown filling the container's width, centred down it, its edges
// rounded outwards. Read once, before timing.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

PixelRect cropPixels(const CropSetting& crop, int turnedWidth, int turnedHeight) {
    const platform::Rect r = crop.overlay->cropControl()->convertRectTo(crop.overlay->cropControl()->bounds(),
                                                                        crop.container.get());
    const platform::Size shown = crop.container->bounds().size;
    const double s = turnedWidth / shown.width;
    const double x = s * r.origin.x;
    const double y = (turnedHeight - turnedWidth * shown.height / shown.width) / 2 + s * r.origin.y;
    const int x0 = static_cast<int>(std::max(std::floor(x), 0.0));
    const int y0 = static_cast<int>(std::max(std::floor(y), 0.0));
    const int x1 = static_cast<int>(std::min(std::ceil(x + s * r.size.width), double(turnedWidth)));
    const int y1 = static_cast<int>(std::min(std::ceil(y + s * r.size.height), double(turnedHeight)));
    return {x0, y0, x1 - x0, y1 - y0};
}

struct PlainSteps {
    PixelRect cut;
    int maximumWidth = static_cast<int>(CameraOCRViewController::maximumUploadWidth);
    int quality = static_cast<int>(std::lround(CameraOCRViewController::jpegQuality * 100));
    ToneCurve curve;
    tjhandle handle = tjInitCompress();

    PlainSteps() {
        const CropSetting crop;
        cut = cropPixels(crop, kHeight, kWidth);
    }
    PlainSteps(const PlainSteps&) = delete;
    PlainSteps& operator=(const PlainSteps&) = delete;
    ~PlainSteps() { tjDestroy(handle); }

    // A quarter turn clockwise: target (x, y) takes source (y, height-1-x), in square tiles so
    // that the reads down the source's columns stay in the cache.
    static Pixels turn(const std::uint32_t* frame, int width, int height) {
        constexpr int tile = 64;
        Pixels out{height, width, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
        for (int y0 = 0; y0 < out.height; y0 += tile) {
            for (int x0 = 0; x0 < out.width; x0 += tile) {
                for (int y = y0; y < std::min(out.height, y0 + tile); ++y) {
                    std::uint32_t* row = out.argb.data() + static_cast<std::size_t>(y) * out.width;
                    for (int x = x0; x < std::min(out.width, x0 + tile); ++x)
                        row[x] = frame[static_cast<std::size_t>(height - 1 - x) * width + y];
                }
            }
        }
        return out;
    }

    static Pixels crop(const Pixels& turned, const PixelRect& r) {
        Pixels out{r.width, r.height, std::vector<std::uint32_t>(static_cast<std::size_t>(r.width) * r.height)};
        for (int y = 0; y < r.height; ++y)
            std::memcpy(out.argb.data() + static_cast<std::size_t>(y) * r.width,
                        turned.argb.data() + static_cast<std::size_t>(r.y + y) * turned.width + r.x,
                        static_cast<std::size_t>(r.width) * 4);
        return out;
    }

    // Down each column into one row (channel sums rounded to bytes), then across it, one output
    // row at a time, each row made grey by the curve as it is finished.
    Pixels scaleAndFilter(const Pixels& in) const {
        const int width = maximumWidth;
        // The cut's aspect kept, a fraction of a pixel rounded up.
        const double exact = in.height * static_cast<double>(maximumWidth) / in.width;
        const int height = static_cast<int>(std::abs(exact - std::round(exact)) < 1e-6 ? std::round(exact) : std::ceil(exact));
        const AxisTaps taps = axisTaps(in.width, width);
        const AxisTaps down = axisTaps(in.height, height);
        Pixels out{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
        const std::size_t values = static_cast<std::size_t>(in.width) * 4;
        std::vector<std::int32_t> sums(values);
        std::vector<std::uint8_t> row(values);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(in.argb.data());
        for (int y = 0; y < height; ++y) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int k = 0; k < down.count; ++k) {
                const std::size_t tap = static_cast<std::size_t>(y) * down.count + k;
                const std::uint8_t* source = bytes + static_cast<std::size_t>(down.index[tap]) * values;
                const std::int16_t w = down.weights[tap];
                for (std::size_t i = 0; i < values; ++i) sums[i] += w * static_cast<std::int16_t>(source[i]);
            }
            for (std::size_t i = 0; i < values; ++i) row[i] = static_cast<std::uint8_t>(toByte(sums[i]));
            across(row.data(), out.argb.data() + static_cast<std::size_t>(y) * width, width, taps);
        }
        return out;
    }

    // One row scaled across, then made grey while it is in the cache.
    void across(const std::uint8_t* row, std::uint32_t* target, int width, const AxisTaps& taps) const {
        const int* index = taps.index.data();
        const std::int16_t* weights = taps.weights.data();
        for (int x = 0; x < width; ++x, index += taps.count, weights += taps.count) {
            std::int32_t b = 0, g = 0, r = 0, a = 0;
            for (int k = 0; k < taps.count; ++k) {
                const std::uint8_t* p = row + static_cast<std::size_t>(index[k]) * 4;
                b += weights[k] * p[0];
                g += weights[k] * p[1];
                r += weights[k] * p[2];
                a += weights[k] * p[3];
            }
            const std::uint32_t alpha = toByte(a);
            target[x] = (alpha << 24) | (std::min(alpha, toByte(r)) << 16) | (std::min(alpha, toByte(g)) << 8) |
                        std::min(alpha, toByte(b));
        }
        for (int x = 0; x < width; ++x) target[x] = curve.grey(target[x]);
    }

    std::vector<unsigned char> encode(const Pixels& image) const {
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, reinterpret_cast<const unsigned char*>(image.argb.data()), image.width, image.width * 4,
                    image.height, TJPF_BGRX, &jpeg, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
        std::vector<unsigned char> bytes(jpeg, jpeg + size);
        tjFree(jpeg);
        return bytes;
    }

    std::vector<unsigned char> prepare() const {
        const Pixels turned = turn(frame()->argb().data(), kWidth, kHeight);
        const Pixels cutOut = crop(turned, cut);
        return encode(scaleAndFilter(cutOut));
    }
    std::size_t run() const {
        auto jpeg = prepare();
        benchmark::DoNotOptimize(jpeg.data());
        return jpeg.size();
    }
};

const PlainSteps& plainSteps() {
    static const PlainSteps s;
    return s;
}

// Whether the plain steps give the project's JPEG, byte for byte; says what differs if not.
bool plainStepsMatch() {
    const CropSetting crop;
    const TonalFilter filter;
    const PreparedFrame prepared = prepareFrame(frame(), 1, {crop.overlay.get(), crop.container.get()}, filter,
                                                {CameraOCRViewController::maximumUploadWidth});
    if (!prepared.image) {
        std::fprintf(stderr, "the project prepared no image\n");
        return false;
    }
    const auto project = prepared.image->jpegData(CameraOCRViewController::jpegQuality);
    const PlainSteps& plain = plainSteps();
    const Pixels turned = PlainSteps::turn(frame()->argb().data(), kWidth, kHeight);
    const Pixels cutOut = PlainSteps::crop(turned, plain.cut);
    const Pixels scaled = plain.scaleAndFilter(cutOut);
    const auto jpeg = plain.encode(scaled);
    const bool samePixels = scaled.width == prepared.image->pixelWidth() && scaled.height == prepared.image->pixelHeight() &&
                            scaled.argb == prepared.image->argb();
    const bool sameBytes = project && *project == std::vector<std::uint8_t>(jpeg.begin(), jpeg.end());
    std::printf("plain steps: cut %dx%d at (%d, %d), result %dx%d, %s pixels, %s JPEG (%zu bytes)\n", plain.cut.width,
                plain.cut.height, plain.cut.x, plain.cut.y, scaled.width, scaled.height, samePixels ? "the same" : "different",
                sameBytes ? "the same" : "a different", jpeg.size());
    return samePixels && sameBytes;
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The project and a floor in each iteration, timed apart, in alternating order.
template <typename Floor>
void prepareOver(benchmark::State& state, const Floor& floor) {
    const Preparation preparation;
    double prepared = 0, encoded = 0;
    bool floorFirst = false;
    for (auto _ : state) {
        if (floorFirst) {
            const double start = threadSeconds();
            floor.run();
            const double middle = threadSeconds();
            preparation.run();
            encoded += middle - start;
            prepared += threadSeconds() - middle;
        } else {
            const double start = threadSeconds();
            preparation.run();
            const double middle = threadSeconds();
            floor.run();
            prepared += middle - start;
            encoded += threadSeconds() - middle;
        }
        floorFirst = !floorFirst;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ratio"] = encoded > 0 ? prepared / encoded : 0;
    state.counters["prepareMs"] = prepared / iterations * 1e3;
    state.counters["floorMs"] = encoded / iterations * 1e3;
}

void PrepareOverPlainSteps(benchmark::State& state) { prepareOver(state, plainSteps()); }
BENCHMARK(PrepareOverPlainSteps)->Unit(benchmark::kMillisecond);

void PrepareOverWholeFrameJPEG(benchmark::State& state) {
    const WholeFrameEncode floor;
    prepareOver(state, floor);
}
BENCHMARK(PrepareOverWholeFrameJPEG)->Unit(benchmark::kMillisecond);

void CameraPrepareFrame(benchmark::State& state) {
    const Preparation preparation;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = preparation.run();
    state.counters["jpegBytes"] = static_cast<double>(bytes);
}
BENCHMARK(CameraPrepareFrame)->Unit(benchmark::kMillisecond);

void PlainStepsFrame(benchmark::State& state) {
    const PlainSteps& floor = plainSteps();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = floor.run();
    state.counters["jpegBytes"] = static_cast<double>(bytes);
}
BENCHMARK(PlainStepsFrame)->Unit(benchmark::kMillisecond);

void TurboJPEGWholeFrame(benchmark::State& state) {
    const WholeFrameEncode floor;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = floor.run();
    state.counters["jpegBytes"] = static_cast<double>(bytes);
}
BENCHMARK(TurboJPEGWholeFrame)->Unit(benchmark::kMillisecond);

// The steps one at a time, each on what the step before gives (the split of the time).
struct Steps {
    CropSetting crop;
    TonalFilter filter;
    ImageRef rotated = rotatedImage(frame(), rotationDegrees(1));
    ImageRef cut = crop.overlay->cropImage(rotated, crop.container.get());
    ImageRef scaled = scaledFrame(cut, uploadSize(cut));
    ImageRef prepared = scaledFrame(cut, uploadSize(cut), filter);
};
const Steps& steps() {
    static const Steps s;
    return s;
}

void StepTurn(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rotatedImage(frame(), rotationDegrees(1)));
}
BENCHMARK(StepTurn)->Unit(benchmark::kMillisecond);

void StepCrop(benchmark::State& state) {
    const Steps& s = steps();
    for (auto _ : state) benchmark::DoNotOptimize(s.crop.overlay->cropImage(s.rotated, s.crop.container.get()));
    state.counters["width"] = s.cut->pixelWidth();
    state.counters["height"] = s.cut->pixelHeight();
}
BENCHMARK(StepCrop)->Unit(benchmark::kMillisecond);

// What the screen runs: scaling with the filter in its last pass.
void StepScaleAndFilter(benchmark::State& state) {
    const Steps& s = steps();
    for (auto _ : state) benchmark::DoNotOptimize(scaledFrame(s.cut, uploadSize(s.cut), s.filter));
    state.counters["width"] = s.prepared->pixelWidth();
    state.counters["height"] = s.prepared->pixelHeight();
}
BENCHMARK(StepScaleAndFilter)->Unit(benchmark::kMillisecond);

// The two apart, for comparison with the fused step.
void StepScaleAlone(benchmark::State& state) {
    const Steps& s = steps();
    for (auto _ : state) benchmark::DoNotOptimize(scaledFrame(s.cut, uploadSize(s.cut)));
}
BENCHMARK(StepScaleAlone)->Unit(benchmark::kMillisecond);

void StepFilterAlone(benchmark::State& state) {
    const Steps& s = steps();
    for (auto _ : state) benchmark::DoNotOptimize(s.filter.apply(s.scaled));
}
BENCHMARK(StepFilterAlone)->Unit(benchmark::kMillisecond);

void StepEncode(benchmark::State& state) {
    const Steps& s = steps();
    for (auto _ : state) benchmark::DoNotOptimize(s.prepared->jpegData(CameraOCRViewController::jpegQuality));
}
BENCHMARK(StepEncode)->Unit(benchmark::kMillisecond);

// The plain steps one at a time, on the same inputs.
struct PlainInputs {
    Pixels turned = PlainSteps::turn(frame()->argb().data(), kWidth, kHeight);
    Pixels cut = PlainSteps::crop(turned, plainSteps().cut);
    Pixels prepared = plainSteps().scaleAndFilter(cut);
};
const PlainInputs& plainInputs() {
    static const PlainInputs s;
    return s;
}

void PlainTurn(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PlainSteps::turn(frame()->argb().data(), kWidth, kHeight));
}
BENCHMARK(PlainTurn)->Unit(benchmark::kMillisecond);

void PlainCrop(benchmark::State& state) {
    const PlainInputs& in = plainInputs();
    for (auto _ : state) benchmark::DoNotOptimize(PlainSteps::crop(in.turned, plainSteps().cut));
}
BENCHMARK(PlainCrop)->Unit(benchmark::kMillisecond);

void PlainScaleAndFilter(benchmark::State& state) {
    const PlainInputs& in = plainInputs();
    for (auto _ : state) benchmark::DoNotOptimize(plainSteps().scaleAndFilter(in.cut));
}
BENCHMARK(PlainScaleAndFilter)->Unit(benchmark::kMillisecond);

void PlainEncode(benchmark::State& state) {
    const PlainInputs& in = plainInputs();
    for (auto _ : state) benchmark::DoNotOptimize(plainSteps().encode(in.prepared));
}
BENCHMARK(PlainEncode)->Unit(benchmark::kMillisecond);

// The shared ratio lines of the separate runs, then the paired run's counter over its repetitions.
class Reporter : public benchsupport::RatioReporter {
public:
    using RatioReporter::RatioReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            for (std::size_t i = 0; i < std::size(kPairedRuns); ++i) {
                if (run.run_name.function_name != kPairedRuns[i]) continue;
                if (auto ratio = run.counters.find("ratio"); ratio != run.counters.end()) ratios_[i].push_back(ratio->second);
            }
        }
    }

    void Finalize() override {
        RatioReporter::Finalize();
        for (std::size_t i = 0; i < std::size(kPairedRuns); ++i) {
            if (ratios_[i].empty()) continue;
            std::vector<double> sorted = ratios_[i];
            std::sort(sorted.begin(), sorted.end());
            std::printf("%s counter \"ratio\" median %.3f, min %.3f, max %.3f over %zu repetitions\n", kPairedRuns[i],
                        sorted[sorted.size() / 2], sorted.front(), sorted.back(), sorted.size());
        }
    }

private:
    std::vector<double> ratios_[std::size(kPairedRuns)];
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!plainStepsMatch()) {
        std::fprintf(stderr, "the plain steps do not give the project's JPEG: their times would compare other work\n");
        return 1;
    }
    // The ratios of the separate runs are of CPU time per frame, as the paired runs' counters are.
    Reporter reporter({{"CameraPrepareFrameOverPlainSteps", "CameraPrepareFrame", "PlainStepsFrame"},
                       {"CameraPrepareFrameOverWholeFrameJPEG", "CameraPrepareFrame", "TurboJPEGWholeFrame"},
                       {"TurnOverPlain", "StepTurn", "PlainTurn"},
                       {"CropOverPlain", "StepCrop", "PlainCrop"},
                       {"ScaleAndFilterOverPlain", "StepScaleAndFilter", "PlainScaleAndFilter"},
                       {"EncodeOverPlain", "StepEncode", "PlainEncode"}},
                      benchsupport::RatioReporter::Time::cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
