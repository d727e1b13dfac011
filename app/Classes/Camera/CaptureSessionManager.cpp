/*
 * Runs one camera session from set-up to teardown and hands out single frames on request.
 * configureWithCameraType adds the input, the frame output with its serial queue and the preview
 * layer; start then runs the session, and didOutputSampleBuffer turns a requested frame into an
 * image and tells the delegate. mutex_ guards the shared pointers and is held just long enough to
 * copy or swap them, while the flags are atomics. A stop is final: stopping_ is never cleared
 * here, and the session is taken apart on the frame queue, after the work already waiting there.
 */
#include "Classes/Camera/CaptureSessionManager.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/ui/Application.hpp"

#include <any>
#include <cstring>
#include <utility>

namespace norvalix {

using platform::CaptureDevice;
using platform::consolePrint;

// The manager must be owned by a shared_ptr, because its observers take weak references to it and
// stop() calls shared_from_this().
std::shared_ptr<CaptureSessionManager> CaptureSessionManager::make() {
    return std::shared_ptr<CaptureSessionManager>(new CaptureSessionManager());
}

CaptureSessionManager::CaptureSessionManager() {
    captureSession_ = platform::CaptureSession::make();
    captureSession_->setSessionPreset(platform::SessionPreset::high);
}

CaptureSessionManager::~CaptureSessionManager() {
    removeObservers();
    // If stop() ran, it has already done the teardown or queued it, and a queued block keeps the
    // manager alive until it has finished.
    if (stopping_.exchange(true)) return;
    // Dropped without a stop: the same teardown, on what this manager owned only.
    auto session = captureSession_;
    // The block gets copies because the manager is gone when it runs, and shared_from_this()
    // cannot be used in a destructor. isConfiguring_ is held by pointer for the same reason.
    auto queue = imageProcessingQueue_;
    auto configuring = isConfiguring_;
    if (previewLayer_) {
        previewLayer_->setSession(nullptr);
    }
    // The queue is made during configuration; without one there is nothing on it to take apart.
    if (!queue || !session) return;
    queue->async([session, configuring] {
        for (const auto& input : session->inputs()) session->removeInput(input.get());
        for (const auto& output : session->outputs()) session->removeOutput(output.get());
        if (configuring->load()) {
            consolePrint("stopping capture while configuring - less cleanup performed");
        } else {
            session->stopRunning();
        }
        consolePrint("Done cleaning up and stopping camera.");
    });
}

std::shared_ptr<CaptureSessionManagerDelegate> CaptureSessionManager::delegate() const {
    std::lock_guard lock(mutex_);
    // Null once the client has gone, so callers test the result. While they hold it, the client
    // stays alive.
    return delegate_.lock();
}

std::shared_ptr<CaptureDevice> CaptureSessionManager::activeCamera() const {
    std::lock_guard lock(mutex_);
    return activeCamera_;
}

void CaptureSessionManager::removeObservers() {
    platform::ObserverToken orientation;
    platform::ObserverToken runtimeError;
    {
        std::lock_guard lock(mutex_);
        // Swapping the tokens out under the lock means two callers at once cannot both remove the
        // same observer, and a repeated call finds nothing to do. The notification centre is then
        // called without mutex_ held.
        orientation = std::exchange(orientationObserver_, {});
        runtimeError = std::exchange(runtimeErrorObserver_, {});
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    if (orientation) center.removeObserver(orientation);
    if (runtimeError) center.removeObserver(runtimeError);
}

void CaptureSessionManager::observeRuntimeErrors(const std::shared_ptr<platform::CaptureSession>& session,
                                                 const std::shared_ptr<platform::DispatchQueue>& queue) {
    // Posted on GStreamer's thread; told on the frame queue, which outlives the registration (the
    // stop and the destructor remove it before the queue goes).
    {
        std::lock_guard lock(mutex_);
        if (runtimeErrorObserver_) return;  // a start again: observed already
    }
    // Used only to compare addresses, never followed, so the observer does not keep the session
    // alive.
    const platform::CaptureSession* own = session.get();
    std::weak_ptr<CaptureSessionManager> weakSelf = weak_from_this();
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        platform::CaptureSession::runtimeErrorNotification,
        [own, weakSelf](const platform::Notification& notification) {
            // The notification may come from another session or carry an object of another type;
            // the pointer form of any_cast then gives null instead of throwing.
            auto* sender = std::any_cast<platform::CaptureSession*>(&notification.object);
            if (sender == nullptr || *sender != own) return;
            if (auto self = weakSelf.lock()) self->runningSessionFailed();
        },
        queue.get());
    {
        std::lock_guard lock(mutex_);
        runtimeErrorObserver_ = token;
    }
    // A stop that came meanwhile may have removed the observers before this one was kept.
    if (stopping_.load()) removeObservers();
}

void CaptureSessionManager::runningSessionFailed() {
    // A session that failed to start is not running: start() has told that failure itself.
    auto session = captureSession();
    if (stopping_.load() || !session || !session->isRunning()) return;
    // Of several errors, the first to get here is told and the later ones stop at this line.
    if (runningFailureTold_.exchange(true)) return;
    const auto failure = session->lastRuntimeError();
    // The session may have stopped without leaving an error, so a general one stands in for it.
    if (auto d = delegate()) {
        d->cameraSessionFailedToInitializeWithError(
            failure ? *failure
                    : platform::captureError(platform::CaptureErrorCode::sessionNotRunning, "The camera stopped."));
    }
}

void CaptureSessionManager::configureWithCameraType(bool cameraType,
                                                    std::weak_ptr<CaptureSessionManagerDelegate> delegate) {
    // Read by the teardown, which leaves out stopRunning while this is set.
    isConfiguring_->store(true);
    auto session = captureSession();
    session->beginConfiguration();
    {
        std::lock_guard lock(mutex_);
        // Stored before any step runs, because setting up the input already reports through the
        // delegate.
        delegate_ = std::move(delegate);
    }
    // The order matters: this step picks the camera, and the next one sets that camera's focus and
    // frame rate.
    initiateCaptureSessionForCamera(cameraType);
    addStreamingImageOutput();
    addVideoPreviewLayer();
    session->commitConfiguration();
    isConfiguring_->store(false);
}

void CaptureSessionManager::initiateCaptureSessionForCamera(bool cameraType) {
    const auto wanted = cameraType ? platform::CaptureDevicePosition::back : platform::CaptureDevicePosition::front;
    std::shared_ptr<CaptureDevice> camera;
    for (const auto& device : CaptureDevice::devices()) {
        // Where several cameras sit at the position, the last one listed is taken.
        if (device->hasMediaType(platform::MediaType::video) && device->position() == wanted) camera = device;
    }
    {
        std::lock_guard lock(mutex_);
        activeCamera_ = camera;
    }
    bool available = false;
    platform::Error error;
    auto input = platform::CaptureDeviceInput::make(camera, &error);
    auto session = captureSession();
    if (!input) {
        // A failure gives two calls, the error first and then availability false; success gives
        // only availability true.
        if (auto d = delegate()) d->cameraSessionFailedToInitializeWithError(error);
    } else if (session->canAddInput(*input)) {
        session->addInput(input);
        available = true;
    } else if (auto d = delegate()) {
        d->cameraSessionFailedToInitializeWithError(platform::captureError(
            platform::CaptureErrorCode::deviceInUseByAnotherApplication, "The camera is in use by another application."));
    }
    if (auto d = delegate()) d->cameraSessionManagerDidReportAvailability(available, cameraType);
}

void CaptureSessionManager::addStreamingImageOutput() {
    auto output = platform::VideoDataOutput::make();
    // Frames that arrive while the queue is still busy are dropped instead of piling up, so a slow
    // copy does not make the next frame an old one.
    output->setAlwaysDiscardsLateVideoFrames(true);
    std::weak_ptr<CaptureSessionManager> weakSelf = weak_from_this();
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::deviceOrientationDidChangeNotification,
        [weakSelf](const platform::Notification&) {
            if (auto self = weakSelf.lock()) self->setLayerOrientation();
        },
        &platform::DispatchQueue::main());
    {
        std::lock_guard lock(mutex_);
        orientationObserver_ = observer;
    }
    // newImageFromSampleBuffer copies four bytes for each pixel and relies on this format; change
    // the two together.
    output->setVideoSettings(platform::PixelFormatType::bgra32);
    auto session = captureSession();
    session->addOutput(output);
    // Frames, runtime errors and the teardown all run on this one serial queue, so none of them
    // overlaps another.
    auto queue = platform::DispatchQueue::makeSerial("norvalix.image.processing");
    output->setSampleBufferDelegate(weakSelf, queue);
    {
        std::lock_guard lock(mutex_);
        videoDataOutput_ = output;
        imageProcessingQueue_ = queue;
    }

