#pragma once
// Owns one capture session for one camera: the camera input, the BGRA video data output whose
// frames arrive on the manager's serial queue "norvalix.image.processing", and the preview
// layer. Frames are taken on demand: a frame is converted to an image only after
// setShouldTakeFrame(true), and each request is spent by the first frame that follows it.
//
// A manager is made, configured once, started, and stopped once (stopping again does nothing);
// dropping a manager that was not stopped stops it. The teardown runs on the frame queue, after
// any frame in progress; it holds what it works on (never the destroyed manager). A stop may come
// at any time, also before or while the session starts: a start after it does nothing, and no
// frame reaches the delegate once the stop has begun.
//
// One camera serves everything: the session's input, the focus, the frame rate and the torch are
// all that of `activeCamera`. A camera that cannot be used (its input cannot be made, another
// session holds it, or its pipeline does not start) is told to the delegate as a failure, and so
// is the first runtime error of the running session (the camera unplugged, the pipeline failed),
// unless the stop has begun.
//
// Threads: configure and start on the caller's set-up queue (they block it); stop, the flag and
// the torch from any thread (the camera view calls them on the main thread); frames and the
// running session's failure on the frame queue. The delegate is held weakly and called on the
// thread named at each callback.
//
//   auto manager = norvalix::CaptureSessionManager::make();
//   manager->configureWithCameraType(true, delegate);
//   manager->start();   // blocks until the session runs
#include "Classes/Camera/Image+Resize.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Error.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/media/CaptureSession.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace norvalix {

class CaptureSessionManager;

struct CaptureDeviceStatistics {
    double aperture = 0;
    double exposureDuration = 0;  // seconds
    double iso = 0;
    double lensPosition = 0;
};

// What the manager tells its owner (the camera view).
class CaptureSessionManagerDelegate {
public:
    virtual ~CaptureSessionManagerDelegate() = default;
    // After a still photo: `stillImage` and `stillImageData` hold it.
    virtual void cameraSessionManagerDidCaptureImage(CaptureSessionManager& manager) = 0;
    // On the frame queue, after a requested frame was grabbed into `stillImage`.
    virtual void cameraSessionManagerDidCaptureStreamingImage(CaptureSessionManager& manager) = 0;
    // The camera cannot be used: on the configuring or starting thread when its input could not
    // be made, another session holds it, or the session could not start running; on the frame
    // queue when the running session failed (once for a manager).
    virtual void cameraSessionFailedToInitializeWithError(const platform::Error& error) = 0;
    virtual void cameraSessionManagerDidReportAvailability(bool deviceAvailable, bool cameraType) = 0;
    virtual void cameraSessionManagerDidReportDeviceStatistics(const CaptureDeviceStatistics& statistics) = 0;
};

class CaptureSessionManager : public platform::VideoDataOutputSampleBufferDelegate,
                              public std::enable_shared_from_this<CaptureSessionManager> {
public:
    static std::shared_ptr<CaptureSessionManager> make();
    ~CaptureSessionManager() override;
    CaptureSessionManager(const CaptureSessionManager&) = delete;
    CaptureSessionManager& operator=(const CaptureSessionManager&) = delete;

    // `cameraType`: true the back camera, false the front one.
    void configureWithCameraType(bool cameraType, std::weak_ptr<CaptureSessionManagerDelegate> delegate);
    // The session's startRunning: returns once it runs (or has failed, which the delegate is
    // told). Nothing once the manager is stopping.
    void start();
    // Removes the session's first input, if it has one.
    void removeInputs();
    void stop();

    bool shouldTakeFrame() const { return shouldTakeFrame_.load(); }
    void setShouldTakeFrame(bool take) { shouldTakeFrame_.store(take); }
    std::shared_ptr<platform::VideoPreviewLayer> previewLayer() const;
    ImageRef stillImage() const;
    std::vector<std::uint8_t> stillImageData() const;
    bool isTorchEnabled() const { return enableTorch_.load(); }
    void setEnableTorch(bool enable);
    // There is no still-image output: a still capture yields no photo.
    void captureStillImage();
    // Maps the status-bar orientation onto the preview's connection (main queue).
    void setLayerOrientation();

    // A copy of the frame's BGRA pixels (rows may be padded) as an image; nothing without pixels.
    static std::optional<platform::Image> newImageFromSampleBuffer(const platform::SampleBuffer& sampleBuffer);

    // --- Frames (the output's delegate, on the frame queue)
    void didOutputSampleBuffer(platform::VideoDataOutput& output, const platform::SampleBuffer& sampleBuffer,
                               platform::CaptureConnection& connection) override;
    void didDropSampleBuffer(platform::VideoDataOutput& output, const platform::SampleBuffer& sampleBuffer,
                             platform::CaptureConnection& connection) override;

    // --- For tests and the view
    std::shared_ptr<platform::CaptureSession> captureSession() const;
    std::shared_ptr<platform::VideoDataOutput> videoDataOutput() const;
    std::shared_ptr<platform::DispatchQueue> imageProcessingQueue() const;
    // The camera of the session's input (also when the input could not be added).
    std::shared_ptr<platform::CaptureDevice> activeCamera() const;
    bool isConfiguring() const { return isConfiguring_->load(); }
    bool isStopping() const { return stopping_.load(); }

private:
    CaptureSessionManager();
    void initiateCaptureSessionForCamera(bool cameraType);
    void addStreamingImageOutput();
    void addVideoPreviewLayer();
    std::shared_ptr<CaptureSessionManagerDelegate> delegate() const;
    void removeObservers();
    void observeRuntimeErrors(const std::shared_ptr<platform::CaptureSession>& session,
                              const std::shared_ptr<platform::DispatchQueue>& queue);
    // The frame queue: the running session posted a runtime error.
    void runningSessionFailed();

    std::atomic<bool> shouldTakeFrame_{false};
    std::atomic<bool> enableTorch_{false};
    std::shared_ptr<std::atomic<bool>> isConfiguring_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> stopping_{false};
    std::atomic<bool> runningFailureTold_{false};

    mutable std::mutex mutex_;
    std::weak_ptr<CaptureSessionManagerDelegate> delegate_;
    std::shared_ptr<platform::CaptureDevice> activeCamera_;
    std::shared_ptr<platform::VideoPreviewLayer> previewLayer_;
    std::shared_ptr<platform::VideoDataOutput> videoDataOutput_;
    ImageRef stillImage_;
    std::vector<std::uint8_t> stillImageData_;
    std::shared_ptr<platform::DispatchQueue> imageProcessingQueue_;
    std::shared_ptr<platform::CaptureSession> captureSession_;
    // Under mutex_: the stops of two threads clear them.
    platform::ObserverToken orientationObserver_;
    platform::ObserverToken runtimeErrorObserver_;
};

}  // namespace norvalix
