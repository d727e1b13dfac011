/*
 * Checks camera permission, device configuration, frame delivery and running capture sessions.
 * Frames reach a recording delegate in one of three ways: offered straight to an output, handed to
 * a session's distribute(), or sent through a real pipeline from a scripted or generated source.
 * Delivery happens on dispatch queues and other threads, so tests wait for frames or drain the
 * queue before they count. Permission scripts, the device list, the node lister and the default
 * notification centre are shared by the whole process, so tests restore what they changed.
 */
#include "platform/media/CameraAuthorization.hpp"
#include "platform/media/CaptureSession.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/media/MediaTestSupport.hpp"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// --- Authorisation

struct AuthorizationCase {
    AuthorizationStatus status;
    // The answer the scripted prompt would give. It matters only when the status is notDetermined.
    bool grantsWhenAsked;
    bool expectedGranted;
    AuthorizationStatus expectedAfter;
    // How often the user was asked: once for an undetermined status, otherwise not at all.
    int expectedPrompts;
};

// Gives GoogleTest a name for each case. Such names must be unique and made of letters, digits and
// underscores, and notDetermined appears twice in the table, so the scripted answer is added to
// the status.
std::string caseName(const AuthorizationCase& c) {
    std::string status;
    switch (c.status) {
        case AuthorizationStatus::notDetermined: status = "notDetermined"; break;
        case AuthorizationStatus::restricted: status = "restricted"; break;
        case AuthorizationStatus::denied: status = "denied"; break;
        case AuthorizationStatus::authorized: status = "authorized"; break;
    }
    return status + (c.grantsWhenAsked ? "Granting" : "Refusing");
}

class CameraAuthorizationTest : public ::testing::TestWithParam<AuthorizationCase> {
protected:
    // The script and the prompt count live in static state, so they would leak into the next case
    // without this reset.
    void TearDown() override { CameraAuthorization::resetForTesting(); }
};

TEST_P(CameraAuthorizationTest, RequestAnswersFromTheStatusAndAsksOnlyWhenUndetermined) {
    const auto& c = GetParam();
    CameraAuthorization::setScriptForTesting(c.status, c.grantsWhenAsked);
    // Carries the result out of the handler, which runs on another thread. A promise accepts one
    // value, so a second call of the handler would throw.
    std::promise<std::pair<bool, bool>> answer;  // granted, on the main thread
    CameraAuthorization::requestAccess(MediaType::video, [&](bool granted) {
        answer.set_value({granted, isMainThread()});
    });
    // Taking the future after the request is fine: a value already set is kept in the shared
    // state.
    auto future = answer.get_future();
    // The wait is bounded, so a handler that does not run fails the test instead of hanging it.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    auto [granted, onMain] = future.get();
    EXPECT_EQ(granted, c.expectedGranted);
    // The handler runs off the main thread, so a caller that needs the main thread has to switch
    // to it itself.
    EXPECT_FALSE(onMain);
    // An undetermined status turns into the answer given, and the other statuses stay as they
    // were.
    EXPECT_EQ(CameraAuthorization::authorizationStatus(MediaType::video), c.expectedAfter);
    EXPECT_EQ(CameraAuthorization::promptCount(), c.expectedPrompts);
}

// In the authorized and denied rows the scripted answer contradicts the status, which shows that
// it is not consulted: authorized with a refusing script still grants.
INSTANTIATE_TEST_SUITE_P(
    Statuses, CameraAuthorizationTest,
    ::testing::Values(
        AuthorizationCase{AuthorizationStatus::notDetermined, true, true, AuthorizationStatus::authorized, 1},
        AuthorizationCase{AuthorizationStatus::notDetermined, false, false, AuthorizationStatus::denied, 1},
        AuthorizationCase{AuthorizationStatus::authorized, false, true, AuthorizationStatus::authorized, 0},
        AuthorizationCase{AuthorizationStatus::denied, true, false, AuthorizationStatus::denied, 0},
        AuthorizationCase{AuthorizationStatus::restricted, true, false, AuthorizationStatus::restricted, 0}),
    [](const ::testing::TestParamInfo<AuthorizationCase>& testInfo) { return caseName(testInfo.param); });

// --- Devices and inputs

