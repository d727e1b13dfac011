// A camera frame prepared for recognition as the camera screen prepares it, against the floor of
// encoding the same frame as it came: turning the 1920 x 1080 sensor frame upright for a portrait
// screen, cutting the default crop rectangle out of it, scaling that to 800 wide with the high
// interpolation (the screen's own resampler), the tonal filter and JPEG at quality 0.6 (the screen's own functions,
// with its crop overlay laid out in a phone-sized container), against libjpeg-turbo's encode of
// the whole uncropped frame at the same quality with nothing else. Run by hand from a release
// build; the last lines give the ratio (target: at most 2).
//
//   camera_frame_preparation_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "RatioReporter.hpp"

#include "Camera Overlay/CropControlOverlay.hpp"
#include "Classes/Camera/CameraOCRViewController.hpp"
#include "Classes/Camera/FrameScaler.hpp"
#include "Classes/Camera/TonalFilter.hpp"

#include "platform/graphics/Image.hpp"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace norvalix;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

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

void CameraPrepareFrame(benchmark::State& state) {
    CropSetting crop;
    TonalFilter filter;
    std::size_t bytes = 0;
    for (auto _ : state) {
        ImageRef rotated = CameraOCRViewController::rotatedImage(frame(), CameraOCRViewController::rotationDegrees(1));
        ImageRef cut = crop.overlay->cropImage(rotated, crop.container.get());
        const platform::Size size = cut->size();
        ImageRef scaled = size.width > 800 ? scaledFrame(cut, {800, size.height * 800 / size.width}) : cut;
        ImageRef filtered = filter.apply(scaled);
        auto jpeg = filtered->jpegData(CameraOCRViewController::jpegQuality);
        bytes = jpeg ? jpeg->size() : 0;
        benchmark::DoNotOptimize(jpeg);
    }
    state.counters["jpegBytes"] = static_cast<double>(bytes);
}
BENCHMARK(CameraPrepareFrame)->Unit(benchmark::kMillisecond);

// The floor: the uncropped frame as it came, straight into libjpeg-turbo (BGRA, 4:2:0, quality 60).
void TurboJPEGWholeFrame(benchmark::State& state) {
    tjhandle handle = tjInitCompress();
    const auto* pixels = reinterpret_cast<const unsigned char*>(frame()->argb().data());
    std::size_t bytes = 0;
    for (auto _ : state) {
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, pixels, kWidth, kWidth * 4, kHeight, TJPF_BGRA, &jpeg, &size, TJSAMP_420, 60, 0);
        bytes = size;
        benchmark::DoNotOptimize(jpeg);
        tjFree(jpeg);
    }
    tjDestroy(handle);
    state.counters["jpegBytes"] = static_cast<double>(bytes);
}
BENCHMARK(TurboJPEGWholeFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The ratio is of CPU time per frame.
    benchsupport::RatioReporter reporter({{"PrepareOverWholeFrameJPEG", "CameraPrepareFrame", "TurboJPEGWholeFrame"}},
                                         benchsupport::RatioReporter::Time::cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
