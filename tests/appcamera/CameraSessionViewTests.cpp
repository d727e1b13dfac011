/*
 * Drives a camera view and its capture manager through begin, frame requests, taps, failures and
 * stop, with scripted devices in place of hardware. The fixture installs a fake camera, puts the
 * view in a test window and runs begin on a serial set-up queue while the main thread pumps its
 * own queue. Frames pushed into the shared script pass through the session's output to the
 * manager's frame queue, and a requested one goes on from there to the recording client, whose
 * lists the tests read. Checks that something did not happen rest on an empty sync, which returns
 * once the work queued before it has run.
 */
#include "Classes/Camera/CameraSessionView.hpp"

#include "appcamera/CameraTestImages.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

using namespace norvalix;
using namespace std::chrono_literals;
using platform::CaptureDevice;

namespace {

// The camera view's client: records what it is told; can hold the frame queue in a frame.
class RecordingClient : public CACameraSessionDelegate {
public:
    void visuallyReady() override { visual.store(true); }
    void readyToCapture() override {
        // Stored before the ready flag, so whoever sees ready as true also reads the thread of
        // that same call.
        readyOnMain.store(platform::isMainThread());
        ready.store(true);
    }
    void didFailWithError(const platform::Error& error) override {
        {
            std::lock_guard lock(mutex);
            errors.push_back(error);
        }
        // Called with the mutex free: the callback may block until the main thread has done
        // something, and a main thread reading the lists would then be waiting for this one.
        if (onFailure) onFailure();
    }
    void didCaptureStreamingImage(const ImageRef& image) override {
        // The image is recorded before the wait, so imageCount shows the frame while the callback
        // is still held. Waiting gives up the mutex, which is what lets the main thread read the
        // count and call release. With holding false the wait returns at once.
        std::unique_lock lock(mutex);
        images.push_back(image);
        changed.notify_all();
        changed.wait(lock, [this] { return !holding; });
    }
    std::size_t imageCount() {
        std::lock_guard lock(mutex);
        return images.size();
    }
    // The flag changes under the mutex so that it cannot slip between the waiter's check and its
    // going to sleep, which would lose the wake-up.
    void release() {
        { std::lock_guard lock(mutex); holding = false; }
        changed.notify_all();
    }

