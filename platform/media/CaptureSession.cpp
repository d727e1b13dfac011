/*
 * Moves camera frames from one pipeline to the outputs and preview layers of a session. Start,
 * stop, input changes and commits record what is wanted and then go through reconcile, which
 * builds, keeps or stops the pipeline to match. Each frame enters at distribute, which copies the
 * receiver lists and offers the frame on; receivers pass work to their own queue or the main
 * queue. stateMutex_ is taken before mutex_, and the pipeline is stopped or started without
 * mutex_, since its threads need that one to deliver.
 */
#include "platform/media/CaptureSession.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/media/CapturePipeline.hpp"

#include <algorithm>

namespace platform {

// --- CaptureDeviceInput

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::make(std::shared_ptr<CaptureDevice> device, Error* error) {
    if (!device) {
        if (error) *error = captureError(CaptureErrorCode::deviceNotAvailable, "No camera is available.");
        return nullptr;
    }
    // The device's own reason for refusing is passed on unchanged, so a caller sees why it cannot
    // be opened.
    if (auto failure = device->inputFailure()) {
        if (error) *error = *failure;
        return nullptr;
    }
    // Plain new, because std::make_shared cannot reach the private constructor.
    return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(std::move(device)));
}

// --- VideoDataOutput

std::shared_ptr<VideoDataOutput> VideoDataOutput::make() {
    return std::shared_ptr<VideoDataOutput>(new VideoDataOutput());
}

void VideoDataOutput::setSampleBufferDelegate(std::weak_ptr<VideoDataOutputSampleBufferDelegate> delegate,
                                              std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
}

std::shared_ptr<DispatchQueue> VideoDataOutput::sampleBufferCallbackQueue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

// With late frames discarded, at most one frame is queued or being handled at a time. Say frame 1
// is with the delegate when 2 and 3 arrive: dropped_ rises by 2, lastDropped_ ends as frame 3,
// dropsToReport_ is 2, and a single notice is posted. Without discarding, the flag is not
// consulted and each frame is queued.
void VideoDataOutput::offerSampleBuffer(SampleBuffer sampleBuffer) {
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        queue = queue_;
        // Must come before frameInFlight_ is set: returning after that would leave the flag up
        // with no queued block to lower it, and later frames would count as late.
        if (!queue || delegate_.expired()) return;
        if (discardLate_.load() && frameInFlight_.exchange(true)) {
            // The delegate still has the frame before: this one is late.
            dropped_.fetch_add(1);
            lastDropped_ = std::move(sampleBuffer);
            ++dropsToReport_;
            // One waiting notice covers further drops, so a slow delegate does not fill its queue
            // with them.
            if (dropNoticePosted_.exchange(true)) return;
            queue->async([weakSelf = weak_from_this()] {
                if (auto self = weakSelf.lock()) self->reportDrops();
            });
            return;
        }
    }
    // The block holds the output weakly, so frames still queued do not keep a released output
    // alive.
    queue->async([weakSelf = weak_from_this(), sampleBuffer = std::move(sampleBuffer)] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::shared_ptr<VideoDataOutputSampleBufferDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            // The delegate is looked up when the block runs, so a frame queued before a change
            // goes to the new delegate. The strong reference keeps it alive through the call,
            // which is made without mutex_ so that it may call back into the output.
            delegate = self->delegate_.lock();
        }
        if (delegate) {
            self->delivered_.fetch_add(1);
            delegate->didOutputSampleBuffer(*self, sampleBuffer, self->connection_);
        }
        // Lowered only after the delegate returns, so time spent waiting in the queue also counts
        // as busy. It is lowered even when the delegate is gone, or the next frame would be
        // dropped.
        self->frameInFlight_.store(false);
    });
}

