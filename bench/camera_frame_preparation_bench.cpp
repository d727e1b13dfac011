// A camera frame prepared for recognition as the camera screen prepares it, against the floor of
// encoding the same frame as it came: prepareFrame (FramePreparation.hpp, the function the screen
// calls for every frame) turns the 1920 x 1080 sensor frame upright for a portrait screen, cuts
// the default crop rectangle out of it (the screen's crop overlay laid out in a phone-sized
// container) and scales that to 800 wide with the tonal filter applied in the scaler's last pass;
// then the JPEG at the screen's quality 0.6, with the encoder the screen uses. The floor is
// libjpeg-turbo's encode of the whole uncropped frame at the same quality with the same settings
// as that encoder (4:2:0, accurate DCT) and nothing else.
//
// PrepareOverWholeFrameJPEG runs both in each iteration, timed apart on the thread's CPU clock and
// in alternating order, so that both halves share the machine's load: its counter "ratio" is the
// figure (target: at most 2), one per repetition, with their median, min and max printed at the
// end. The separate runs give the absolute times and the steps' share. Run by hand from a
// release build:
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
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace norvalix;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr const char* kPaired = "PrepareOverWholeFrameJPEG";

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

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void PrepareOverWholeFrameJPEG(benchmark::State& state) {
    const Preparation preparation;
    const WholeFrameEncode floor;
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
BENCHMARK(PrepareOverWholeFrameJPEG)->Unit(benchmark::kMillisecond);

void CameraPrepareFrame(benchmark::State& state) {
    const Preparation preparation;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = preparation.run();
    state.counters["jpegBytes"] = static_cast<double>(bytes);
}
BENCHMARK(CameraPrepareFrame)->Unit(benchmark::kMillisecond);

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

// The shared ratio lines of the separate runs, then the paired run's counter over its repetitions.
class Reporter : public benchsupport::RatioReporter {
public:
    using RatioReporter::RatioReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.run_name.function_name != kPaired) continue;
            if (auto ratio = run.counters.find("ratio"); ratio != run.counters.end()) ratios_.push_back(ratio->second);
        }
    }

    void Finalize() override {
        RatioReporter::Finalize();
        if (ratios_.empty()) return;
        std::vector<double> sorted = ratios_;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%s counter \"ratio\" median %.3f, min %.3f, max %.3f over %zu repetitions\n", kPaired,
                    sorted[sorted.size() / 2], sorted.front(), sorted.back(), sorted.size());
    }

private:
    std::vector<double> ratios_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The ratio of the separate runs is of CPU time per frame, as the paired run's counter is.
    Reporter reporter({{"CameraPrepareFrameOverWholeFrameJPEG", "CameraPrepareFrame", "TurboJPEGWholeFrame"}},
                      benchsupport::RatioReporter::Time::cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