    std::atomic<bool> visual{false};
    std::atomic<bool> ready{false};
    // Starts true, so a false reading can only come from a readyToCapture that ran off the main
    // thread.
    std::atomic<bool> readyOnMain{true};
    // Guards errors, images and holding against callbacks on the set-up and frame queues. Some
    // tests touch them without it, after a sync on the queue concerned or before a frame is asked
    // for.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<platform::Error> errors;
    std::vector<ImageRef> images;
    // Set it before asking for a frame. While it is true the delivery callback does not return, so
    // the frame queue can do nothing else.
    bool holding = false;
    // Runs in didFailWithError, on the thread that began (set before begin).
    std::function<void()> onFailure;
};

class CameraSessionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = std::make_shared<CaptureDevice>("back", "Back camera", platform::CaptureDevicePosition::back,
                                                 platform::CaptureDeviceCapabilities::full(),
                                                 platform::FrameSource::scriptedFrames(frames, 64, 48));
        useDevice(device);
        view = std::make_shared<CameraSessionView>(platform::Rect{0, 0, 320, 480});
        ui.window().addSubview(view);
    }
    // The order matters: the camera is stopped while the view can still name its manager, then the
    // view and the set-up queue go, then the main queue gets a turn without any waiting (a
    // condition that never holds, a limit of 0 ms), and the device list is reset last.
    void TearDown() override {
        stopAndSettle();
        view->removeFromSuperview();
        view.reset();
        setupQueue.reset();
        platform::runMainUntil([] { return false; }, 0ms);
        CaptureDevice::setDevicesForTesting(std::nullopt);
    }
    // Replaces the whole device list, so the next begin can find this camera and no other. It has
    // to be called before begin, and it leaves the fixture's device member as it was.
    void useDevice(std::shared_ptr<CaptureDevice> camera) {
        CaptureDevice::setDevicesForTesting(std::vector<std::shared_ptr<CaptureDevice>>{std::move(camera)});
    }
    // As the camera screen does: the client first, then begin on the set-up queue.
    void begin(bool withClient = true) {
        // A new client for each begin: the flags set by an earlier one would otherwise satisfy the
        // wait below at once. Without a client the object still exists but is not registered, and
        // its flags are left out of the wait.
        client = std::make_shared<RecordingClient>();
        if (withClient) view->setDelegate(client);
        setupQueue->async([v = view] { v->begin(); });
        // The main thread pumps its queue while it waits, so blocks posted to it during the begin
        // can run.
        ASSERT_TRUE(platform::runMainUntil([&] {
            return view->previewLayer() != nullptr && view->focalReticule() != nullptr &&
                   (!withClient || (client->ready.load() && client->visual.load()));
        }));
        // The conditions above can hold before the begin call has returned. This waits for the end
        // of its block, so the test does not race with the last steps of begin.
        setupQueue->sync([] {});
    }
    // Stops the view and waits for its camera's teardown, which runs on the frame queue (and
    // writes to the console): nothing of it may reach a later test.
    void stopAndSettle() {
        // Manager and queue are fetched before the stop and held here, so the wait does not depend
        // on what the view keeps afterwards. Before any begin the manager is null, stop does
        // nothing and there is nothing to wait for.
        auto manager = view->captureManager();
        auto queue = manager ? manager->imageProcessingQueue() : nullptr;
        view->stop();
        if (queue) queue->sync([] {});
    }
    // Counts frames the output handed to the manager, asked for or not, so it can be higher than
    // the client's image count. It needs a manager, hence a begin.
    int delivered() { return view->captureManager()->videoDataOutput()->deliveredCount(); }
    bool waitFor(const std::function<bool()>& condition) { return platform::runMainUntil(condition, 10s); }

    // Declared before the view, so it is destroyed after it.
    platform::uitest::UITestEnvironment ui;
    // The script behind the fixture's camera: a frame pushed here reaches the session that runs a
    // device made with it. The devices are declared as 64 by 48, and the pushed pictures have that
    // size.
    std::shared_ptr<platform::ScriptedFrames> frames = std::make_shared<platform::ScriptedFrames>();
    std::shared_ptr<CaptureDevice> device;
    std::shared_ptr<CameraSessionView> view;
    std::shared_ptr<RecordingClient> client;
    std::shared_ptr<platform::DispatchQueue> setupQueue = platform::DispatchQueue::makeSerial("setup");
};

TEST_F(CameraSessionViewTest, AfterBeginOnlyThePreviewShows) {
    begin();
    EXPECT_FALSE(client->readyOnMain.load());  // told on the set-up queue
    for (const platform::View* control :
         std::vector<const platform::View*>{view->cameraShutter().get(), view->topBarView().get(),
                                            view->cameraFlash().get(), view->cameraToggle().get(),
                                            view->cameraDismiss().get(), view->focalReticule().get()}) {
        EXPECT_TRUE(control->isHidden());
    }
    EXPECT_EQ(view->focalReticule()->frame().size, (platform::Size{60, 60}));
    EXPECT_EQ(view->cameraShutter()->tag(), 0);
    // The view is 320 by 480, so the shutter sits at half the width (160) and 60 above the bottom
    // edge (480 - 60 = 420).
    EXPECT_EQ(view->cameraShutter()->center(), (platform::Point{160, 420}));
    EXPECT_TRUE(view->cameraBeingUsed());
    EXPECT_EQ(view->captureManager()->previewLayer()->videoGravity(), platform::VideoGravity::resizeAspectFill);
}

