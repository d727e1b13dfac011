#pragma once
// The capture session, in place of the platform's capture session: inputs (one camera), a video
// data output that hands sample buffers to a delegate on the queue it is given and drops late
// frames, a preview layer that shows the latest frame, and start, stop and interruptions.
//
// While the session runs with an input, a GStreamer pipeline pulls the input device's frames
// (FrameSource: v4l2src, videotestsrc, or appsrc fed with image files or a test's frames),
// converts them to BGRA at the source's size and rate, and its appsink hands each one, on
// GStreamer's streaming thread, to every output and preview layer of the session. Nothing of a
// frame runs on GStreamer's thread beyond that hand-over: an output posts to its delegate's queue
// and a preview layer to the main queue.
//
// Notifications (NotificationCenter::defaultCenter(), object: the CaptureSession*), posted from
// whichever thread saw the change: runtimeErrorNotification (user info "error": the text) when
// the pipeline fails, wasInterruptedNotification and interruptionEndedNotification. While a
// session is interrupted its frames are not delivered.
//
// Threads: every member may be called from any thread except GStreamer's own (a delegate must not
// call startRunning or stopRunning on the frame it is handed: post it to another queue).
// startRunning and stopRunning block until the pipeline has started or has stopped, and are never
// called on the main thread by the camera code. Ownership: shared; the session owns its inputs'
// and outputs' attachment and its pipeline; destroying it stops the pipeline.
//
//   auto session = platform::CaptureSession::make();
//   session->addInput(input);  session->addOutput(output);
//   output->setSampleBufferDelegate(delegate, queue);
//   session->startRunning();
#include "platform/foundation/Error.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "platform/media/SampleBuffer.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class DispatchQueue;
class CaptureSession;
class CapturePipeline;

// The device-facing end of a session: one camera.
class CaptureDeviceInput {
public:
    // Nothing, with `error` set, when there is no device or it cannot be opened.
    static std::shared_ptr<CaptureDeviceInput> make(std::shared_ptr<CaptureDevice> device, Error* error = nullptr);
    const std::shared_ptr<CaptureDevice>& device() const { return device_; }

private:
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
    std::shared_ptr<CaptureDevice> device_;
};

// Raw values are the platform's.
enum class VideoOrientation { portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };

// The link between an input and an output or preview layer; only its video orientation is kept.
// The video data output's frames are never turned: whatever is set there is recorded only.
class CaptureConnection {
public:
    explicit CaptureConnection(bool supportsVideoOrientation) : supportsVideoOrientation_(supportsVideoOrientation) {}
    bool isVideoOrientationSupported() const { return supportsVideoOrientation_; }
    VideoOrientation videoOrientation() const { return orientation_.load(); }
    void setVideoOrientation(VideoOrientation orientation) { orientation_.store(orientation); }

private:
    bool supportsVideoOrientation_;
    std::atomic<VideoOrientation> orientation_{VideoOrientation::landscapeRight};
};

class VideoDataOutput;

// What receives an output's frames, on the output's queue, one at a time.
class VideoDataOutputSampleBufferDelegate {
public:
    virtual ~VideoDataOutputSampleBufferDelegate() = default;
    virtual void didOutputSampleBuffer(VideoDataOutput& output, const SampleBuffer& sampleBuffer,
                                       CaptureConnection& connection) = 0;
    // A frame that came while the one before was still being handled, when late frames are
    // discarded. Several drops that happen while the queue is busy are told one after another.
    virtual void didDropSampleBuffer(VideoDataOutput& /*output*/, const SampleBuffer& /*sampleBuffer*/,
                                     CaptureConnection& /*connection*/) {}
};

class VideoDataOutput : public std::enable_shared_from_this<VideoDataOutput> {
public:
    static std::shared_ptr<VideoDataOutput> make();

    // On by default: a frame that arrives while the delegate still handles the one before is
    // dropped, never queued.
    bool alwaysDiscardsLateVideoFrames() const { return discardLate_.load(); }
    void setAlwaysDiscardsLateVideoFrames(bool discard) { discardLate_.store(discard); }
    PixelFormatType videoSettingsPixelFormat() const { return PixelFormatType::bgra32; }
    void setVideoSettings(PixelFormatType format) { (void)format; }  // 'BGRA' is the only format

    // The delegate is held weakly; frames go to `queue` (a serial queue). Null clears both.
    void setSampleBufferDelegate(std::weak_ptr<VideoDataOutputSampleBufferDelegate> delegate,
                                 std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<DispatchQueue> sampleBufferCallbackQueue() const;
    CaptureConnection& connection() { return connection_; }

    // The pipeline's hand-over of one frame; any thread, never blocks. Tests call it to feed
    // frames without a pipeline.
    void offerSampleBuffer(SampleBuffer sampleBuffer);

    // Counts, for tests and logs.
    int deliveredCount() const { return delivered_.load(); }
    int droppedCount() const { return dropped_.load(); }

private:
    VideoDataOutput() = default;
    void reportDrops();

    std::atomic<bool> discardLate_{true};
    mutable std::mutex mutex_;
    std::weak_ptr<VideoDataOutputSampleBufferDelegate> delegate_;
    std::shared_ptr<DispatchQueue> queue_;
    CaptureConnection connection_{false};
    std::atomic<bool> frameInFlight_{false};
    std::atomic<bool> dropNoticePosted_{false};
    std::optional<SampleBuffer> lastDropped_;  // under mutex_
    int dropsToReport_ = 0;                     // under mutex_
    std::atomic<int> delivered_{0};
    std::atomic<int> dropped_{0};
};

enum class VideoGravity { resize, resizeAspect, resizeAspectFill };

// Shows a session's frames: keeps the latest one and tells its host on the main queue that a
// new one is there (at most one notice waits at a time). The host view draws `currentFrame()`
// with the gravity into its bounds. A layer that is removed from its superlayer or detached from
// its session shows nothing more.
class VideoPreviewLayer : public std::enable_shared_from_this<VideoPreviewLayer> {
public:
    static std::shared_ptr<VideoPreviewLayer> make(const std::shared_ptr<CaptureSession>& session);

