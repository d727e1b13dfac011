// The camera screen, headless: a recording camera view in place of the real one (begin, frame
// requests and stops counted; begin answers readyToCapture on the set-up queue as the real view
// does), the scripted page engine under the preview page, a recording service client, and the
// manual dispatch clock for the pacing.
#include "Classes/Camera/CameraOCRViewController.hpp"
#include "Classes/Camera/PreviewPageBridge.hpp"
#include "Classes/NorvalixConstants.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"

#include "appcamera/CameraTestImages.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/media/CameraAuthorization.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include "support/FakeApplication.hpp"
#include "support/RecordingCameraNetworking.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>

using namespace norvalix;
using namespace std::chrono_literals;
using platform::AuthorizationStatus;
using platform::CameraAuthorization;

namespace {

// The camera view with nothing behind it: counts what the screen asks, and begins as the real
// view does (readyToCapture on the thread that called begin). A test can hold begin.
class RecordingCameraView final : public CameraSessionView {
public:
    void begin() override {
        std::unique_lock lock(mutex);
        ++begins;
        changed.notify_all();
        changed.wait(lock, [this] { return !holdBegin; });
        lock.unlock();
        if (auto client = delegate()) client->readyToCapture();
    }
    void readyForFrame() override { ++frameRequests; }
    void stop() override { ++stops; }
    void release() {
        std::lock_guard lock(mutex);
        holdBegin = false;
        changed.notify_all();
    }
    bool waitForBegins(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return begins >= count; });
    }
    int beginCount() {
        std::lock_guard lock(mutex);
        return begins;
    }

    std::mutex mutex;
    std::condition_variable changed;
    int begins = 0;
    bool holdBegin = false;
    std::atomic<int> frameRequests{0};
    std::atomic<int> stops{0};
};

class RecordingInput final : public CameraOCRViewControllerDelegate {
public:
    void setCurrentExpression(const std::string& expression, bool showKeypadOnLoad) override {
        expressions.emplace_back(expression, showKeypadOnLoad);
    }
    std::vector<std::pair<std::string, bool>> expressions;
};

class RecordingSplit final : public MainSplitViewControllerDetailDelegate {
public:
    struct Shown {
        std::string problem;
        int origin;
        bool forceWeb, alwaysShowSteps;
    };
    void showSolutionWith(const std::string& problem, int origin, bool forceWeb, bool alwaysShowSteps) override {
        shown.push_back({problem, origin, forceWeb, alwaysShowSteps});
    }
    void showLoginPrompt(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    void showFailedUserAction() override {}
    void openNotebookWithID(const std::string&) override {}
    bool wasDisplayingInterstitial() const override { return interstitial; }
    std::vector<Shown> shown;
    bool interstitial = false;
};

std::string text(const std::string& key) { return Localize(key, NorvalixUIBundle(), ""); }

class CameraScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        CameraAuthorization::resetForTesting();
        CameraAuthorization::setScriptForTesting(AuthorizationStatus::authorized, true);
        app.setNetworking(&networking);
        CameraOCRViewController::setCameraViewMakerForTesting([this] {
            camera = std::make_shared<RecordingCameraView>();
            return camera;
        });
        screen = std::make_shared<CameraOCRViewController>(app);
        screen->setSplitScreenDelegate(&split);
        screen->setDelegate(&input);
        navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        ui.show(navigation);
    }
    void TearDown() override {
        if (camera) camera->release();
        // The screen's queues finish what they hold (a frame being prepared, a session starting)
        // before the screen goes: nothing of a test may run on after it.
        std::vector<std::shared_ptr<platform::DispatchQueue>> queues = {screen->backgroundQueue(), screen->setupQueue()};
        navigation->setViewControllers({});
        screen.reset();
        for (const auto& queue : queues) {
            if (!queue) continue;
            auto drained = std::make_shared<std::atomic<bool>>(false);
            queue->async([drained] { drained->store(true); });
            EXPECT_TRUE(platform::runMainUntil([&] { return drained->load(); }, std::chrono::seconds(20)));
        }
        ui.pump();
        CameraOCRViewController::setCameraViewMakerForTesting({});
        CameraAuthorization::resetForTesting();
        NorvalixConstants::resetSettings();
    }

    // Pushes the screen and waits until its camera runs (a frame is asked for).
    void showRunning() {
        navigation->pushViewController(screen, false);
        ui.pump();
        ASSERT_TRUE(pumpUntil([&] { return camera->frameRequests.load() == 1; })) << "the camera never asked for a frame";
    }
    bool pumpUntil(const std::function<bool()>& condition) { return platform::uitest::pumpUntil(condition, 5s); }
    platform::web::ScriptedPageEngine& page() { return *platform::web::ScriptedPageEngine::of(*screen->inputPreviewWebView()); }
    std::vector<platform::Toast> toasts() { return platform::ToastCenter::shared().toastsOn(screen->view()); }
    std::vector<std::string> pageCalls() {
        std::vector<std::string> calls;
        for (const auto& call : page().calls())
            if (call.rfind("putString(", 0) == 0) calls.push_back(call);
        return calls;
    }
    // A sensor frame (landscape) that the crop keeps something of, on the image queue as the
    // camera delivers it; waits for its upload.
    void deliverFrame(std::size_t uploadsBefore) {
        screen->didCaptureStreamingImage(std::make_shared<const platform::Image>(cameratest::cornerPattern(640, 360, 8)));
        ASSERT_TRUE(pumpUntil([&] { return networking.uploadCount() == uploadsBefore + 1; })) << "no upload";
    }

    platform::uitest::UITestEnvironment ui;
    testsupport::FakeApplication app;
    testsupport::RecordingCameraNetworking networking;
    RecordingSplit split;
    RecordingInput input;
    std::shared_ptr<RecordingCameraView> camera;
    std::shared_ptr<CameraOCRViewController> screen;
    std::shared_ptr<platform::NavigationController> navigation;
};