// A request is a flag and not a count: both calls are spent on the first frame.
TEST_F(CameraSessionViewTest, TwoRequestsBeforeAFrameGiveOneFrame) {
    begin();
    platform::ConsoleCapture console;
    view->readyForFrame();
    view->readyForFrame();
    frames->push(cameratest::cornerPattern(64, 48, 2));
    ASSERT_TRUE(waitFor([&] { return client->imageCount() == 1; }));
    // Pushed only after the first image has arrived, so it meets a manager whose request is
    // already used up. Were requests counted, this frame would become a second image.
    frames->push(cameratest::cornerPattern(64, 48, 2));
    ASSERT_TRUE(waitFor([&] { return delivered() == 2; }));
    view->captureManager()->imageProcessingQueue()->sync([] {});
    EXPECT_EQ(client->imageCount(), 1u);
    const ImageRef& frame = client->images[0];
    EXPECT_EQ(frame->pixelWidth(), 64);
    // Two opposite corners, (0, 0) and the last pixel (63, 47), have different colours, so a
    // picture that was turned upside down or cut short would show.
    EXPECT_EQ(frame->argbAt(0, 0), cameratest::kRed);
    EXPECT_EQ(frame->argbAt(63, 47), cameratest::kWhite);
    const auto lines = console.lines();
    // One line of each kind means that the second frame was not even converted, rather than
    // converted and then held back.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Grab a frame from the sample buffer."), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Done grabbing frame, notify delegate."), 1);
}

TEST_F(CameraSessionViewTest, ARequestWithoutAClientIsSpentOnTheNextFrame) {
    begin(/*withClient*/ false);
    view->readyForFrame();
    frames->push(cameratest::cornerPattern(64, 48, 2));
    ASSERT_TRUE(waitFor([&] { return delivered() == 1; }));
    // The delivered count tells of the hand-over alone. The sync lets the manager finish with the
    // frame before its flag and its still image are read.
    view->captureManager()->imageProcessingQueue()->sync([] {});
    EXPECT_FALSE(view->captureManager()->shouldTakeFrame());
    EXPECT_NE(view->captureManager()->stillImage(), nullptr);  // grabbed, not delivered
}

TEST_F(CameraSessionViewTest, StopIsOnceAndANewBeginMakesANewManager) {
    auto idle = std::make_shared<CameraSessionView>(platform::Rect{0, 0, 10, 10});
    idle->stop();  // before any begin: nothing

    begin();
    // Manager, output and queue of the first begin are held in locals because the second begin
    // replaces the view's manager. Holding them also keeps their addresses in use, so the
    // inequality checks below cannot be upset by a new object placed where an old one was.
    auto first = view->captureManager();
    auto firstOutput = first->videoDataOutput();
    auto firstQueue = first->imageProcessingQueue();
    {
        platform::ConsoleCapture console;
        view->stop();
        view->stop();
        // The teardown runs on this queue and writes the counted line there; without the sync the
        // count could be taken too early.
        firstQueue->sync([] {});
        const auto lines = console.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Done cleaning up and stopping camera."), 1);
    }
    EXPECT_TRUE(first->isStopping());
    EXPECT_EQ(first->captureSession(), nullptr);
    EXPECT_EQ(view->previewLayer(), nullptr);  // taken out of the view

    begin();
    ASSERT_NE(view->captureManager(), first);
    EXPECT_NE(view->captureManager()->imageProcessingQueue(), firstQueue);
    view->readyForFrame();
    frames->push(cameratest::cornerPattern(64, 48, 2));
    ASSERT_TRUE(waitFor([&] { return client->imageCount() == 1; }));
    // Both sessions used the same device and script, so a zero here shows that the stopped one
    // took no part in the new frame.
    EXPECT_EQ(firstOutput->deliveredCount(), 0);
}

TEST_F(CameraSessionViewTest, AFailedInputIsToldAndTheSessionStillStarts) {
    device->setInputFailureForTesting(
        platform::captureError(platform::CaptureErrorCode::deviceNotAvailable, "No camera"));
    begin();
    // The failure is told on the set-up queue, which begin has already waited for, so the list is
    // complete here.
    ASSERT_EQ(client->errors.size(), 1u);
    EXPECT_EQ(client->errors[0].localizedDescription(), "No camera");
    EXPECT_TRUE(client->ready.load());
    EXPECT_TRUE(view->captureManager()->captureSession()->inputs().empty());
}

