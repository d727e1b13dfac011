// The camera in the desktop window: the camera view showing the test camera's live frames (a
// synthetic colour-bar pattern through the real GStreamer pipeline), under the crop overlay, with
// the drawn camera controls laid out along the bottom. Two pictures are saved in the build folder
// (their paths are printed): the renderer's picture of the screen and the window's own picture.
#include "Camera Overlay/CropControlOverlay.hpp"
#include "Classes/Camera/CameraControls.hpp"
#include "Classes/Camera/CameraSessionView.hpp"

#include "platform/media/CaptureDevice.hpp"
#include "platform/ui/Renderer.hpp"

#include "appcameradisplay/CameraDisplayTestSupport.hpp"
#include "platform/desktop/DesktopWindowTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

// GLib is built without frame pointers, so the leak checker's quick stack walk stops inside it
// and a library's load-time allocation cannot be told from any other (tests/lsan.supp matches
// those by the loader's call_init). The full walk is slower; this suite is one short test.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

using namespace std::chrono_literals;
using desktoptests::waitFor;
using platform::Rect;
namespace fs = std::filesystem;

class Client : public norvalix::CACameraSessionDelegate {
public:
    void visuallyReady() override {}
    void readyToCapture() override { ready.store(true); }
    void didFailWithError(const platform::Error&) override { failed.store(true); }
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
};

class CameraWindowTest : public desktoptests::DesktopWindowTest {
protected:
    void TearDown() override {
        if (camera) cameradisplaytests::stopAndSettle(*camera);
        camera.reset();
        platform::CaptureDevice::setDevicesForTesting(std::nullopt);
        DesktopWindowTest::TearDown();
    }
    std::shared_ptr<norvalix::CameraSessionView> camera;
};

bool differsFromWhite(const platform::Color& c) { return c.red + c.green + c.blue < 2.7; }

TEST_F(CameraWindowTest, TheTestCamerasFramesShowLiveUnderTheCropOverlay) {
    // A small pattern at a modest rate: the frames the checks need, and on a loaded machine no
    // more conversion and redrawing than that competing with the test's own steps.
    platform::CaptureDevice::setDevicesForTesting(std::vector{std::make_shared<platform::CaptureDevice>(
        "norvalix.testcamera.back", "Test camera", platform::CaptureDevicePosition::back,
        platform::CaptureDeviceCapabilities::full(), platform::FrameSource::testPattern(320, 180, 15, 0))});

    platform::View& screen = *root->view();
    const Rect bounds = screen.bounds();
    camera = std::make_shared<norvalix::CameraSessionView>(bounds);
    screen.addSubview(camera);
    auto container = std::make_shared<platform::View>(bounds);
    auto overlay = std::make_shared<norvalix::CropControlOverlay>();
    overlay->setFrame(container->bounds());
    container->addSubview(overlay);
    screen.addSubview(container);
    overlay->statusLabel()->setText("Camera preview: live test frames");

    // The drawn controls, all on show here (the camera view keeps its own hidden).
    auto strip = std::make_shared<platform::View>(Rect{0, bounds.height() - 110, bounds.width(), 110});
    strip->setBackgroundColor(platform::Color::rgba(0.176, 0.478, 0.529, 0.64));
    std::vector<std::shared_ptr<platform::View>> controls{
        std::make_shared<norvalix::CameraDismissButton>(Rect{16, 35, 40, 40}),
        std::make_shared<norvalix::CameraFlashButton>(Rect{76, 35, 40, 40}),
        std::make_shared<norvalix::CameraShutterButton>(Rect{155, 15, 80, 80}),
        std::make_shared<norvalix::CameraToggleButton>(Rect{262, 35, 40, 40}),
        std::make_shared<norvalix::CameraFocalReticule>(Rect{320, 25, 60, 60}),
    };
    for (const auto& control : controls) strip->addSubview(control);
    screen.addSubview(strip);
    screen.layoutIfNeeded();

    auto client = std::make_shared<Client>();
    camera->setDelegate(client);
    auto setupQueue = platform::DispatchQueue::makeSerial("norvalix.background.camerasetup.test");
    setupQueue->async([view = camera] { view->begin(); });
    ASSERT_TRUE(waitFor([&] { return client->ready.load() && camera->previewLayer() != nullptr; }, 20s));
    ASSERT_FALSE(client->failed.load());
    const int before = camera->previewLayer()->framesShown();
    const auto drawsBefore = desktop->drawCount();
    ASSERT_TRUE(waitFor([&] {
        return camera->previewLayer()->framesShown() >= before + 10 && desktop->drawCount() >= drawsBefore + 5;
    }, 20s)) << "the window did not follow the frames";

    const fs::path rendered = fs::current_path() / "CameraView.png";
    auto picture = platform::snapshot(*window);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(platform::writePNG(*picture, rendered.string()));
    std::cout << "The camera view's picture: " << rendered.string() << std::endl;

    const fs::path saved = fs::current_path() / "CameraWindow.png";
    std::optional<bool> written;
    desktop->writeSnapshot(saved.string(), [&](bool ok) { written = ok; });
    ASSERT_TRUE(waitFor([&] { return written.has_value(); }, 10s));
    ASSERT_TRUE(*written);
    std::cout << "The camera window's picture: " << saved.string() << std::endl;
    std::ifstream file(saved, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto shown = platform::Image::fromPNG(bytes, platform::Screen::main().scale());
    ASSERT_TRUE(shown);
    // The preview fills the screen: inside the crop rectangle and beside it, the bars show.
    const double s = shown->scale();
    const Rect crop = overlay->cropControl()->convertRectTo(overlay->cropControl()->bounds(), nullptr);
    EXPECT_TRUE(differsFromWhite(shown->pixel(int(crop.midX() * s), int(crop.midY() * s))));
    EXPECT_TRUE(differsFromWhite(shown->pixel(int(20 * s), int(100 * s))));
    // The crop rectangle's white border.
    const platform::Color border = shown->pixel(int((crop.minX() + crop.width() / 2) * s), int(crop.minY() * s));
    EXPECT_GT(border.red + border.green + border.blue, 2.7);
}

}  // namespace