TEST(CaptureDeviceTest, LockFailuresAreCountedAndLeaveTheStateAlone) {
    CaptureDevice device("cam", "Camera", CaptureDevicePosition::back, CaptureDeviceCapabilities::full(),
                         FrameSource::testPattern(64, 48, 30));
    device.setLockFailureForTesting(captureError(CaptureErrorCode::deviceNotConfigured, "busy"));
    Error error;
    EXPECT_FALSE(device.lockForConfiguration(&error));
    // The error pointer is optional, and a failure without it is counted just the same.
    EXPECT_FALSE(device.lockForConfiguration());
    EXPECT_EQ(error.code, static_cast<long>(CaptureErrorCode::deviceNotConfigured));
    EXPECT_EQ(device.lockFailureCount(), 2);
    // A failed attempt must not leave the device locked, or the later attempt would start from a
    // wrong state.
    EXPECT_FALSE(device.isLockedForConfiguration());

    // An empty optional removes the scripted failure, so the same device can be locked now.
    device.setLockFailureForTesting(std::nullopt);
    ASSERT_TRUE(device.lockForConfiguration());
    // Settings are changed between a successful lock and the unlock, the order callers must
    // follow.
    device.setFocusMode(FocusMode::continuousAutoFocus);
    device.setActiveVideoMinFrameDuration({1, 20});
    device.setVideoZoomFactor(10);  // beyond the device's 4x
    device.unlockForConfiguration();
    EXPECT_EQ(device.focusMode(), FocusMode::continuousAutoFocus);
    EXPECT_EQ(device.activeVideoMinFrameDuration(), (MediaTime{1, 20}));
    EXPECT_EQ(device.videoZoomFactor(), 4);
}

TEST(CaptureDeviceTest, UnsupportedModesAndPointsAreRefused) {
    // Default capabilities support none of the modes set below. The lock still succeeds, so what
    // is refused is the single setting.
    CaptureDevice device("cam", "Camera", CaptureDevicePosition::back, CaptureDeviceCapabilities{},
                         FrameSource::testPattern(64, 48, 30));
    ASSERT_TRUE(device.lockForConfiguration());
    device.setFocusMode(FocusMode::autoFocus);
    device.setFocusPointOfInterest({0.1, 0.9});
    device.setTorchMode(TorchMode::on);
    device.unlockForConfiguration();
    // Refused settings are dropped without an error, and the device keeps its starting values:
    // focus locked, point in the middle, torch off.
    EXPECT_EQ(device.focusMode(), FocusMode::locked);
    EXPECT_EQ(device.focusPointOfInterest(), (Point{0.5, 0.5}));
    EXPECT_EQ(device.torchMode(), TorchMode::off);
}

TEST(CaptureDeviceInputTest, FailsWithoutADeviceOrWithTheScriptedError) {
    Error error;
    // A missing device gives null and an error, not a crash, so callers can pass on the result of
    // a device lookup directly.
    EXPECT_EQ(CaptureDeviceInput::make(nullptr, &error), nullptr);
    EXPECT_EQ(error.code, static_cast<long>(CaptureErrorCode::deviceNotAvailable));

    auto device = std::make_shared<CaptureDevice>("cam", "Camera", CaptureDevicePosition::back,
                                                  CaptureDeviceCapabilities{}, FrameSource::testPattern(64, 48, 30));
    device->setInputFailureForTesting(captureError(CaptureErrorCode::deviceInUseByAnotherApplication, "taken"));
    EXPECT_EQ(CaptureDeviceInput::make(device, &error), nullptr);
    EXPECT_EQ(error.code, static_cast<long>(CaptureErrorCode::deviceInUseByAnotherApplication));

    // Clears the scripted failure, since the rest of the test needs a working input.
    device->setInputFailureForTesting(std::nullopt);
    auto input = CaptureDeviceInput::make(device, &error);
    ASSERT_NE(input, nullptr);
    auto session = CaptureSession::make();
    // Use by another session does not matter when the input is made; it is checked when the input
    // is to be added.
    device->setInUseByAnotherSessionForTesting(true);
    EXPECT_FALSE(session->canAddInput(*input));
    device->setInUseByAnotherSessionForTesting(false);
    EXPECT_TRUE(session->canAddInput(*input));
    // Adding the input changes the answer for that same input from true to false.
    session->addInput(input);
    EXPECT_FALSE(session->canAddInput(*input));  // one camera at a time
}