// ---- Permission ---------------------------------------------------------------------------------

struct PermissionCase {
    const char* name;
    AuthorizationStatus status;
    bool grantsWhenAsked;
    bool begins;
};

class CameraPermissionTest : public CameraScreenTest, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(CameraPermissionTest, TheCameraBeginsOnlyWhenAllowedAndARefusalLeavesTheScreen) {
    const PermissionCase& c = GetParam();
    CameraAuthorization::setScriptForTesting(c.status, c.grantsWhenAsked);
    navigation->pushViewController(screen, false);
    ui.pump();
    if (c.begins) {
        ASSERT_TRUE(pumpUntil([&] { return camera->frameRequests.load() == 1; }));
        EXPECT_EQ(camera->beginCount(), 1);
        ASSERT_EQ(networking.cameraEvents("Start session").size(), 1u);
        EXPECT_EQ(networking.cameraEvents("Start session")[0].sessionID, screen->sessionID());
        EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);
        return;
    }
    ASSERT_TRUE(pumpUntil([&] { return platform::uitest::currentAlert(ui.window()) != nullptr; })) << "no alert";
    auto* alert = platform::uitest::currentAlert(ui.window());
    EXPECT_FALSE(alert->title().has_value());
    EXPECT_EQ(alert->message(), text("USE_SETTINGS_TO_ENABLE_CAMERA"));
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(camera->beginCount(), 0);
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), text("COMMON_OK")));
    ASSERT_TRUE(pumpUntil([&] { return navigation->topViewController() != screen.get(); })) << "OK left the screen on";
    EXPECT_EQ(camera->beginCount(), 0);
    EXPECT_TRUE(networking.cameraEvents("Start session").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CameraPermissionTest,
    ::testing::Values(PermissionCase{"authorized", AuthorizationStatus::authorized, true, true},
                      PermissionCase{"askedAndGranted", AuthorizationStatus::notDetermined, true, true},
                      PermissionCase{"askedAndRefused", AuthorizationStatus::notDetermined, false, false},
                      PermissionCase{"denied", AuthorizationStatus::denied, true, false},
                      PermissionCase{"restricted", AuthorizationStatus::restricted, true, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CameraScreenTest, AnInterstitialOnAPortraitScreenKeepsTheCameraOffForThatStart) {
    split.interstitial = true;
    navigation->pushViewController(screen, false);
    ui.pump();
    screen->ready();
    EXPECT_EQ(camera->beginCount(), 0);
    EXPECT_FALSE(screen->sessionID().empty()) << "the start still opens a session";
    platform::Application::shared().setStatusBarOrientation(platform::InterfaceOrientation::landscapeRight);
    platform::Application::shared().simulateDidBecomeActive();
    EXPECT_TRUE(camera->waitForBegins(1));
}

// ---- Pacing -------------------------------------------------------------------------------------

TEST_F(CameraScreenTest, FramesArePacedToOneASecondAfterEachUpload) {
    showRunning();
    deliverFrame(0);
    // The reply comes 0.4 s after the upload: the rest of the second, times 1.1.
    ui.advance(400ms);
    networking.answerUpload(0, true, true, "x+1");
    ASSERT_TRUE(screen->isTimerArmed());
    EXPECT_NEAR(std::chrono::duration<double>(*screen->armedTimerDelay()).count(), 0.66, 1e-9);
    EXPECT_EQ(camera->frameRequests.load(), 1);
    ui.advance(650ms);
    EXPECT_EQ(camera->frameRequests.load(), 1) << "asked before the timer ran out";
    ui.advance(10ms);
    EXPECT_EQ(camera->frameRequests.load(), 2);

    // A reply 1.5 s after its upload asks for the next frame at once.
    deliverFrame(1);
    ui.advance(1500ms);
    networking.answerUpload(1, true, true, "x+2");
    EXPECT_EQ(camera->frameRequests.load(), 3);
    EXPECT_FALSE(screen->isTimerArmed());

    // Exactly one second is enough too.
    deliverFrame(2);
    ui.advance(1000ms);
    networking.answerUpload(2, true, true, "x+3");
    EXPECT_EQ(camera->frameRequests.load(), 4);
}

TEST_F(CameraScreenTest, AStopInvalidatesTheTimerAndALateReplyAsksForNothing) {
    showRunning();
    deliverFrame(0);
    deliverFrame(1);  // a second upload, not yet answered when the camera stops
    ui.advance(200ms);
    networking.answerUpload(0, true, true, "x+1");
    ASSERT_TRUE(screen->isTimerArmed());
    platform::Application::shared().simulateWillResignActive();
    EXPECT_FALSE(screen->isTimerArmed());
    ui.advance(2s);
    EXPECT_EQ(camera->frameRequests.load(), 1);

    // A frame that comes after the stop is not sent.
    screen->didCaptureStreamingImage(std::make_shared<const platform::Image>(cameratest::cornerPattern(640, 360, 8)));
    screen->backgroundQueue()->sync([] {});
    EXPECT_EQ(networking.uploadCount(), 2u) << "a frame of the stopped camera was uploaded";

    // The reply that arrives after the stop is still shown, and asks for no frame.
    ui.advance(3s);
    networking.answerUpload(1, true, true, "y=2");
    EXPECT_EQ(screen->lastParsedLatex(), "y=2");
    EXPECT_EQ(camera->frameRequests.load(), 1);
}

// The camera view's failure (a camera busy elsewhere, a pipeline that cannot start): recorded,
// logged as "Camera error", and the activity indicator, which no reply will end now, goes.
TEST_F(CameraScreenTest, ACameraFailureIsLoggedAndEndsTheActivityIndicator) {
    showRunning();
    ui.pump();
    auto& toastCenter = platform::ToastCenter::shared();
    ASSERT_TRUE(toastCenter.toastActivityOn(screen->view()).has_value());
    const platform::Error busy = platform::captureError(platform::CaptureErrorCode::deviceInUseByAnotherApplication,
                                                        "The camera is in use by another application.");
    screen->setupQueue()->sync([&] { screen->didFailWithError(busy); });
    ui.pump();
    const auto events = networking.cameraEvents("Camera error");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].extraInfo, "The camera is in use by another application.");
    EXPECT_EQ(events[0].sessionID, screen->sessionID());
    EXPECT_FALSE(toastCenter.toastActivityOn(screen->view()).has_value()) << "the indicator spins on";
}