    auto device = activeCamera();
    // The frame rate depends on this test too: a camera without continuous autofocus keeps its own
    // rate.
    if (device && device->isFocusModeSupported(platform::FocusMode::continuousAutoFocus)) {
        // A device that cannot be locked now keeps its own focus and rate.
        if (device->lockForConfiguration()) {
            device->setFocusMode(platform::FocusMode::continuousAutoFocus);
            // The shortest and longest frame durations are both 1/20 second, which fixes the rate
            // at 20 frames a second, one every 50 ms.
            device->setActiveVideoMinFrameDuration({1, 20});
            device->setActiveVideoMaxFrameDuration({1, 20});
            device->unlockForConfiguration();
        }
    }
}

void CaptureSessionManager::addVideoPreviewLayer() {
    auto layer = platform::VideoPreviewLayer::make(captureSession());
    layer->setNeedsDisplayOnBoundsChange(true);
    layer->setVideoGravity(platform::VideoGravity::resizeAspectFill);
    {
        std::lock_guard lock(mutex_);
        // Stored before the call below, which reads the layer back through previewLayer(). Off the
        // main thread that call only queues the work, so the orientation may be set after the
        // configuration has ended.
        previewLayer_ = layer;
    }
    setLayerOrientation();
}

void CaptureSessionManager::setLayerOrientation() {
    if (!platform::isMainThread()) {
        // The status bar is main-queue state.
        platform::DispatchQueue::main().async([weakSelf = weak_from_this()] {
            if (auto self = weakSelf.lock()) self->setLayerOrientation();
        });
        return;
    }
    auto layer = previewLayer();
    // After a stop the layer is null, so a late orientation notification ends here.
    if (!layer || !layer->connection() || !layer->connection()->isVideoOrientationSupported()) return;
    platform::VideoOrientation orientation = platform::VideoOrientation::portrait;
    switch (platform::Application::shared().statusBarOrientation()) {
        case platform::InterfaceOrientation::portraitUpsideDown:
            orientation = platform::VideoOrientation::portraitUpsideDown;
            break;
        case platform::InterfaceOrientation::landscapeRight: orientation = platform::VideoOrientation::landscapeRight; break;
        case platform::InterfaceOrientation::landscapeLeft: orientation = platform::VideoOrientation::landscapeLeft; break;
        // Portrait also serves for an orientation that is none of the three above.
        default: break;
    }
    // Not each turn of the device turns the status bar, so the connection is touched only when the
    // value really changes.
    if (layer->connection()->videoOrientation() != orientation) layer->connection()->setVideoOrientation(orientation);
}