TEST_F(CameraSessionViewTest, TheFrameRateIsSetOnlyForAContinuousFocusCamera) {
    auto fixedFocus = platform::CaptureDeviceCapabilities::full();
    fixedFocus.focusModes = {platform::FocusMode::locked};
    device->setCapabilitiesForTesting(fixedFocus);
    begin();
    // An invalid duration is one that was not set: begin left the device's rate alone.
    EXPECT_FALSE(device->activeVideoMinFrameDuration().isValid());
    // The first manager must be done with the device before its capabilities change and a second
    // begin configures it.
    stopAndSettle();

    device->setCapabilitiesForTesting(platform::CaptureDeviceCapabilities::full());
    begin();
    // The shortest and the longest frame duration are both 1/20 s (50 ms), which pins the rate at
    // 20 frames a second.
    EXPECT_EQ(device->activeVideoMinFrameDuration(), (platform::MediaTime{1, 20}));
    EXPECT_EQ(device->activeVideoMaxFrameDuration(), (platform::MediaTime{1, 20}));
    EXPECT_EQ(device->focusMode(), platform::FocusMode::continuousAutoFocus);
}

TEST_F(CameraSessionViewTest, ALockFailureIsRecordedAndCaptureGoesOn) {
    device->setLockFailureForTesting(platform::captureError(platform::CaptureErrorCode::deviceNotConfigured, "busy"));
    begin();
    // One failed lock in the whole begin: configuring does not try again, and the rate that needed
    // the lock stays unset.
    EXPECT_EQ(device->lockFailureCount(), 1);
    EXPECT_FALSE(device->activeVideoMinFrameDuration().isValid());
    view->readyForFrame();
    frames->push(cameratest::cornerPattern(64, 48, 2));
    ASSERT_TRUE(waitFor([&] { return client->imageCount() == 1; }));
}

TEST_F(CameraSessionViewTest, AFrameThatComesWhileTheClientIsBusyIsDroppedAndLogged) {
    begin();
    platform::ConsoleCapture console;
    // Set before the request, so the callback for the first frame is certain to see it and hold
    // the frame queue.
    client->holding = true;
    view->readyForFrame();
    frames->push(cameratest::cornerPattern(64, 48, 2));
    ASSERT_TRUE(waitFor([&] { return client->imageCount() == 1; }));
    for (int i = 0; i < 3; ++i) frames->push(cameratest::cornerPattern(64, 48, 2));
    ASSERT_TRUE(waitFor([&] { return view->captureManager()->videoDataOutput()->droppedCount() == 3; }));
    // The hold has to end before TearDown, whose sync on the frame queue could not return while
    // the callback is blocked. The console line is looked for only now, when that queue can run
    // again.
    client->release();
    ASSERT_TRUE(waitFor([&] { return console.contains("Dropped a frame!"); }));
    EXPECT_EQ(delivered(), 1);
}

// A stop can land at any moment of a begin. Here it lands while the manager is being configured
// (the client hears of the failed input there and has the main queue stop the view): the camera
// that begin made never runs, and readyToCapture is not sent. The view never keeps that camera,
// so the fixture cannot wait for its teardown: the test waits for it itself.
TEST_F(CameraSessionViewTest, AStopWhileBeginConfiguresLeavesTheCameraOff) {
    platform::ConsoleCapture console;
    device->setInputFailureForTesting(platform::captureError(platform::CaptureErrorCode::deviceNotAvailable, "gone"));
    // The fixture's begin is not used here, since it waits for a readyToCapture that must not
    // come.
    client = std::make_shared<RecordingClient>();
    view->setDelegate(client);
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    // Runs on the set-up queue in the middle of the configuring. It posts the stop to the main
    // queue and blocks until that stop has returned, so begin goes on only with a view that is
    // already stopped. The limit of 10 seconds keeps a stop that never runs from blocking the
    // queue for good.
    client->onFailure = [&, v = view] {
        platform::DispatchQueue::main().async([&, v] {
            v->stop();
            // Taken after the stop and not around it, so stopped means that the whole call has
            // returned.
            std::lock_guard lock(mutex);
            stopped = true;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return stopped; });
    };
    setupQueue->async([v = view] { v->begin(); });
    // Pumping the main queue here is what runs the posted stop.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return stopped;
    }));
    // Lets begin run to its end; before that, a missing readyToCapture would prove nothing.
    setupQueue->sync([] {});
    EXPECT_FALSE(client->ready.load()) << "readyToCapture after the stop";
    auto manager = view->captureManager();
    // Either outcome will do: the view did not take the manager, or it has one that is stopping.
    EXPECT_TRUE(manager == nullptr || manager->isStopping()) << "the camera of a stopped view runs";
    EXPECT_TRUE(waitFor([&] { return console.contains("Done cleaning up and stopping camera."); }))
        << "the camera that begin made was not torn down";
}