TEST(CaptureDeviceTest, TheDefaultDeviceIsTheFirstBackCameraOfTheList) {
    auto front = std::make_shared<CaptureDevice>("f", "Front", CaptureDevicePosition::front,
                                                 CaptureDeviceCapabilities{}, FrameSource::testPattern(8, 8, 30));
    auto back1 = std::make_shared<CaptureDevice>("b1", "Back 1", CaptureDevicePosition::back,
                                                 CaptureDeviceCapabilities{}, FrameSource::testPattern(8, 8, 30));
    auto back2 = std::make_shared<CaptureDevice>("b2", "Back 2", CaptureDevicePosition::back,
                                                 CaptureDeviceCapabilities{}, FrameSource::testPattern(8, 8, 30));
    // The front camera comes first on purpose, so taking the first device of the list would be
    // wrong. Of the two back cameras the earlier one wins.
    CaptureDevice::setDevicesForTesting(std::vector{front, back1, back2});
    EXPECT_EQ(CaptureDevice::defaultDevice(MediaType::video), back1);
    // An empty list is not the same as no list: it means a machine without cameras, so there is no
    // default device.
    CaptureDevice::setDevicesForTesting(std::vector<std::shared_ptr<CaptureDevice>>{});
    EXPECT_EQ(CaptureDevice::defaultDevice(MediaType::video), nullptr);
    // Goes back to the normal device search, which also undoes the change for later tests.
    CaptureDevice::setDevicesForTesting(std::nullopt);
    EXPECT_NE(CaptureDevice::defaultDevice(MediaType::video), nullptr);  // a camera, or the test camera
}