void VideoDataOutput::reportDrops() {
    std::optional<SampleBuffer> dropped;
    int count = 0;
    std::shared_ptr<VideoDataOutputSampleBufferDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        // Lowered under the same lock that takes the count. A drop that comes later finds the flag
        // down and posts its own notice, so none goes unreported between the two.
        dropNoticePosted_.store(false);
        dropped = std::move(lastDropped_);
        lastDropped_.reset();
        count = dropsToReport_;
        dropsToReport_ = 0;
        delegate = delegate_.lock();
    }
    if (!delegate || !dropped) return;
    // Only the last dropped frame is kept, so after drops of frames 2 and 3 the delegate is told
    // twice, both times with frame 3.
    for (int i = 0; i < count; ++i) delegate->didDropSampleBuffer(*this, *dropped, connection_);
}

// --- VideoPreviewLayer

std::shared_ptr<VideoPreviewLayer> VideoPreviewLayer::make(const std::shared_ptr<CaptureSession>& session) {
    auto layer = std::shared_ptr<VideoPreviewLayer>(new VideoPreviewLayer());
    // Needs the shared_ptr to exist already, because setSession calls shared_from_this.
    layer->setSession(session);
    return layer;
}

std::shared_ptr<CaptureSession> VideoPreviewLayer::session() const {
    std::lock_guard lock(mutex_);
    return session_.lock();
}

void VideoPreviewLayer::setSession(const std::shared_ptr<CaptureSession>& session) {
    // Declared outside the locked block: if this is the last reference, the old session is
    // destroyed after mutex_ is released. Its destructor waits for streaming threads, which may
    // themselves be waiting for this mutex in offerSampleBuffer.
    std::shared_ptr<CaptureSession> old;
    {
        std::lock_guard lock(mutex_);
        old = session_.lock();
        session_ = session;
        if (!session) latest_.reset();
    }
    // The sessions are called without the layer's mutex_, so the two locks are never nested here.
    // Setting the same session again neither detaches nor attaches.
    if (old && old != session) old->detachPreviewLayer(this);
    if (session && old != session) session->attachPreviewLayer(shared_from_this());
}

void VideoPreviewLayer::setSuperlayerHost(std::function<void()> onNewFrame, std::function<void()> onRemove) {
    {
        std::lock_guard lock(mutex_);
        onNewFrame_ = std::move(onNewFrame);
        onRemove_ = std::move(onRemove);
    }
    // Raised after the callbacks are stored, so a frame that sees the flag finds them in place.
    hasSuperlayer_.store(true);
}

void VideoPreviewLayer::removeFromSuperlayer() {
    std::function<void()> onRemove;
    {
        std::lock_guard lock(mutex_);
        // Moved out so that it runs once: a second removal finds nothing to call. It runs after
        // the lock is released and may therefore use the layer.
        onRemove = std::move(onRemove_);
        onRemove_ = nullptr;
        onNewFrame_ = nullptr;
    }
    hasSuperlayer_.store(false);
    if (onRemove) onRemove();
}

std::optional<Image> VideoPreviewLayer::currentFrame() const {
    std::shared_ptr<PixelBuffer> latest;
    {
        std::lock_guard lock(mutex_);
        latest = latest_;
    }
    if (!latest) return std::nullopt;
    // Converted outside the lock, so drawing does not hold up the thread that offers the next
    // frame.
    return latest->makeImage();
}

void VideoPreviewLayer::offerSampleBuffer(const SampleBuffer& sampleBuffer) {
    {
        std::lock_guard lock(mutex_);
        // distribute works on a copied list, so a frame can still arrive just after the layer was
        // detached. Refusing it keeps latest_ empty.
        if (session_.expired()) return;
        latest_ = sampleBuffer.imageBuffer();
    }
    framesShown_.fetch_add(1);
    if (!hasSuperlayer_.load() || noticePosted_.exchange(true)) return;
    DispatchQueue::main().async([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Lowered before the host is told, so a frame that arrives while it draws posts a fresh
        // notice.
        self->noticePosted_.store(false);
        std::function<void()> onNewFrame;
        {
            std::lock_guard lock(self->mutex_);
            onNewFrame = self->onNewFrame_;
        }
        if (onNewFrame) onNewFrame();
    });
}