// The real camera view over the test source: a camera that fails while it runs (unplugged)
// takes the camera-error path: "Camera error" with its text, and the activity indicator goes.
TEST_F(CameraScreenTest, ARunningCameraThatFailsIsLoggedAndEndsTheActivityIndicator) {
    auto frames = std::make_shared<platform::ScriptedFrames>();
    platform::CaptureDevice::setDevicesForTesting(std::vector{std::make_shared<platform::CaptureDevice>(
        "back", "Back camera", platform::CaptureDevicePosition::back, platform::CaptureDeviceCapabilities::full(),
        platform::FrameSource::scriptedFrames(frames, 64, 48))});
    std::shared_ptr<CameraSessionView> realCamera;
    CameraOCRViewController::setCameraViewMakerForTesting([&] {
        realCamera = std::make_shared<CameraSessionView>();
        return realCamera;
    });
    navigation->pushViewController(screen, false);
    ASSERT_TRUE(pumpUntil([&] { return networking.cameraEvents("Start session").size() == 1; }));
    ui.pump();
    auto& toastCenter = platform::ToastCenter::shared();
    ASSERT_TRUE(toastCenter.toastActivityOn(screen->view()).has_value());
    frames->push(cameratest::cornerPattern(64, 48, 2));
    ASSERT_TRUE(pumpUntil([&] { return realCamera->captureManager()->videoDataOutput()->deliveredCount() == 1; }));
    ASSERT_TRUE(networking.cameraEvents("Camera error").empty());

    frames->fail("The camera was unplugged.");
    ASSERT_TRUE(pumpUntil([&] { return !networking.cameraEvents("Camera error").empty(); })) << "no camera error";
    // The failure comes on the camera's own thread, which logs it and then hands the indicator's
    // end to the main queue: that may come after the log has been seen here.
    pumpUntil([&] { return !toastCenter.toastActivityOn(screen->view()).has_value(); });
    const auto events = networking.cameraEvents("Camera error");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].extraInfo, "The camera was unplugged.");
    EXPECT_EQ(events[0].sessionID, screen->sessionID());
    ASSERT_EQ(app.recordingCrashReporter().records().size(), 1u);
    EXPECT_EQ(app.recordingCrashReporter().records()[0].error.localizedDescription(), "The camera was unplugged.");
    EXPECT_FALSE(toastCenter.toastActivityOn(screen->view()).has_value()) << "the indicator spins on";

    // Leaving stops the camera; its teardown ends before the test does.
    auto queue = realCamera->captureManager()->imageProcessingQueue();
    navigation->popViewControllerAnimated(false);
    ui.pump();
    queue->sync([] {});
    platform::CaptureDevice::setDevicesForTesting(std::nullopt);
}

// ---- The camera runs only while the screen is on show --------------------------------------------

TEST_F(CameraScreenTest, ACoveredScreenStartsNothingWhenTheAppBecomesActive) {
    showRunning();
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);  // a solution over it
    ui.pump();
    ASSERT_EQ(networking.cameraEvents("Stop session").size(), 1u);
    EXPECT_EQ(networking.cameraEvents("Stop session")[0].extraInfo, "Left camera page");
    EXPECT_TRUE(screen->isStopped());

    platform::Application::shared().simulateWillResignActive();
    platform::Application::shared().simulateDidBecomeActive();
    ui.pump();
    screen->ready();
    EXPECT_EQ(camera->beginCount(), 1);
    EXPECT_EQ(camera->frameRequests.load(), 1);
    EXPECT_EQ(networking.cameraEvents("Start session").size(), 1u);
    EXPECT_TRUE(screen->sessionID().empty()) << "a hidden screen opened a session";

    // Shown again, it starts a new session.
    navigation->popViewControllerAnimated(false);
    ui.pump();
    ASSERT_TRUE(pumpUntil([&] { return camera->frameRequests.load() == 2; }));
    EXPECT_EQ(networking.cameraEvents("Start session").size(), 2u);
}