// Of the machine's video nodes only those that capture video are cameras (a webcam's metadata
// node is not); without any, the test camera stands in.
TEST(CaptureDeviceTest, OnlyNodesThatCaptureVideoAreListed) {
    struct Case {
        const char* name;
        // A path, and whether that node captures video.
        std::vector<VideoDeviceNode> nodes;
        std::vector<std::string> paths;  // empty: the test camera
    };
    const Case cases[] = {
        {"webcamWithMetadataNode", {{"/dev/video0", true}, {"/dev/video1", false}}, {"/dev/video0"}},
        {"twoWebcams",
         {{"/dev/video0", true}, {"/dev/video1", false}, {"/dev/video2", true}, {"/dev/video3", false}},
         {"/dev/video0", "/dev/video2"}},
        {"onlyMetadata", {{"/dev/video0", false}}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda refers to the current case without copying it, so it must be replaced before
        // cases goes out of scope.
        CaptureDevice::setVideoNodeListerForTesting([&c] { return c.nodes; });
        // Clearing the scripted list after setting the lister makes devices() work from the nodes
        // of this case.
        CaptureDevice::setDevicesForTesting(std::nullopt);
        std::vector<std::string> paths;
        for (const auto& device : CaptureDevice::devices()) {
            // The test camera has another kind of source, so it adds no path and an empty list
            // stands for it.
            if (device->frameSource().kind == FrameSource::Kind::videoDevice) paths.push_back(device->frameSource().devicePath);
        }
        EXPECT_EQ(paths, c.paths);
        if (c.paths.empty()) {
            ASSERT_EQ(CaptureDevice::devices().size(), 1u);
            EXPECT_EQ(CaptureDevice::devices()[0]->uniqueID(), "norvalix.testcamera.back");
        }
    }
    // Puts back the normal lister and then the device search. Otherwise later tests would call a
    // lambda whose captured case no longer exists.
    CaptureDevice::setVideoNodeListerForTesting(nullptr);
    CaptureDevice::setDevicesForTesting(std::nullopt);
}

// --- The video data output, fed directly

SampleBuffer frameNumber(int n) {
    // The number sits in the low colour bits under full alpha, and also serves as the timestamp in
    // nanoseconds, by which a test can recognise the frame.
    auto image = *Image::fromPixels(2, 2, std::vector<std::uint32_t>(4, 0xFF000000u | static_cast<std::uint32_t>(n)));
    return SampleBuffer(PixelBuffer::fromImage(image), std::chrono::nanoseconds(n));
}

TEST(VideoDataOutputTest, LateFramesAreDroppedNotQueued) {
    auto output = VideoDataOutput::make();
    auto delegate = std::make_shared<mediatest::RecordingDelegate>();
    auto queue = DispatchQueue::makeSerial("frames");
    output->setSampleBufferDelegate(delegate, queue);

    // The held delegate blocks the serial queue inside frame 0, which makes the frames after it
    // late on every run.
    delegate->hold();
    output->offerSampleBuffer(frameNumber(0));
    // Without this wait the next frames could be offered before frame 0 has reached the delegate,
    // and the number of drops would vary.
    ASSERT_TRUE(delegate->waitForFrames(1));
    for (int n = 1; n <= 5; ++n) output->offerSampleBuffer(frameNumber(n));  // all late
    delegate->release();
    // Drops are reported to the delegate as well as counted by the output, so both are checked.
    ASSERT_TRUE(delegate->waitForDrops(5));
    // An empty block on a serial queue runs after everything queued before it, so a frame queued
    // by mistake would have arrived by now.
    queue->sync([] {});
    EXPECT_EQ(delegate->frames().size(), 1u);
    EXPECT_EQ(output->droppedCount(), 5);

    // Once the delegate is free, the next frame goes through.
    output->offerSampleBuffer(frameNumber(6));
    ASSERT_TRUE(delegate->waitForFrames(2));
    // The second frame received is number 6, so none of 1 to 5 slipped in between.
    EXPECT_EQ(delegate->frames()[1].presentationTimeStamp(), std::chrono::nanoseconds(6));
}

TEST(VideoDataOutputTest, WithoutDiscardingEveryFrameWaitsItsTurn) {
    auto output = VideoDataOutput::make();
    // With discarding off, frames offered while the delegate is busy are queued.
    output->setAlwaysDiscardsLateVideoFrames(false);
    auto delegate = std::make_shared<mediatest::RecordingDelegate>();
    auto queue = DispatchQueue::makeSerial("frames");
    output->setSampleBufferDelegate(delegate, queue);
    delegate->hold();
    output->offerSampleBuffer(frameNumber(0));
    ASSERT_TRUE(delegate->waitForFrames(1));
    for (int n = 1; n <= 3; ++n) output->offerSampleBuffer(frameNumber(n));
    delegate->release();
    // Frame 0 and the three that waited make four.
    ASSERT_TRUE(delegate->waitForFrames(4));
    EXPECT_EQ(delegate->drops(), 0);
}

TEST(VideoDataOutputTest, AGoneDelegateReceivesNothing) {
    auto output = VideoDataOutput::make();
    auto queue = DispatchQueue::makeSerial("frames");
    {
        // The output does not keep its delegate alive, so leaving this block destroys it. Owners
        // must hold the delegate for as long as they want frames.
        auto delegate = std::make_shared<mediatest::RecordingDelegate>();
        output->setSampleBufferDelegate(delegate, queue);
    }
    output->offerSampleBuffer(frameNumber(1));
    // Lets a delivery that was wrongly queued run before the count is read.
    queue->sync([] {});
    EXPECT_EQ(output->deliveredCount(), 0);
}

TEST(CaptureSessionTest, AnInterruptedSessionDeliversNothingUntilItEnds) {
    auto session = CaptureSession::make();
    auto output = VideoDataOutput::make();
    auto delegate = std::make_shared<mediatest::RecordingDelegate>();
    auto queue = DispatchQueue::makeSerial("frames");
    output->setSampleBufferDelegate(delegate, queue);
    // The session has no input; distribute() below stands in for a camera.
    session->addOutput(output);
    std::vector<std::string> seen;
    std::mutex seenMutex;
    // Locks because the observer may be called from another thread than the one that reads the
    // names.
    auto record = [&](const Notification& n) { std::lock_guard l(seenMutex); seen.push_back(n.name); };
    auto t1 = NotificationCenter::defaultCenter().addObserver(CaptureSession::wasInterruptedNotification, record);
    auto t2 = NotificationCenter::defaultCenter().addObserver(CaptureSession::interruptionEndedNotification, record);

    session->simulateInterruption();
    session->distribute(frameNumber(1));
    // Drains the queue first, since a zero count would prove nothing while a frame might still be
    // on its way.
    queue->sync([] {});
    EXPECT_EQ(output->deliveredCount(), 0);
    session->endInterruption();
    session->distribute(frameNumber(2));
    ASSERT_TRUE(delegate->waitForFrames(1));
    // The notification centre outlives the test and the observers hold references to its locals,
    // so they must be removed before it ends.
    NotificationCenter::defaultCenter().removeObserver(t1);
    NotificationCenter::defaultCenter().removeObserver(t2);
    // The order counts too: the interruption comes first and its end second.
    EXPECT_EQ(seen, (std::vector<std::string>{CaptureSession::wasInterruptedNotification,
                                               CaptureSession::interruptionEndedNotification}));
}

// --- Real pipelines (GStreamer)

std::shared_ptr<CaptureSession> runningSession(const std::shared_ptr<CaptureDevice>& device,
                                               const std::shared_ptr<VideoDataOutput>& output) {
    // Builds a session and starts it. The input and output are added as one configuration, and
    // starting comes after the commit. A source that cannot be opened still yields a session, but
    // one that does not run, so callers check isRunning().
    auto session = CaptureSession::make();
    session->beginConfiguration();
    session->addInput(CaptureDeviceInput::make(device));
    session->addOutput(output);
    session->commitConfiguration();
    session->startRunning();
    return session;
}

TEST(CapturePipelineTest, PushedFramesArriveAsBGRAInTheSensorsOrientation) {
    auto frames = std::make_shared<ScriptedFrames>();
    // A portrait picture arrives turned a quarter counter-clockwise, landscape.
    auto device = std::make_shared<CaptureDevice>("s", "Scripted", CaptureDevicePosition::back,
                                                  CaptureDeviceCapabilities{},
                                                  FrameSource::scriptedFrames(frames, 40, 20));
    auto output = VideoDataOutput::make();
    auto delegate = std::make_shared<mediatest::RecordingDelegate>();
    // The delegate is set before the session starts, so it is in place for the first frame.
    output->setSampleBufferDelegate(delegate, DispatchQueue::makeSerial("frames"));
    auto session = runningSession(device, output);
    ASSERT_TRUE(session->isRunning());

    // The upright picture is 20 by 40, while the source was declared 40 by 20, so the frame has to
    // be turned on its way.
    frames->push(mediatest::cornerImage(20, 40));
    ASSERT_TRUE(delegate->waitForFrames(1));
    const auto buffer = delegate->frames()[0].imageBuffer();
    ASSERT_EQ(buffer->width(), 40);
    ASSERT_EQ(buffer->height(), 20);
    // Rows may be padded, so code that walks the memory must step by bytesPerRow() and not by 160.
    EXPECT_GE(buffer->bytesPerRow(), 40 * 4);
    auto image = buffer->makeImage();
    ASSERT_TRUE(image);
    // Upright top-left (red) goes to the bottom left; top-right (green) to the top left.
    EXPECT_EQ(image->argbAt(0, 19), mediatest::kTopLeft);
    // An upright pixel (x, y) lands at (y, 19 - x): the top right (19, 0) goes to (0, 0), the
    // bottom left (0, 39) to (39, 19) and the bottom right (19, 39) to (39, 0).
    EXPECT_EQ(image->argbAt(0, 0), mediatest::kTopRight);
    EXPECT_EQ(image->argbAt(39, 19), mediatest::kBottomLeft);
    EXPECT_EQ(image->argbAt(39, 0), mediatest::kBottomRight);
    session->stopRunning();
    EXPECT_FALSE(session->isRunning());
}

// The test source fails as an unplugged camera does, while its frames come: the running session
// posts a runtime error (its own object, the text), and keeps the error.
TEST(CapturePipelineTest, AFailureOfARunningSourceIsARuntimeErrorOfItsSession) {
    auto frames = std::make_shared<ScriptedFrames>();
    auto device = std::make_shared<CaptureDevice>("s", "Scripted", CaptureDevicePosition::back,
                                                  CaptureDeviceCapabilities{},
                                                  FrameSource::scriptedFrames(frames, 40, 20));
    auto output = VideoDataOutput::make();
    auto delegate = std::make_shared<mediatest::RecordingDelegate>();
    output->setSampleBufferDelegate(delegate, DispatchQueue::makeSerial("frames"));
    // Guards errors, which the observer fills from another thread while the test waits.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<CaptureSession*, std::string>> errors;
    // Declared after the mutex, the condition and the vector, so on an early return the observer
    // is removed before the things it refers to are destroyed.
    ScopedObserver observer(NotificationCenter::defaultCenter(),
                            NotificationCenter::defaultCenter().addObserver(
                                CaptureSession::runtimeErrorNotification, [&](const Notification& notification) {
                                    // Given a pointer, any_cast returns null for another type
                                    // instead of throwing, so a wrong sender shows up as a failed
                                    // comparison below.
                                    auto* sender = std::any_cast<CaptureSession*>(&notification.object);
                                    std::lock_guard lock(mutex);
                                    errors.emplace_back(sender ? *sender : nullptr,
                                                        notification.userInfo.value("error", ""));
                                    changed.notify_all();
                                }));
    auto session = runningSession(device, output);
    ASSERT_TRUE(session->isRunning());
    frames->push(mediatest::cornerImage(40, 20));
    // A frame must have arrived before the source fails, so that the failure hits a running
    // session and not one still starting.
    ASSERT_TRUE(delegate->waitForFrames(1));
    frames->fail("The camera was unplugged.");
    {
        std::unique_lock lock(mutex);
        // The condition is tested before waiting, so an error posted earlier is not missed, and an
        // accidental wake-up does not end the wait.
        EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return !errors.empty(); })) << "no runtime error";
    }
    // Removes the observer before the count is checked, now that the error has arrived.
    observer.reset();
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, session.get());
        EXPECT_EQ(errors[0].second, "The camera was unplugged.");
    }
    ASSERT_TRUE(session->lastRuntimeError());
    // The code says that the session stopped working; the cause is found in the text, which comes
    // from the source.
    EXPECT_EQ(session->lastRuntimeError()->code, static_cast<long>(CaptureErrorCode::sessionNotRunning));
    EXPECT_EQ(session->lastRuntimeError()->localizedDescription(), "The camera was unplugged.");
    session->stopRunning();
}