void CaptureSessionManager::start() {
    // A stop that came first has taken the session, or is about to.
    auto session = captureSession();
    if (!session || stopping_.load()) return;
    // Registered before the session starts, so that a failure right after the start is not missed.
    if (auto queue = imageProcessingQueue()) observeRuntimeErrors(session, queue);
    session->startRunning();
    // No error is sent when the session runs, when it has no input (the configuration has already
    // reported that) or when a stop arrived during the start.
    if (session->isRunning() || session->inputs().empty() || stopping_.load()) return;
    const auto failure = session->lastRuntimeError();
    if (auto d = delegate()) {
        d->cameraSessionFailedToInitializeWithError(
            failure ? *failure
                    : platform::captureError(platform::CaptureErrorCode::sessionNotRunning, "The camera did not start."));
    }
}

void CaptureSessionManager::removeInputs() {
    auto session = captureSession();
    if (!session) return;
    auto inputs = session->inputs();
    // Takes out the first input; one configuration adds at most one.
    if (!inputs.empty()) session->removeInput(inputs.front().get());
}

void CaptureSessionManager::stop() {
    // Marked before the observers go, so that a start now registering sees it (observeRuntimeErrors).
    const bool stoppedBefore = stopping_.exchange(true);
    removeObservers();
    // A second stop still clears observers registered since the first, but the teardown is queued
    // only once.
    if (stoppedBefore) return;
    std::shared_ptr<platform::VideoPreviewLayer> layer;
    std::shared_ptr<platform::DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock, so from here on previewLayer() gives null and orientation
        // changes have nothing to act on.
        layer = std::move(previewLayer_);
        previewLayer_.reset();
        queue = imageProcessingQueue_;
    }
    if (layer) {
        layer->removeFromSuperlayer();
        layer->setSession(nullptr);
    }
    // Never configured: no frames can arrive, and the session goes with the manager.
    if (!queue) return;
    // The block holds the manager until it has run.
    queue->async([self = shared_from_this()] {
        std::shared_ptr<platform::CaptureSession> session;
        std::shared_ptr<platform::DispatchQueue> ownQueue;
        {
            std::lock_guard lock(self->mutex_);
            // Cleared under the lock, so a later start() finds no session and returns. stop()
            // itself does not wait for this block, so the camera may still run for a moment after
            // it returns.
            session = std::move(self->captureSession_);
            self->captureSession_.reset();
            ownQueue = std::move(self->imageProcessingQueue_);
            self->imageProcessingQueue_.reset();
        }
        if (session) {
            for (const auto& input : session->inputs()) session->removeInput(input.get());
            for (const auto& output : session->outputs()) session->removeOutput(output.get());
            // While a configuration is still open, inputs and outputs are removed but stopRunning
            // is not called.
            if (self->isConfiguring_->load()) {
                consolePrint("stopping capture while configuring - less cleanup performed");
            } else {
                session->stopRunning();
            }
        }
        consolePrint("Done cleaning up and stopping camera.");
    });
}