// --- CaptureSession

std::shared_ptr<CaptureSession> CaptureSession::make() {
    return std::shared_ptr<CaptureSession>(new CaptureSession());
}

CaptureSession::~CaptureSession() {
    std::unique_ptr<CapturePipeline> pipeline;
    {
        std::lock_guard state(stateMutex_);
        pipeline = std::move(pipeline_);
    }
    // The pipeline's handlers hold a bare pointer to this session, so its threads must end while
    // the members they use still exist.
    pipeline.reset();  // waits for GStreamer's threads
}

SessionPreset CaptureSession::sessionPreset() const {
    std::lock_guard lock(mutex_);
    return preset_;
}

void CaptureSession::setSessionPreset(SessionPreset preset) {
    std::lock_guard lock(mutex_);
    preset_ = preset;
}

void CaptureSession::beginConfiguration() {
    std::lock_guard state(stateMutex_);
    ++configurationDepth_;
}

void CaptureSession::commitConfiguration() {
    std::unique_lock state(stateMutex_);
    // Pairs may nest: after two begins the first commit leaves the depth at 1 and changes nothing,
    // and the second applies it all. A commit without a begin leaves the depth at 0.
    if (configurationDepth_ > 0) --configurationDepth_;
    reconcile(state);
}

bool CaptureSession::canAddInput(const CaptureDeviceInput& input) const {
    std::lock_guard lock(mutex_);
    if (!inputs_.empty() || input.device()->isInUseByAnotherSession()) return false;
    return true;
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
    if (!input || !canAddInput(*input)) {
        consolePrint("CaptureSession: the input cannot be added");
        return;
    }
    std::unique_lock state(stateMutex_);
    {
        std::lock_guard lock(mutex_);
        inputs_.push_back(std::move(input));
    }
    reconcile(state);
}

// The input is matched by address. Removing it stops the pipeline but leaves running_ as it was,
// so an input added later starts delivering without another startRunning.
void CaptureSession::removeInput(const CaptureDeviceInput* input) {
    std::unique_lock state(stateMutex_);
    {
        std::lock_guard lock(mutex_);
        std::erase_if(inputs_, [input](const auto& i) { return i.get() == input; });
    }
    reconcile(state);
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
}

bool CaptureSession::canAddOutput(const VideoDataOutput& output) const {
    std::lock_guard lock(mutex_);
    return std::none_of(outputs_.begin(), outputs_.end(), [&](const auto& o) { return o.get() == &output; });
}

// No reconcile is needed, because distribute reads the list afresh for each frame. Adding the same
// output twice has no effect.
void CaptureSession::addOutput(std::shared_ptr<VideoDataOutput> output) {
    if (!output || !canAddOutput(*output)) return;
    std::lock_guard lock(mutex_);
    outputs_.push_back(std::move(output));
}

void CaptureSession::removeOutput(const VideoDataOutput* output) {
    std::lock_guard lock(mutex_);
    std::erase_if(outputs_, [output](const auto& o) { return o.get() == output; });
}

std::vector<std::shared_ptr<VideoDataOutput>> CaptureSession::outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

void CaptureSession::startRunning() {
    std::unique_lock state(stateMutex_);
    running_ = true;
    reconcile(state);
}

void CaptureSession::stopRunning() {
    std::unique_lock state(stateMutex_);
    running_ = false;
    reconcile(state);
}

bool CaptureSession::isRunning() const { return runningFlag_.load(); }
bool CaptureSession::isInterrupted() const { return interrupted_.load(); }

std::optional<Error> CaptureSession::lastRuntimeError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void CaptureSession::simulateInterruption() {
    // The exchange lets only a real change post a notification. The pipeline keeps running
    // meanwhile, and distribute discards its frames.
    if (interrupted_.exchange(true)) return;
    NotificationCenter::defaultCenter().post(wasInterruptedNotification, this);
}