    std::shared_ptr<CaptureSession> session() const;
    // Detaches from the session (null) or attaches to another.
    void setSession(const std::shared_ptr<CaptureSession>& session);
    VideoGravity videoGravity() const { return gravity_.load(); }
    void setVideoGravity(VideoGravity gravity) { gravity_.store(gravity); }
    bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_.load(); }
    void setNeedsDisplayOnBoundsChange(bool needs) { needsDisplayOnBoundsChange_.store(needs); }
    // Main queue only.
    Rect frame() const { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }
    CaptureConnection* connection() { return &connection_; }

    // The host: the view whose layer holds this one. `onNewFrame` runs on the main queue.
    // Main queue only.
    void setSuperlayerHost(std::function<void()> onNewFrame, std::function<void()> onRemove);
    bool hasSuperlayer() const { return hasSuperlayer_.load(); }
    void removeFromSuperlayer();

    // The latest frame, converted for drawing; nothing before the first. Any thread.
    std::optional<Image> currentFrame() const;
    int framesShown() const { return framesShown_.load(); }

    // The session's hand-over of one frame; any thread, never blocks.
    void offerSampleBuffer(const SampleBuffer& sampleBuffer);

private:
    VideoPreviewLayer() = default;

    mutable std::mutex mutex_;
    std::weak_ptr<CaptureSession> session_;
    std::shared_ptr<PixelBuffer> latest_;
    std::function<void()> onNewFrame_;  // main queue
    std::function<void()> onRemove_;    // main queue
    std::atomic<bool> hasSuperlayer_{false};
    std::atomic<bool> noticePosted_{false};
    std::atomic<VideoGravity> gravity_{VideoGravity::resizeAspect};
    std::atomic<bool> needsDisplayOnBoundsChange_{false};
    std::atomic<int> framesShown_{0};
    Rect frame_{};
    CaptureConnection connection_{true};
};

enum class SessionPreset { high, medium, low, photo };

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    static constexpr const char* runtimeErrorNotification = "CaptureSessionRuntimeErrorNotification";
    static constexpr const char* wasInterruptedNotification = "CaptureSessionWasInterruptedNotification";
    static constexpr const char* interruptionEndedNotification = "CaptureSessionInterruptionEndedNotification";

    static std::shared_ptr<CaptureSession> make();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    SessionPreset sessionPreset() const;
    void setSessionPreset(SessionPreset preset);

    // Changes between begin and commit take effect together at the commit.
    void beginConfiguration();
    void commitConfiguration();

    // One camera input at a time; not one whose device another session holds.
    bool canAddInput(const CaptureDeviceInput& input) const;
    void addInput(std::shared_ptr<CaptureDeviceInput> input);
    void removeInput(const CaptureDeviceInput* input);
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;
    bool canAddOutput(const VideoDataOutput& output) const;
    void addOutput(std::shared_ptr<VideoDataOutput> output);
    void removeOutput(const VideoDataOutput* output);
    std::vector<std::shared_ptr<VideoDataOutput>> outputs() const;

    // Starts the frame pump and returns once it runs (or has failed: a runtime error is posted
    // and the session does not run). A session without an input runs and delivers nothing.
    void startRunning();
    void stopRunning();
    bool isRunning() const;
    bool isInterrupted() const;
    // The last runtime error, if any.
    std::optional<Error> lastRuntimeError() const;

    // Another user of the camera takes it for a while (a call, another app): frames stop until
    // the interruption ends. Tests and the desktop's focus handling.
    void simulateInterruption();
    void endInterruption();

    // The pipeline's hand-over of one frame (GStreamer's streaming thread). Internal.
    void distribute(const SampleBuffer& sampleBuffer);
    void pipelineFailed(const std::string& message);

private:
    friend class VideoPreviewLayer;
    CaptureSession() = default;
    void attachPreviewLayer(const std::shared_ptr<VideoPreviewLayer>& layer);
    void detachPreviewLayer(const VideoPreviewLayer* layer);
    // Brings the pipeline in line with the running flag and the input (outside configuration).
    // Called with stateMutex_ held, which it releases; never with mutex_ held. A pipeline that
    // fails to start is reported after the release, so that an observer of the runtime error
    // may start or stop the session again.
    void reconcile(std::unique_lock<std::mutex>& stateLock);
    // The part of reconcile that runs under stateMutex_: the start failure to report, if any.
    std::optional<std::string> applyWantedState();

    // Serialises start, stop and reconfiguration (they block on the pipeline).
    std::mutex stateMutex_;
    // Guards the lists; held only briefly, never while GStreamer is waited for.
    mutable std::mutex mutex_;
    SessionPreset preset_ = SessionPreset::high;
    int configurationDepth_ = 0;
    bool running_ = false;
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
    std::vector<std::shared_ptr<VideoDataOutput>> outputs_;
    std::vector<std::weak_ptr<VideoPreviewLayer>> previewLayers_;
    std::optional<Error> lastError_;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> runningFlag_{false};
    std::unique_ptr<CapturePipeline> pipeline_;  // under stateMutex_
    std::shared_ptr<CaptureDevice> pipelineDevice_;  // under stateMutex_
};

}  // namespace platform