TEST_F(CameraScreenTest, WhileOnShowTheAppBecomingActiveOpensANewSession) {
    showRunning();
    const std::string first = screen->sessionID();
    platform::Application::shared().simulateWillResignActive();
    ASSERT_EQ(networking.cameraEvents("Stop session").size(), 1u);
    EXPECT_EQ(networking.cameraEvents("Stop session")[0].extraInfo, "App went into background");
    EXPECT_EQ(networking.cameraEvents("Stop session")[0].sessionID, first);
    platform::Application::shared().simulateDidBecomeActive();
    ASSERT_TRUE(pumpUntil([&] { return networking.cameraEvents("Start session").size() == 2; }));
    EXPECT_NE(screen->sessionID(), first);
    EXPECT_EQ(networking.cameraEvents("Start session")[1].sessionID, screen->sessionID());
    EXPECT_TRUE(networking.cameraEvents("Start session")[1].logEverywhere);
    EXPECT_EQ(networking.cameraEvents("Start session")[1].extraInfo, "iOS");
}

TEST_F(CameraScreenTest, AStartQueuedBeforeAStopNeverRunsAfterIt) {
    camera.reset();
    CameraOCRViewController::setCameraViewMakerForTesting([this] {
        camera = std::make_shared<RecordingCameraView>();
        camera->holdBegin = true;  // the first begin keeps the set-up queue busy
        return camera;
    });
    screen = std::make_shared<CameraOCRViewController>(app);
    navigation->pushViewController(screen, false);
    ui.pump();
    ASSERT_TRUE(camera->waitForBegins(1));
    // Leave, come back (a start queued behind the busy begin) and leave again, all while the
    // first begin is still running.
    auto cover = std::make_shared<platform::ViewController>();
    navigation->pushViewController(cover, false);
    ui.pump();
    navigation->popViewControllerAnimated(false);
    ui.pump();
    navigation->pushViewController(cover, false);
    ui.pump();
    camera->release();
    screen->setupQueue()->sync([] {});  // the running begin and the start queued behind it are done
    ui.advance(3s);
    screen->ready();
    ui.pump();
    EXPECT_EQ(camera->beginCount(), 1) << "the start queued before the stop began the camera";
    EXPECT_EQ(camera->stops.load(), 3) << "the camera that began during the stops was not stopped";
    EXPECT_TRUE(networking.cameraEvents("Start session").empty());
    EXPECT_EQ(camera->frameRequests.load(), 0);
    EXPECT_TRUE(screen->isStopped());
}

// ---- Frame preparation --------------------------------------------------------------------------

struct OrientationCase {
    const char* name;
    platform::InterfaceOrientation orientation;
};

class CameraPreparationTest : public CameraScreenTest, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(CameraPreparationTest, TheUploadIsUprightCutToTheCropScaledAndGrey) {
    const OrientationCase& c = GetParam();
    showRunning();
    platform::Application::shared().simulateDeviceRotation(c.orientation);
    ui.pump();
    const platform::Size container = screen->cropOverlayContainer()->bounds().size;
    const platform::Rect crop = screen->cropOverlay()->cropControl()->convertRectTo(
        screen->cropOverlay()->cropControl()->bounds(), screen->cropOverlayContainer());
    ASSERT_EQ(crop.size, (platform::Size{280, 140}));

    constexpr int sensorWidth = 1920, sensorHeight = 1080;
    screen->didCaptureStreamingImage(
        std::make_shared<const platform::Image>(cameratest::quarterFrame(sensorWidth, sensorHeight)));
    ASSERT_TRUE(pumpUntil([&] { return networking.uploadCount() == 1; }));
    auto uploaded = platform::Image::fromJPEG(networking.upload(0).imageData);
    ASSERT_TRUE(uploaded.has_value()) << "the upload is no JPEG";

    // The turned frame fills the container with its width (portrait) or its height (landscape);
    // the crop's width in frame pixels, then at most 800.
    const bool portrait = platform::isPortrait(c.orientation);
    const double frameWidth = portrait ? sensorHeight : sensorWidth;
    const double frameHeight = portrait ? sensorWidth : sensorHeight;
    const double scale = portrait ? frameWidth / container.width : frameHeight / container.height;
    double width = std::ceil(crop.size.width * scale - 1e-6), height = std::ceil(crop.size.height * scale - 1e-6);
    if (width > 800) {
        height = std::ceil(height * 800 / width - 1e-6);
        width = 800;
    }
    EXPECT_EQ(uploaded->pixelWidth(), static_cast<int>(width));
    EXPECT_NEAR(uploaded->pixelHeight(), height, 1);

    // The crop sits in the middle of the frame: its corners show the frame's quarters, turned
    // (a mirror or a wrong turn puts other quarters there).
    cameratest::expectQuartersInCorners(*uploaded, cameratest::quartersAfterTurnFor(static_cast<int>(c.orientation)));
    // Grey: the filter took the red out (JPEG leaves a little colour noise).
    const int w = uploaded->pixelWidth(), h = uploaded->pixelHeight();
    for (platform::Point p : {platform::Point{w / 2.0, h / 2.0}, platform::Point{w * 0.9, h * 0.9}, platform::Point{w * 0.1, h * 0.1}}) {
        const platform::Color pixel = uploaded->pixel(static_cast<int>(p.x), static_cast<int>(p.y));
        EXPECT_NEAR(pixel.red, pixel.green, 0.04);
        EXPECT_NEAR(pixel.green, pixel.blue, 0.04);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, CameraPreparationTest,
    ::testing::Values(OrientationCase{"portrait", platform::InterfaceOrientation::portrait},
                      OrientationCase{"upsideDown", platform::InterfaceOrientation::portraitUpsideDown},
                      OrientationCase{"landscapeRight", platform::InterfaceOrientation::landscapeRight},
                      OrientationCase{"landscapeLeft", platform::InterfaceOrientation::landscapeLeft}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CameraScreenTest, AFailedEncodingUploadsNothingAndKeepsTheCounter) {
    platform::UserDefaults::standard().set(CameraOCRViewController::incrementalCountKey, platform::Value(41));
    showRunning();
    screen->setJPEGEncoderForTesting([](const platform::Image&, double) { return std::nullopt; });
    platform::ConsoleCapture console;
    screen->uploadImage(std::make_shared<const platform::Image>(cameratest::cornerPattern(64, 32, 4)));
    EXPECT_EQ(networking.uploadCount(), 0u);
    EXPECT_EQ(screen->incrementalCount(), 41);
    const auto lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "JPG data unavailable!"), lines.end());
    EXPECT_EQ(camera->frameRequests.load(), 2) << "no upload since the start: the next frame at once";
}