// The manager's own half: a start that comes after the stop's teardown has taken the session
// does nothing.
TEST(CaptureSessionManagerTest, AStartAfterTheStopDoesNothing) {
    auto manager = CaptureSessionManager::make();
    manager->configureWithCameraType(true, {});
    auto queue = manager->imageProcessingQueue();
    manager->stop();
    queue->sync([] {});
    // Makes sure that the teardown is over, so the start below really meets a manager without a
    // session.
    ASSERT_EQ(manager->captureSession(), nullptr);
    manager->start();
    EXPECT_EQ(manager->captureSession(), nullptr);
}

// A frame the pipeline handed over before the stop, still waiting on the frame queue when the
// stop comes, is not delivered, though it was asked for.
TEST_F(CameraSessionViewTest, NothingIsDeliveredAfterTheStop) {
    begin();
    auto manager = view->captureManager();
    auto queue = manager->imageProcessingQueue();
    std::promise<void> release;
    // A shared future can be copied into the block, where a plain one could only be moved.
    auto released = release.get_future().share();
    queue->async([released] { released.wait(); });  // the frame queue is busy
    // Offered straight to the output and not through the script, so the frame is already waiting
    // when the stop comes. The frame queue then holds, in order, the blocking task, this frame and
    // the teardown.
    manager->videoDataOutput()->offerSampleBuffer(
        platform::SampleBuffer(platform::PixelBuffer::fromImage(cameratest::cornerPattern(64, 48, 2)), {}));
    // Asking after the offer still counts, because the frame has not been looked at yet. So it is
    // the stop, and not a missing request, that keeps the image from the client.
    view->readyForFrame();
    view->stop();
    release.set_value();
    queue->sync([] {});
    EXPECT_EQ(manager->videoDataOutput()->deliveredCount(), 1);  // handed to the manager, which dropped it
    EXPECT_EQ(client->imageCount(), 0u);
}

// With two cameras at the back, the one the session takes its frames from is the one whose
// frame rate is set and where a tap focuses; the other is left alone.
TEST_F(CameraSessionViewTest, OneCameraGivesTheFramesAndTakesTheFocusAndTheRate) {
    auto other = std::make_shared<CaptureDevice>("other", "Other camera", platform::CaptureDevicePosition::back,
                                                 platform::CaptureDeviceCapabilities::full(),
                                                 platform::FrameSource::scriptedFrames(frames, 64, 48));
    CaptureDevice::setDevicesForTesting(std::vector{device, other});
    begin();
    auto camera = view->captureManager()->activeCamera();
    ASSERT_NE(camera, nullptr);
    auto inputs = view->captureManager()->captureSession()->inputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0]->device(), camera);
    // The test does not assume which of the two cameras is chosen; it takes the session's choice
    // and checks the remaining one for changes.
    const auto& unused = camera == device ? other : device;
    EXPECT_EQ(camera->activeVideoMinFrameDuration(), (platform::MediaTime{1, 20}));
    EXPECT_FALSE(unused->activeVideoMinFrameDuration().isValid());
    // The cast is to a reference, so a recogniser of another kind throws and fails the test
    // instead of giving a null pointer.
    auto& tap = dynamic_cast<platform::TapGestureRecognizer&>(*view->gestureRecognizers().back());
    ASSERT_TRUE(tap.simulateTap({0, 0}));
    EXPECT_EQ(camera->focusPointOfInterest(), (platform::Point{0, 1}));
    // The middle is the value the device had before any tap.
    EXPECT_EQ(unused->focusPointOfInterest(), (platform::Point{0.5, 0.5}));
}