void CaptureSession::endInterruption() {
    if (!interrupted_.exchange(false)) return;
    NotificationCenter::defaultCenter().post(interruptionEndedNotification, this);
}

void CaptureSession::reconcile(std::unique_lock<std::mutex>& stateLock) {
    std::optional<std::string> failure = applyWantedState();
    stateLock.unlock();
    if (failure) pipelineFailed(*failure);
}

std::optional<std::string> CaptureSession::applyWantedState() {
    // Until the outermost commit, requests are only recorded; isRunning keeps its earlier value
    // too.
    if (configurationDepth_ > 0) return std::nullopt;
    std::shared_ptr<CaptureDevice> wanted;
    {
        std::lock_guard lock(mutex_);
        // Stays null when the session is stopped or has no input, which below means that no
        // pipeline should exist.
        if (running_ && !inputs_.empty()) wanted = inputs_.front()->device();
    }
    // Compares devices, not inputs: replacing an input by another for the same device within one
    // configuration leaves the pipeline running without a gap.
    if (pipeline_ && pipelineDevice_ == wanted) {
        runningFlag_.store(running_);
        return std::nullopt;
    }
    pipeline_.reset();  // stops the old pipeline first: its frames end here
    pipelineDevice_.reset();
    std::optional<std::string> startFailure;
    if (wanted) {
        std::string failure;
        pipeline_ = CapturePipeline::start(
            *wanted,
            [this](const SampleBuffer& sample) { distribute(sample); },
            [this](const std::string& message) { pipelineFailed(message); }, &failure);
        if (!pipeline_) {
            startFailure = std::move(failure);
            // A failed start withdraws the request, so later input changes do not retry it;
            // startRunning must be called again.
            running_ = false;
        } else {
            pipelineDevice_ = wanted;
        }
    }
    // Without an input there is no pipeline, yet a started session still reports that it runs.
    runningFlag_.store(running_);
    return startFailure;
}

void CaptureSession::distribute(const SampleBuffer& sampleBuffer) {
    if (interrupted_.load()) return;
    std::vector<std::shared_ptr<VideoDataOutput>> outputs;
    std::vector<std::shared_ptr<VideoPreviewLayer>> layers;
    {
        // Copies are taken so that receivers are called without mutex_, and the strong references
        // keep them alive until the loops end. An output removed meanwhile may still get this one
        // frame.
        std::lock_guard lock(mutex_);
        outputs = outputs_;
        for (const auto& weak : previewLayers_) {
            if (auto layer = weak.lock()) layers.push_back(std::move(layer));
        }
    }
    for (const auto& output : outputs) output->offerSampleBuffer(sampleBuffer);
    for (const auto& layer : layers) layer->offerSampleBuffer(sampleBuffer);
}

// Reached from reconcile for a failed start and from the pipeline's error handler. The lock is
// released before posting, so an observer may call lastRuntimeError.
void CaptureSession::pipelineFailed(const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        lastError_ = captureError(CaptureErrorCode::sessionNotRunning, message);
    }
    consolePrint("CaptureSession: " + message);
    NotificationCenter::defaultCenter().post(runtimeErrorNotification, this, nlohmann::json{{"error", message}});
}

void CaptureSession::attachPreviewLayer(const std::shared_ptr<VideoPreviewLayer>& layer) {
    std::lock_guard lock(mutex_);
    // Layers that were destroyed without detaching are cleared out here and in detachPreviewLayer,
    // so the list does not keep growing.
    std::erase_if(previewLayers_, [](const auto& weak) { return weak.expired(); });
    previewLayers_.push_back(layer);
}

void CaptureSession::detachPreviewLayer(const VideoPreviewLayer* layer) {
    std::lock_guard lock(mutex_);
    std::erase_if(previewLayers_, [layer](const auto& weak) {
        auto strong = weak.lock();
        return !strong || strong.get() == layer;
    });
}

}  // namespace platform