// The camera stops while a frame is being encoded (the app resigns active): the frame is not
// sent, neither with the emptied session id nor, once the camera runs again, with the new one.
struct StopDuringEncodingCase {
    const char* name;
    bool startsAgain;
    friend void PrintTo(const StopDuringEncodingCase& c, std::ostream* os) { *os << c.name; }
};

// A camera stops for good, or stops and starts again before the frame goes on.
const auto stopCases = ::testing::Values(StopDuringEncodingCase{"stopped", false},
                                         StopDuringEncodingCase{"stoppedAndStartedAgain", true});
std::string stopCaseName(const ::testing::TestParamInfo<StopDuringEncodingCase>& info) { return info.param.name; }

class CameraStopDuringEncodingTest : public CameraScreenTest,
                                     public ::testing::WithParamInterface<StopDuringEncodingCase> {};

TEST_P(CameraStopDuringEncodingTest, TheFrameIsNotSent) {
    platform::UserDefaults::standard().set(CameraOCRViewController::incrementalCountKey, platform::Value(7));
    showRunning();
    screen->setJPEGEncoderForTesting([&](const platform::Image& image, double quality) {
        platform::Application::shared().simulateWillResignActive();
        if (GetParam().startsAgain) {
            platform::Application::shared().simulateDidBecomeActive();
            EXPECT_TRUE(pumpUntil([&] { return camera->frameRequests.load() == 2; }));
            EXPECT_FALSE(screen->isStopped());
            EXPECT_FALSE(screen->sessionID().empty());
        }
        return image.jpegData(quality);
    });
    screen->uploadImage(std::make_shared<const platform::Image>(cameratest::cornerPattern(64, 32, 4)));
    EXPECT_EQ(networking.uploadCount(), 0u) << "a frame of the stopped camera was sent";
    EXPECT_EQ(screen->incrementalCount(), 7);
}

INSTANTIATE_TEST_SUITE_P(Stops, CameraStopDuringEncodingTest, stopCases, stopCaseName);

// The camera stops while a frame it gave still waits for the image queue (the app resigns
// active): that frame is not sent either, also when the camera has started again by the time the
// frame is prepared.
class CameraStopBeforePreparationTest : public CameraScreenTest,
                                        public ::testing::WithParamInterface<StopDuringEncodingCase> {};

TEST_P(CameraStopBeforePreparationTest, TheFrameIsNotSent) {
    platform::UserDefaults::standard().set(CameraOCRViewController::incrementalCountKey, platform::Value(7));
    showRunning();
    std::promise<void> release;
    auto released = release.get_future().share();
    screen->backgroundQueue()->async([released] { released.wait(); });  // the image queue is busy
    screen->didCaptureStreamingImage(std::make_shared<const platform::Image>(cameratest::cornerPattern(640, 360, 8)));
    platform::Application::shared().simulateWillResignActive();
    if (GetParam().startsAgain) {
        platform::Application::shared().simulateDidBecomeActive();
        ASSERT_TRUE(pumpUntil([&] { return camera->frameRequests.load() == 2; }));
        ASSERT_FALSE(screen->isStopped());
    }
    release.set_value();
    screen->backgroundQueue()->sync([] {});
    ui.pump();
    EXPECT_EQ(networking.uploadCount(), 0u) << "a frame of the stopped camera was sent";
    EXPECT_EQ(screen->incrementalCount(), 7);
}

INSTANTIATE_TEST_SUITE_P(Stops, CameraStopBeforePreparationTest, stopCases, stopCaseName);

TEST_F(CameraScreenTest, TheCounterRunsOnFromTheStoredValueAndWrapsAfter4999) {
    platform::UserDefaults::standard().set(CameraOCRViewController::incrementalCountKey, platform::Value(4998));
    showRunning();
    std::vector<double> qualities;
    screen->setJPEGEncoderForTesting([&](const platform::Image& image, double quality) {
        qualities.push_back(quality);
        return image.jpegData(quality);
    });
    const auto frame = std::make_shared<const platform::Image>(cameratest::cornerPattern(64, 32, 4));
    screen->uploadImage(frame);
    screen->uploadImage(frame);
    ASSERT_EQ(networking.uploadCount(), 2u);
    EXPECT_EQ(networking.upload(0).incrementalCount, 4999);
    EXPECT_EQ(networking.upload(1).incrementalCount, 0);
    EXPECT_EQ(networking.upload(1).sessionID, screen->sessionID());
    EXPECT_EQ(platform::UserDefaults::standard().integer(CameraOCRViewController::incrementalCountKey), 0);
    EXPECT_EQ(qualities, (std::vector<double>{0.6, 0.6}));
}

// ---- Replies ------------------------------------------------------------------------------------

