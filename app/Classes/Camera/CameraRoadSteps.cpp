// The road's look at the camera screen: a photographed problem, recognised by the service (the
// stand-in under scripts/run answers with its configured formula) and shown in the preview page,
// then its solution after Go. A person opens the camera with the main screen's camera button (on
// the navigation bar while the input tab is selected). The camera is the test source of the
// capture layer, fed with a picture of a printed problem drawn here (a portrait page, as a phone
// held upright sees it).
#include "Classes/AppDelegate.hpp"
#include "Classes/Camera/CameraOCRViewController.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Road/Road.hpp"

#include "platform/foundation/Files.hpp"
#include "platform/graphics/Canvas.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/media/CameraAuthorization.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "platform/ui/Toast.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace norvalix {

namespace {

constexpr const char* printedProblem = "x² − 5x + 6 = 0";

// A sheet of paper with the problem printed across its middle, written as a PNG; its path, or
// nothing when it cannot be written.
std::optional<std::string> writePrintedProblem() {
    constexpr double width = 720, height = 1280;
    auto canvas = platform::Canvas::begin({width, height}, platform::Canvas::Opacity::opaque);
    if (!canvas) return std::nullopt;
    canvas->setFillColor(platform::Color::rgba(0.93, 0.92, 0.88, 1));
    canvas->fillRect({0, 0, width, height});
    canvas->setFillColor(platform::Color::rgba(0.75, 0.8, 0.9, 1));
    for (double y = 80; y < height; y += 64) canvas->fillRect({0, y, width, 2});
    platform::TextLayoutOptions options;
    options.alignment = platform::TextAlignment::center;
    canvas->drawText(printedProblem, {40, height / 2 - 40, width - 80, 90}, platform::Font::boldSystemFont(60),
                     platform::Color::rgba(0.1, 0.1, 0.12, 1), options);
    auto png = canvas->makeImage().pngData();
    if (!png) return std::nullopt;
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error) / "norvalix-road-camera";
    const auto file = folder / "printed-problem.png";
    if (!platform::createPrivateFolder(folder) ||
        !platform::writePrivateFile(file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()))) {
        return std::nullopt;
    }
    return file.string();
}

// The camera of the road: the capture layer's image source showing the printed problem.
void useTheRoadsCamera() {
    static const std::optional<std::string> picture = writePrintedProblem();
    if (!picture) return;
    auto camera = std::make_shared<platform::CaptureDevice>(
        "norvalix.road.camera", "Road camera", platform::CaptureDevicePosition::back,
        platform::CaptureDeviceCapabilities::full(), platform::FrameSource::imageFiles({*picture}, 1280, 720, 15));
    platform::CaptureDevice::setDevicesForTesting(std::vector<std::shared_ptr<platform::CaptureDevice>>{camera});
    platform::CameraAuthorization::setScriptForTesting(platform::AuthorizationStatus::authorized, true);
}

// The camera screen on top, its recognised formula in the preview page, and the activity
// indicator gone: the reply hides it in a later turn of the main queue.
bool recognised(RoadContext& road) {
    auto* screen = road.topViewControllerAs<CameraOCRViewController>();
    return screen != nullptr && screen->lastParsedLatex().has_value() && !screen->editButton()->isHidden() &&
           !platform::ToastCenter::shared().toastActivityOn(screen->view()).has_value();
}

}  // namespace

void addCameraRoadSteps() {
    registerRoadStep({"45-camera-recognised", 45,
                      [](RoadContext& road) {
                          road.openTab(MainScreen::homeTab);
                          useTheRoadsCamera();
                          MainScreen* main = road.mainScreen();
                          if (main == nullptr) return;
                          if (auto camera = main->navigationItem().leftBarButtonItem()) camera->sendAction();
                      },
                      recognised});
    registerRoadStep({"46-camera-solution", 46,
                      [](RoadContext& road) {
                          if (auto* screen = road.topViewControllerAs<CameraOCRViewController>()) {
                              if (auto* go = screen->goButton()) road.tap(*go);
                          }
                      },
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<SolutionScreen>();
                          return screen != nullptr && screen->isShareShown();
                      }});
}

}  // namespace norvalix