// A camera that another session holds, or whose pipeline cannot start, is a failure the client
// hears of, on the thread that began; the begin still ends with readyToCapture.
struct UnusableCase {
    const char* name;
    // A factory and not a device: the parameters are built when the tests are registered, before
    // any fixture is set up, while the camera should be made fresh inside the running test.
    std::function<std::shared_ptr<CaptureDevice>()> camera;
    platform::CaptureErrorCode code;
    // GoogleTest finds this overload and prints the case's name instead of the bytes of the
    // struct.
    friend void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }
};

class CameraUnusableTest : public CameraSessionViewTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(CameraUnusableTest, IsToldAsAFailure) {
    useDevice(GetParam().camera());
    begin();
    // Held to the end of the test body, and so released before TearDown waits for the queues.
    std::lock_guard lock(client->mutex);
    ASSERT_EQ(client->errors.size(), 1u);
    // The error carries its code as a plain number, which has a meaning only together with the
    // domain checked next.
    EXPECT_EQ(client->errors[0].code, static_cast<long>(GetParam().code));
    EXPECT_EQ(client->errors[0].domain, platform::captureErrorDomain);
    EXPECT_TRUE(client->ready.load());
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraUnusableTest,
    ::testing::Values(
        UnusableCase{"inUseElsewhere",
                     [] {
                         // The source is a working test pattern, so being held by another session
                         // is the only thing wrong with this camera.
                         auto camera = std::make_shared<CaptureDevice>(
                             "busy", "Busy camera", platform::CaptureDevicePosition::back,
                             platform::CaptureDeviceCapabilities::full(), platform::FrameSource::testPattern(64, 48, 30));
                         camera->setInUseByAnotherSessionForTesting(true);
                         return camera;
                     },
                     platform::CaptureErrorCode::deviceInUseByAnotherApplication},
        UnusableCase{"pipelineCannotStart",
                     [] {
                         // The image file does not exist, so the trouble shows when the pipeline
                         // starts and the expected code is sessionNotRunning.
                         return std::make_shared<CaptureDevice>(
                             "broken", "Broken camera", platform::CaptureDevicePosition::back,
                             platform::CaptureDeviceCapabilities::full(),
                             platform::FrameSource::imageFiles({"/nonexistent/frame.png"}, 64, 48, 30));
                     },
                     platform::CaptureErrorCode::sessionNotRunning}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A camera that fails while it runs (the test source ends as an unplugged camera does): the
// client hears of it on the frame queue, once, though the pipeline reports the failure again.
TEST_F(CameraSessionViewTest, ARunningCameraThatFailsIsToldOnce) {
    begin();
    auto manager = view->captureManager();
    ASSERT_TRUE(manager->captureSession()->isRunning());
    // Returns a copy made under the mutex, because the main thread polls the list while the frame
    // queue may be adding to it.
    auto failures = [&] {
        std::lock_guard lock(client->mutex);
        return client->errors;
    };
    frames->push(cameratest::cornerPattern(64, 48, 2));
    ASSERT_TRUE(waitFor([&] { return delivered() == 1; }));
    ASSERT_TRUE(failures().empty());
    frames->fail("The camera was unplugged.");
    ASSERT_TRUE(waitFor([&] { return !failures().empty(); })) << "the failure was not told";
    // The second report has a different text. One error with the first text therefore shows that
    // the later report neither added to the first nor replaced it.
    manager->captureSession()->pipelineFailed("Internal data stream error.");
    manager->imageProcessingQueue()->sync([] {});
    const auto told = failures();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].code, static_cast<long>(platform::CaptureErrorCode::sessionNotRunning));
    EXPECT_EQ(told[0].localizedDescription(), "The camera was unplugged.");
}