TEST_F(CameraScreenTest, TheThreeReplyShapesAreShownAsTheyShouldBe) {
    showRunning();
    const std::string failure = text("OCR_NETWORK_SERVER_FAILURE");
    // Recognised: the preview shows it (backslashes doubled, percent-encoded), Edit appears.
    deliverFrame(0);
    networking.answerUpload(0, true, true, "\\frac{1}{2}");
    EXPECT_EQ(screen->lastParsedLatex(), "\\frac{1}{2}");
    EXPECT_FALSE(screen->editButton()->isHidden());
    ASSERT_FALSE(pageCalls().empty());
    EXPECT_EQ(pageCalls().back(), "putString('%5C%5Cfrac%7B1%7D%7B2%7D');");
    EXPECT_TRUE(toasts().empty());

    // The service did not recognise anything, without a message: nothing for the user.
    const auto callsBefore = pageCalls().size();
    deliverFrame(1);
    networking.answerUpload(1, true, false, std::nullopt, "no_math");
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(pageCalls().size(), callsBefore);
    EXPECT_EQ(screen->lastParsedLatex(), "\\frac{1}{2}");

    // A success without LaTeX is a failure too.
    deliverFrame(2);
    networking.answerUpload(2, true, true, std::nullopt);
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(screen->lastParsedLatex(), "\\frac{1}{2}");

    // The request failed: the network toast, 20 points above the error container, centred; the
    // last LaTeX stays in the preview and on Edit.
    deliverFrame(3);
    networking.answerUpload(3, false, false);
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts()[0].message, failure);
    EXPECT_EQ(toasts()[0].duration, 2.5);
    ASSERT_TRUE(toasts()[0].center.has_value());
    EXPECT_EQ(toasts()[0].center->x, screen->view()->bounds().width() / 2);
    EXPECT_EQ(toasts()[0].center->y, screen->errorContainer()->frame().minY() - 20);
    EXPECT_FALSE(toasts()[0].title.has_value());
    EXPECT_EQ(toasts()[0].image, nullptr);
    EXPECT_EQ(platform::ToastCenter::shared().frameOfToast(toasts()[0].identifier)->center(), *toasts()[0].center);
    EXPECT_EQ(screen->lastParsedLatex(), "\\frac{1}{2}");
    EXPECT_FALSE(screen->editButton()->isHidden());
    EXPECT_EQ(pageCalls().size(), callsBefore);
    ui.advance(2600ms);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(CameraScreenTest, ARepeatedUserMessageIsShownAtItsFourthReplyAndAgainAtItsEighth) {
    showRunning();
    deliverFrame(0);
    networking.answerUpload(0, true, true, "x=1");
    std::size_t uploads = 1;
    auto reply = [&](const std::optional<std::string>& message, std::optional<long long> count = std::nullopt) {
        deliverFrame(uploads);
        networking.answerUpload(uploads, true, false, std::nullopt, "blurry", message, count);
        ++uploads;
    };
    for (int i = 0; i < 3; ++i) reply("Hold the camera still");
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(screen->userMessageCount(), 3);
    reply(std::nullopt);  // a failure without a message leaves the run as it is
    EXPECT_EQ(screen->userMessageCount(), 3);
    reply("Hold the camera still");
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts()[0].message, "Hold the camera still");
    EXPECT_FALSE(screen->lastParsedLatex().has_value());
    EXPECT_TRUE(screen->editButton()->isHidden());
    EXPECT_EQ(pageCalls().back(), "putString('');");
    EXPECT_EQ(screen->userMessageCount(), 0);
    for (int i = 0; i < 3; ++i) reply("Hold the camera still");
    EXPECT_EQ(toasts().size(), 1u);
    reply("Hold the camera still");
    EXPECT_EQ(toasts().size(), 1u) << "a new toast replaces the one on show";
    EXPECT_EQ(screen->userMessageCount(), 0);

    // A count of 0 shows the message at once; a success restarts the run.
    reply("Too dark", 0);
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts()[0].message, "Too dark");
    reply("Closer", 2);
    reply("Closer", 2);
    deliverFrame(uploads);
    networking.answerUpload(uploads++, true, true, "y");
    EXPECT_TRUE(toasts().empty());
    EXPECT_FALSE(screen->lastUserMessageReceived().has_value());
    reply("Closer", 2);
    EXPECT_EQ(screen->userMessageCount(), 1);
}

// The activity indicator that each start shows in the centre of the screen, in the shared style's
// clear box with the screen's red spinner: the recognition toasts leave it, the first reply
// hides it.
TEST_F(CameraScreenTest, EachStartShowsTheActivityIndicatorUntilTheFirstReply) {
    showRunning();
    ui.pump();
    auto& toastCenter = platform::ToastCenter::shared();
    const auto activity = toastCenter.toastActivityOn(screen->view());
    ASSERT_TRUE(activity.has_value()) << "no activity indicator after the start";
    EXPECT_EQ(toastCenter.frameOfToastActivity(screen->view())->center(), screen->view()->bounds().center());
    EXPECT_TRUE(activity->style.activityBackgroundColor.isClear());
    EXPECT_EQ(activity->style.activityIndicatorColor, colorFrom("#DA0034"));
    EXPECT_EQ(toastCenter.defaultStyle().activityIndicatorColor, colorFrom("#DA0034"));

    screen->goTap(nullptr);  // a toast first clears the others, not the indicator
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_TRUE(toastCenter.toastActivityOn(screen->view()).has_value());

    deliverFrame(0);
    networking.answerUpload(0, false, false);
    ui.pump();
    EXPECT_FALSE(toastCenter.toastActivityOn(screen->view()).has_value()) << "the reply left the indicator on";
    EXPECT_EQ(toasts().size(), 1u) << "the network toast";

    // A new start (the app active again) shows it again, and no second one.
    platform::Application::shared().simulateWillResignActive();
    platform::Application::shared().simulateDidBecomeActive();
    screen->start();
    ui.pump();
    EXPECT_TRUE(toastCenter.toastActivityOn(screen->view()).has_value());
}