TEST(CapturePipelineTest, ALockFailureLeavesTheTestPatternRunning) {
    auto device = std::make_shared<CaptureDevice>("p", "Pattern", CaptureDevicePosition::back,
                                                  CaptureDeviceCapabilities::full(),
                                                  FrameSource::testPattern(64, 48, 30));
    // The failure concerns configuring only. Frames do not need the lock, so an app that cannot
    // set the focus still gets its picture.
    device->setLockFailureForTesting(captureError(CaptureErrorCode::deviceNotConfigured, "busy"));
    EXPECT_FALSE(device->lockForConfiguration());
    auto output = VideoDataOutput::make();
    auto delegate = std::make_shared<mediatest::RecordingDelegate>();
    output->setSampleBufferDelegate(delegate, DispatchQueue::makeSerial("frames"));
    auto session = runningSession(device, output);
    // Three frames show a continuing stream and not just a first picture.
    ASSERT_TRUE(delegate->waitForFrames(3));
    EXPECT_EQ(device->lockFailureCount(), 1);
    EXPECT_EQ(delegate->frames()[0].imageBuffer()->width(), 64);
    // Removing the input ends the frames; the session still counts as running.
    session->removeInput(session->inputs().front().get());
    // isRunning() tells whether the session was started, not whether frames are coming in.
    EXPECT_TRUE(session->isRunning());
    session->stopRunning();
}