// After the stop has begun, a failure of the camera is not told.
TEST_F(CameraSessionViewTest, AFailureAfterTheStopIsNotTold) {
    begin();
    auto manager = view->captureManager();
    // Held here because the teardown takes the session away from the manager.
    auto session = manager->captureSession();
    auto queue = manager->imageProcessingQueue();
    std::promise<void> release;
    auto released = release.get_future().share();
    queue->async([released] { released.wait(); });  // the teardown waits behind this
    view->stop();
    // The teardown is still stuck behind the blocking task, so the session is intact at this
    // point. What silences the failure is that the stop has begun, not that the session is gone.
    session->pipelineFailed("The camera was unplugged.");
    release.set_value();
    queue->sync([] {});
    std::lock_guard lock(client->mutex);
    EXPECT_TRUE(client->errors.empty());
}

// The main queue's stop and the set-up queue's stop (the camera screen's, for a stop that came
// while the camera started) may run at once: one teardown.
TEST_F(CameraSessionViewTest, StopsFromTwoThreadsAtOnceTearDownOnce) {
    begin();
    auto queue = view->captureManager()->imageProcessingQueue();
    platform::ConsoleCapture console;
    setupQueue->async([v = view] { v->stop(); });
    view->stop();
    // The set-up queue comes first: its stop may be the one that queues the teardown, and only
    // after that does a sync on the frame queue cover it.
    setupQueue->sync([] {});
    queue->sync([] {});
    const auto lines = console.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Done cleaning up and stopping camera."), 1);
}

// The tap is in view points (320 by 480), the interest in fractions from 0 to 1 with the axes
// turned: both cases fit x = tapY / 480 and y = 1 - tapX / 320. The centre (160, 240) gives (0.5,
// 0.5), and (0, 0) gives (0, 1).
struct FocusCase {
    const char* name;
    platform::Point tap;
    platform::Point interest;
};

class CameraFocusTest : public CameraSessionViewTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(CameraFocusTest, ATapFocusesThereAndShowsTheReticule) {
    begin();
    auto& tap = dynamic_cast<platform::TapGestureRecognizer&>(*view->gestureRecognizers().back());
    ASSERT_TRUE(tap.simulateTap(GetParam().tap));
    EXPECT_EQ(device->focusPointOfInterest(), GetParam().interest);
    EXPECT_EQ(device->exposurePointOfInterest(), GetParam().interest);
    // The tap replaces the continuous focus that begin had set on this camera.
    EXPECT_EQ(device->focusMode(), platform::FocusMode::autoFocus);
    EXPECT_EQ(device->whiteBalanceMode(), platform::WhiteBalanceMode::autoWhiteBalance);
    EXPECT_FALSE(view->focalReticule()->isHidden());
    EXPECT_EQ(view->focalReticule()->center(), GetParam().tap);
    EXPECT_TRUE(view->animationInProgress());
    // The test clock moves 800 ms in two steps, after which the reticule's animation must be over.
    ui.advance(400ms);
    ui.advance(400ms);
    EXPECT_FALSE(view->animationInProgress());
}