// A picture of the screen with the network toast on show (kept in the temporary folder, or where
// NORVALIX_PICTURES says): the toast's box lies centred 20 points above the diagnostic line's
// place with its white text inside, and the red spinner of the activity indicator in the centre.
TEST_F(CameraScreenTest, APictureShowsTheToastAboveTheErrorContainerAndTheSpinner) {
    showRunning();
    deliverFrame(0);
    networking.answerUpload(0, false, false);  // the reply's hiding of the indicator waits on the main queue
    ASSERT_TRUE(platform::ToastCenter::shared().toastActivityOn(screen->view()).has_value());
    ASSERT_EQ(toasts().size(), 1u);
    const platform::Rect box = *platform::ToastCenter::shared().frameOfToast(toasts()[0].identifier);
    auto image = platform::snapshot(*screen->view(), 2);
    ASSERT_TRUE(image.has_value());
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "norvalix-camera-pictures";
    if (const char* chosen = std::getenv("NORVALIX_PICTURES")) folder = chosen;
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "CameraScreen-toast.png").string();
    EXPECT_TRUE(platform::writePNG(*image, path));
    std::cout << "The camera screen with its toast: " << path << std::endl;

    auto pixel = [&](double x, double y) { return image->pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    auto whitePixels = [&](platform::Rect area) {
        int count = 0;
        for (double y = area.minY(); y < area.maxY(); y += 0.5)
            for (double x = area.minX(); x < area.maxX(); x += 0.5) {
                const platform::Color c = pixel(x, y);
                if (c.red > 0.8 && c.green > 0.8 && c.blue > 0.8) ++count;
            }
        return count;
    };
    EXPECT_NEAR(box.midX(), screen->view()->bounds().width() / 2, 1e-9);
    EXPECT_NEAR(box.midY(), screen->errorContainer()->frame().minY() - 20, 1e-9);
    EXPECT_GT(whitePixels(box.insetBy(6, 6)), 40) << "no text in the toast";
    EXPECT_EQ(whitePixels({box.minX(), box.maxY() + 2, box.width(), 6}), 0) << "ink below the toast";
    EXPECT_EQ(whitePixels({box.minX(), box.minY() - 8, box.width(), 6}), 0) << "ink above the toast";
    const platform::Color fill = pixel(box.minX() + 4, box.midY());
    EXPECT_LT(fill.red + fill.green + fill.blue, 0.6) << "the toast's box is not dark";

    const platform::Point middle = screen->view()->bounds().center();
    int red = 0;
    for (double y = middle.y - 30; y < middle.y + 30; y += 0.5)
        for (double x = middle.x - 30; x < middle.x + 30; x += 0.5) {
            const platform::Color c = pixel(x, y);
            if (c.red > 0.6 && c.green < 0.25 && c.blue < 0.35) ++red;
        }
    EXPECT_GT(red, 20) << "no red spinner in the centre";
}

// ---- Go, Edit and the page's edit route ---------------------------------------------------------

TEST_F(CameraScreenTest, GoAndEditBeforeAnyRecognitionOnlyShowTheHint) {
    showRunning();
    screen->goTap(nullptr);
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts()[0].message, text("GO_BEFORE_PROBLEM"));
    screen->editTap(nullptr);
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_TRUE(split.shown.empty());
    EXPECT_TRUE(input.expressions.empty());
    EXPECT_TRUE(networking.cameraEvents("Stop session").empty());
    EXPECT_EQ(navigation->topViewController(), screen.get());
}

TEST_F(CameraScreenTest, GoShowsTheSolutionClosesTheSessionOnceAndKeepsTheScreen) {
    showRunning();
    deliverFrame(0);
    networking.answerUpload(0, true, true, "x^2-5x+6=0");
    const std::string session = screen->sessionID();
    ASSERT_TRUE(platform::uitest::tap(*screen->goButton()));
    ASSERT_EQ(split.shown.size(), 1u);
    EXPECT_EQ(split.shown[0].problem, "x^2-5x+6=0");
    EXPECT_EQ(split.shown[0].origin, 8);
    EXPECT_TRUE(split.shown[0].forceWeb);
    EXPECT_FALSE(split.shown[0].alwaysShowSteps);
    ASSERT_EQ(networking.cameraEvents("Stop session").size(), 1u);
    EXPECT_EQ(networking.cameraEvents("Stop session")[0].extraInfo, "Go to solution");
    EXPECT_EQ(networking.cameraEvents("Stop session")[0].sessionID, session);
    EXPECT_EQ(navigation->topViewController(), screen.get());
    // Still on show: frames go on, now without a session.
    deliverFrame(1);
    EXPECT_EQ(networking.upload(1).sessionID, "");
    navigation->popViewControllerAnimated(false);
    ui.pump();
    EXPECT_EQ(networking.cameraEvents("Stop session").size(), 1u);
}