std::shared_ptr<platform::VideoPreviewLayer> CaptureSessionManager::previewLayer() const {
    std::lock_guard lock(mutex_);
    return previewLayer_;
}

ImageRef CaptureSessionManager::stillImage() const {
    std::lock_guard lock(mutex_);
    // A later frame replaces the pointer and not the pixels, so an image already handed out does
    // not change.
    return stillImage_;
}

std::vector<std::uint8_t> CaptureSessionManager::stillImageData() const {
    std::lock_guard lock(mutex_);
    return stillImageData_;
}

std::shared_ptr<platform::CaptureSession> CaptureSessionManager::captureSession() const {
    std::lock_guard lock(mutex_);
    // Null once the teardown has run. A caller that holds the result keeps the session alive for
    // as long as it needs it.
    return captureSession_;
}

std::shared_ptr<platform::VideoDataOutput> CaptureSessionManager::videoDataOutput() const {
    std::lock_guard lock(mutex_);
    return videoDataOutput_;
}

std::shared_ptr<platform::DispatchQueue> CaptureSessionManager::imageProcessingQueue() const {
    std::lock_guard lock(mutex_);
    return imageProcessingQueue_;
}

void CaptureSessionManager::setEnableTorch(bool enable) {
    // The wish is stored even when the device has no torch or cannot be locked; only the switching
    // is skipped then.
    enableTorch_.store(enable);
    auto device = activeCamera();
    if (device && device->hasTorch() && device->hasFlash() && device->lockForConfiguration()) {
        device->setTorchMode(enable ? platform::TorchMode::on : platform::TorchMode::off);
        device->unlockForConfiguration();
    }
}

void CaptureSessionManager::captureStillImage() {
    // Nothing adds a still-image output: there is no photo to take.
}

std::optional<platform::Image> CaptureSessionManager::newImageFromSampleBuffer(
    const platform::SampleBuffer& sampleBuffer) {
    const auto& buffer = sampleBuffer.imageBuffer();
    if (!buffer) return std::nullopt;
    // The base address is read and used only between lock and unlock. The pixels are copied out,
    // so the image does not depend on the buffer afterwards.
    buffer->lockBaseAddress();
    const std::uint8_t* base = buffer->baseAddressOfPlane(0);
    const int bytesPerRow = buffer->bytesPerRow();
    const int width = buffer->width();
    const int height = buffer->height();
    // B, G, R, A bytes with premultiplied alpha first in little-endian words: ARGB32 here.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Copied row by row because a buffer row may end in padding: at width 1278 the pixels take
    // 5112 bytes, and with 5120 bytes per row the last 8 must be skipped.
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                    base + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow),
                    static_cast<std::size_t>(width) * 4);
    }
    buffer->unlockBaseAddress();
    return platform::Image::fromPixels(width, height, std::move(pixels));
}

void CaptureSessionManager::didOutputSampleBuffer(platform::VideoDataOutput&, const platform::SampleBuffer& sampleBuffer,
                                                  platform::CaptureConnection&) {
    // A frame handed over before the stop's teardown reached the queue goes nowhere.
    if (stopping_.load() || !shouldTakeFrame_.load()) return;
    // One request gives one frame: at 20 frames a second a single request takes the next frame,
    // and the others return at the test above until the client asks again.
    shouldTakeFrame_.store(false);
    consolePrint("Grab a frame from the sample buffer.");
    auto owner = delegate();
    if (!owner) return;  // the request is spent
    auto image = newImageFromSampleBuffer(sampleBuffer);
    // No picture in the buffer: this request is used up as well, and the client has to ask again.
    if (!image) return;
    {
        std::lock_guard lock(mutex_);
        // Stored before the delegate is told, because the call passes only the manager and the
        // picture is read from it. The lock is released first, since stillImage() takes the same
        // one.
        stillImage_ = std::make_shared<const platform::Image>(std::move(*image));
    }
    // Checked again because a stop may have come while the pixels were being copied.
    if (stopping_.load()) return;
    consolePrint("Done grabbing frame, notify delegate.");
    owner->cameraSessionManagerDidCaptureStreamingImage(*this);
}

void CaptureSessionManager::didDropSampleBuffer(platform::VideoDataOutput&, const platform::SampleBuffer&,
                                                platform::CaptureConnection&) {
    // Only logged; a pending request stays set and is met by the next frame that arrives.
    consolePrint("Dropped a frame!");
}

}  // namespace norvalix