INSTANTIATE_TEST_SUITE_P(Points, CameraFocusTest,
                         ::testing::Values(FocusCase{"centre", {160, 240}, {0.5, 0.5}},
                                           FocusCase{"topLeft", {0, 0}, {0, 1}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CameraSessionViewTest, WithoutAFocusPointTheReticuleShowsAndTheFocusStays) {
    auto noPoint = platform::CaptureDeviceCapabilities::full();
    noPoint.focusPointOfInterestSupported = false;
    device->setCapabilitiesForTesting(noPoint);
    begin();
    auto& tap = dynamic_cast<platform::TapGestureRecognizer&>(*view->gestureRecognizers().back());
    ASSERT_TRUE(tap.simulateTap({30, 40}));
    // Had the tap been applied, the point would have moved to about (0.08, 0.91), from 40 / 480
    // and 1 - 30 / 320, far enough from the middle to be noticed.
    EXPECT_EQ(device->focusPointOfInterest(), (platform::Point{0.5, 0.5}));
    EXPECT_FALSE(view->focalReticule()->isHidden());
}

TEST_F(CameraSessionViewTest, AFocusWhoseLockFailsShowsNothing) {
    begin();
    // Set after begin, so the configuring gets its lock and only the tap meets the failure. Unlike
    // a camera without focus points, which still shows the reticule, a failed lock shows nothing.
    device->setLockFailureForTesting(platform::captureError(platform::CaptureErrorCode::deviceNotConfigured, "busy"));
    auto& tap = dynamic_cast<platform::TapGestureRecognizer&>(*view->gestureRecognizers().back());
    ASSERT_TRUE(tap.simulateTap({30, 40}));
    EXPECT_TRUE(view->focalReticule()->isHidden());
    EXPECT_FALSE(view->animationInProgress());
    EXPECT_EQ(view->gestureRecognizers().size(), 1u);  // the composition's one focus recogniser
}

TEST_F(CameraSessionViewTest, ThePreviewFollowsTheStatusBarOrientation) {
    begin();
    struct Case {
        platform::InterfaceOrientation statusBar;
        platform::VideoOrientation preview;
    };
    // An unknown orientation falls back to portrait; the others keep their names.
    const Case cases[] = {
        {platform::InterfaceOrientation::unknown, platform::VideoOrientation::portrait},
        {platform::InterfaceOrientation::portrait, platform::VideoOrientation::portrait},
        {platform::InterfaceOrientation::portraitUpsideDown, platform::VideoOrientation::portraitUpsideDown},
        {platform::InterfaceOrientation::landscapeRight, platform::VideoOrientation::landscapeRight},
        {platform::InterfaceOrientation::landscapeLeft, platform::VideoOrientation::landscapeLeft},
    };
    for (const auto& c : cases) {
        // The status bar is set before the notification is posted: the notification only prompts
        // the view to look, and the expected value follows the status bar.
        platform::Application::shared().setStatusBarOrientation(c.statusBar);
        platform::NotificationCenter::defaultCenter().post(
            platform::Application::deviceOrientationDidChangeNotification);
        ui.pump();
        EXPECT_EQ(view->previewLayer()->connection()->videoOrientation(), c.preview)
            << static_cast<int>(c.statusBar);
    }
}

TEST(CaptureSessionManagerTest, ConversionKeepsThePixelsOfPaddedRowsAndUnlocks) {
    const platform::Image pattern = cameratest::distinctImage(13, 5);
    // Each row has 13 * 4 = 52 bytes of pixels and 12 of padding, 64 in all. A conversion that
    // took the rows as packed would read row 1 from byte 52 instead of 64 and drift 12 bytes
    // further with every row.
    auto buffer = platform::PixelBuffer::fromImage(pattern, 13 * 4 + 12);
    ASSERT_TRUE(buffer);
    auto image = CaptureSessionManager::newImageFromSampleBuffer(platform::SampleBuffer(buffer, {}));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, pattern);
    // Each lock taken to read the pixels has been matched by an unlock.
    EXPECT_EQ(buffer->lockCount(), 0);
}

// The real pipeline: a synthetic source's frames reach the view, which draws them.
TEST_F(CameraSessionViewTest, ATestPatternIsDrawnLiveInTheView) {
    auto pattern = std::make_shared<CaptureDevice>("pattern", "Test camera", platform::CaptureDevicePosition::back,
                                                   platform::CaptureDeviceCapabilities::full(),
                                                   platform::FrameSource::testPattern(64, 48, 30, /*red*/ 4));
    useDevice(pattern);
    begin();
    // Cleared first, so a later needsDisplay comes from something that happened after this point,
    // such as a new frame.
    view->clearNeedsDisplay();
    ASSERT_TRUE(waitFor([&] { return view->previewLayer()->framesShown() >= 2 && view->needsDisplay(); }));
    auto picture = platform::snapshot(*view, 1);
    ASSERT_TRUE(picture);
    // The middle of the 320 by 480 view; at scale 1 a point is a pixel. The limits below leave
    // room for small colour shifts on the way through the pipeline.
    const platform::Color centre = picture->pixel(160, 240);
    EXPECT_GT(centre.red, 0.9);
    EXPECT_LT(centre.green, 0.1);
    EXPECT_LT(centre.blue, 0.1);
}

}  // namespace