TEST_F(CameraScreenTest, EditAndThePagesEditRouteHandTheLatexToTheInputAndClose) {
    showRunning();
    // The page asking for Edit with nothing recognised: refused, nothing else.
    page().navigate("bridge://preview/edit");
    ui.pump();
    EXPECT_TRUE(input.expressions.empty());
    EXPECT_EQ(navigation->topViewController(), screen.get());

    deliverFrame(0);
    networking.answerUpload(0, true, true, "\\sqrt{x}");
    page().navigate("bridge://preview/edit");
    ASSERT_TRUE(pumpUntil([&] { return !input.expressions.empty(); }));
    EXPECT_EQ(input.expressions[0], (std::pair<std::string, bool>{"\\sqrt{x}", true}));
    ASSERT_TRUE(pumpUntil([&] { return navigation->topViewController() != screen.get(); }));
    const auto navigations = page().navigations();
    ASSERT_GE(navigations.size(), 2u);
    EXPECT_EQ(navigations.back().decision, platform::web::NavigationDecision::cancel);
    const auto stops = networking.cameraEvents("Stop session");
    ASSERT_EQ(stops.size(), 1u) << "Edit, then leaving: one stop";
    EXPECT_EQ(stops[0].extraInfo, "Edit result");
}

// The page's own file is never the Edit route, whatever the folders above the bundle are called.
TEST_F(CameraScreenTest, ThePagesOwnFileUnderAFolderNamedLikeItsRouteLoadsAndEditsNothing) {
    const std::string pageURL = "file:///home/editor/Norvalix.app/Resources/Preview_iphone_en.html";
    networking.setPageURL(pageURL);
    showRunning();
    ASSERT_TRUE(pumpUntil([&] { return page().isQuiet() && !page().navigations().empty(); }));
    EXPECT_EQ(page().navigations()[0].request.url, pageURL);
    EXPECT_EQ(page().navigations()[0].decision, platform::web::NavigationDecision::allow) << "its own load was refused";

    deliverFrame(0);
    networking.answerUpload(0, true, true, "\\sqrt{x}");
    page().navigate(pageURL);
    ASSERT_TRUE(pumpUntil([&] { return page().isQuiet(); }));
    EXPECT_TRUE(input.expressions.empty()) << "the page's reload was taken for Edit";
    EXPECT_EQ(navigation->topViewController(), screen.get());
}

TEST_F(CameraScreenTest, EditWithoutADelegateDoesNothing) {
    screen->setDelegate(nullptr);
    showRunning();
    deliverFrame(0);
    networking.answerUpload(0, true, true, "x");
    screen->editTap(nullptr);
    EXPECT_EQ(navigation->topViewController(), screen.get());
    EXPECT_TRUE(networking.cameraEvents("Stop session").empty());
}

TEST_F(CameraScreenTest, TheRecognisedLatexGoesBackIntoAReloadedPageAndSnapshotModeShowsItsOwn) {
    showRunning();
    EXPECT_EQ(networking.pagesAskedFor, (std::vector<std::string>{"Preview"}));
    ASSERT_FALSE(page().loads().empty());
    EXPECT_EQ(page().loads()[0].kind, platform::web::ScriptedPageEngine::LoadKind::url) << "by its file URL";
    EXPECT_EQ(page().loads()[0].url, "file:///norvalix/Preview_iphone_en.html");
    deliverFrame(0);
    networking.answerUpload(0, true, true, "a'b");
    EXPECT_EQ(pageCalls().back(), "putString('a%27b');");
    screen->webViewDidFinishLoad(*screen->inputPreviewWebView());
    EXPECT_EQ(pageCalls().back(), "putString('a%27b');");

    NorvalixConstants::useSettings({{"snapshotMode", true}});
    screen->webViewDidFinishLoad(*screen->inputPreviewWebView());
    EXPECT_EQ(pageCalls().back(),
              "putString('%5C%5Cfrac%7B%5C%5Cfrac%7Bx%7D%7B3x-2%7D%7D%7B%5C%5Cfrac%7Bx%7D%7B9x%5E2-4%7D%7D');");
}

TEST_F(CameraScreenTest, StartSessionCountsFromAppearingAndAfterTheFirstReplyReportsZero) {
    camera.reset();
    CameraOCRViewController::setCameraViewMakerForTesting([this] {
        camera = std::make_shared<RecordingCameraView>();
        camera->holdBegin = true;
        return camera;
    });
    screen = std::make_shared<CameraOCRViewController>(app);
    navigation->pushViewController(screen, false);
    ui.pump();
    ASSERT_TRUE(camera->waitForBegins(1));
    ui.advance(1234ms);
    camera->release();
    ASSERT_TRUE(pumpUntil([&] { return networking.cameraEvents("Start session").size() == 1; }));
    EXPECT_EQ(networking.cameraEvents("Start session")[0].elapsedTimeMS, 1234);
    deliverFrame(0);
    networking.answerUpload(0, true, true, "x");
    platform::Application::shared().simulateWillResignActive();
    platform::Application::shared().simulateDidBecomeActive();
    ASSERT_TRUE(pumpUntil([&] { return networking.cameraEvents("Start session").size() == 2; }));
    EXPECT_EQ(networking.cameraEvents("Start session")[1].elapsedTimeMS, 0);
}

TEST_F(CameraScreenTest, OnlyAChangeOfTheStatusBarOrientationResetsTheCrop) {
    showRunning();
    auto control = screen->cropOverlay()->cropControl();
    control->widthConstraint()->setConstant(200);
    platform::NotificationCenter::defaultCenter().post(platform::Application::deviceOrientationDidChangeNotification);
    EXPECT_EQ(control->widthConstraint()->constant(), 200);
    platform::Application::shared().simulateDeviceRotation(platform::InterfaceOrientation::landscapeLeft);
    EXPECT_EQ(control->widthConstraint()->constant(), 280);
    EXPECT_EQ(control->heightConstraint()->constant(), 140);
    EXPECT_EQ(screen->pageOrientation(), 4);
}

}  // namespace
