// The camera's image operations on a 1920 x 1080 frame, each against the same operation written
// directly in cairo on the same pixels: cropping the crop rectangle out of it, scaling it to 800
// wide with the high interpolation quality, turning it upright from a quarter-turned orientation,
// and all three in a row as a frame goes to recognition. The floors draw into a plain image
// surface and keep it; the measured runs end in an image, as the camera uses them. Scaling and
// turning pad the source's edges in both, so that the border pixels keep their colour. Run by hand
// from a release build; the last lines give the ratios (target: at most 1.2).
//
//   camera_image_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include "RatioReporter.hpp"

#include "Classes/Camera/Image+Resize.hpp"

#include "platform/graphics/Image.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

using namespace norvalix;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The phone's default crop rectangle on a landscape frame, in pixels.
constexpr platform::Rect kCrop{556.8, 338.4, 806.4, 403.2};

const platform::Image& frame() {
    static const platform::Image image = [] {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels[static_cast<std::size_t>(y) * kWidth + x] =
                    0xFF000000u | (static_cast<std::uint32_t>(x & 0xFF) << 16) |
                    (static_cast<std::uint32_t>(y & 0xFF) << 8) | static_cast<std::uint32_t>((x + y) & 0xFF);
        return *platform::Image::fromPixels(kWidth, kHeight, std::move(pixels));
    }();
    return image;
}

ImageRef frameRef(platform::ImageOrientation orientation = platform::ImageOrientation::up) {
    return std::make_shared<const platform::Image>(frame().withOrientation(orientation));
}

cairo_surface_t* sourceSurface(const platform::Image& image) {
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.argb().data()));
    return cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(),
                                               image.pixelWidth() * 4);
}

// The floor: each step written directly in cairo, into a new surface.
cairo_surface_t* cairoCut(cairo_surface_t* source, int x, int y, int width, int height) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, -x, -y);
    cairo_paint(cr);
    cairo_destroy(cr);
    return target;
}

// A quarter turn clockwise of a source of `width` × `height`.
cairo_surface_t* cairoQuarterTurn(cairo_surface_t* source, int width, int height) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, height, width);
    cairo_t* cr = cairo_create(target);
    cairo_translate(cr, height, 0);
    cairo_rotate(cr, std::numbers::pi / 2);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return target;
}

cairo_surface_t* cairoScaled(cairo_surface_t* source, double sourceWidth, double sourceHeight, int width, int height) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, width / sourceWidth, height / sourceHeight);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return target;
}

// Hands the result to the benchmark and frees it.
void consume(cairo_surface_t* result) {
    cairo_surface_flush(result);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(result));
    cairo_surface_destroy(result);
}

// --- Cropping

void CameraCrop(benchmark::State& state) {
    auto image = frameRef();
    for (auto _ : state) benchmark::DoNotOptimize(croppedImage(image, kCrop));
}
BENCHMARK(CameraCrop)->Unit(benchmark::kMicrosecond);

void CairoCrop(benchmark::State& state) {
    cairo_surface_t* source = sourceSurface(frame());
    const int x = static_cast<int>(std::floor(kCrop.minX())), y = static_cast<int>(std::floor(kCrop.minY()));
    const int w = static_cast<int>(std::ceil(kCrop.maxX())) - x, h = static_cast<int>(std::ceil(kCrop.maxY())) - y;
    for (auto _ : state) consume(cairoCut(source, x, y, w, h));
    cairo_surface_destroy(source);
}
BENCHMARK(CairoCrop)->Unit(benchmark::kMicrosecond);

// --- Scaling to 800 wide, high quality

void CameraScale(benchmark::State& state) {
    auto image = frameRef();
    for (auto _ : state) {
        benchmark::DoNotOptimize(resizedImage(image, {800, 450}, platform::InterpolationQuality::high));
    }
}
BENCHMARK(CameraScale)->Unit(benchmark::kMicrosecond);

void CairoScale(benchmark::State& state) {
    cairo_surface_t* source = sourceSurface(frame());
    for (auto _ : state) consume(cairoScaled(source, kWidth, kHeight, 800, 450));
    cairo_surface_destroy(source);
}
BENCHMARK(CairoScale)->Unit(benchmark::kMicrosecond);

// --- Turning upright: a frame stored a quarter turn from how it is shown

void CameraRotate(benchmark::State& state) {
    auto image = frameRef(platform::ImageOrientation::right);
    for (auto _ : state) benchmark::DoNotOptimize(fixOrientation(image));
}
BENCHMARK(CameraRotate)->Unit(benchmark::kMicrosecond);

void CairoRotate(benchmark::State& state) {
    cairo_surface_t* source = sourceSurface(frame());
    for (auto _ : state) consume(cairoQuarterTurn(source, kWidth, kHeight));
    cairo_surface_destroy(source);
}
BENCHMARK(CairoRotate)->Unit(benchmark::kMicrosecond);

// --- A frame's road: upright, cut, scaled

void CameraAllThree(benchmark::State& state) {
    auto image = frameRef(platform::ImageOrientation::right);
    for (auto _ : state) {
        auto upright = fixOrientation(image);
        auto cut = croppedImage(upright, {136.8, 758.4, 806.4, 403.2});
        benchmark::DoNotOptimize(resizedImage(cut, {800, 800.0 * cut->pixelHeight() / cut->pixelWidth()},
                                              platform::InterpolationQuality::high));
    }
}
BENCHMARK(CameraAllThree)->Unit(benchmark::kMicrosecond);

void CairoAllThree(benchmark::State& state) {
    cairo_surface_t* source = sourceSurface(frame());
    for (auto _ : state) {
        cairo_surface_t* upright = cairoQuarterTurn(source, kWidth, kHeight);
        cairo_surface_t* cut = cairoCut(upright, 136, 758, 808, 404);
        consume(cairoScaled(cut, 808, 404, 800, 400));
        cairo_surface_destroy(cut);
        cairo_surface_destroy(upright);
    }
    cairo_surface_destroy(source);
}
BENCHMARK(CairoAllThree)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The ratios are of CPU time per operation.
    benchsupport::RatioReporter reporter({{"CropOverCairo", "CameraCrop", "CairoCrop"},
                                          {"ScaleOverCairo", "CameraScale", "CairoScale"},
                                          {"RotateOverCairo", "CameraRotate", "CairoRotate"},
                                          {"AllThreeOverCairo", "CameraAllThree", "CairoAllThree"}},
                                         benchsupport::RatioReporter::Time::cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