TEST(CapturePipelineTest, AnUnreadableSourceIsARuntimeErrorAndTheSessionDoesNotRun) {
    // The file does not exist, so the pipeline fails while the session starts and not later.
    auto device = std::make_shared<CaptureDevice>(
        "f", "Files", CaptureDevicePosition::back, CaptureDeviceCapabilities{},
        FrameSource::imageFiles({"/nonexistent/frame.png"}, 64, 48, 30));
    std::atomic<int> errors{0};
    // The observer may stop the session from inside the report: the report comes after the
    // session has let go of its own lock.
    auto token = NotificationCenter::defaultCenter().addObserver(
        CaptureSession::runtimeErrorNotification, [&](const Notification& notification) {
            ++errors;
            // Stops the sender from inside its own report, which would deadlock if the session
            // still held a plain mutex while posting.
            if (auto* sender = std::any_cast<CaptureSession*>(&notification.object)) (*sender)->stopRunning();
        });
    auto output = VideoDataOutput::make();
    // Nothing waits after this call, so the checks below rely on the error being reported before
    // startRunning() returns.
    auto session = runningSession(device, output);
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_FALSE(session->isRunning());
    // One failed start makes one report, even though the observer itself calls stopRunning().
    EXPECT_EQ(errors.load(), 1);
    // The error stays readable after the stop, so code without an observer can still learn why the
    // session is not running.
    ASSERT_TRUE(session->lastRuntimeError());
    EXPECT_EQ(session->lastRuntimeError()->code, static_cast<long>(CaptureErrorCode::sessionNotRunning));
}

}  // namespace
