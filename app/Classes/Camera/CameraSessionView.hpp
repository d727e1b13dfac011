#pragma once
// The live camera view: shows the back camera's preview (the latest frame, filling the view and
// cropped, turned for the interface orientation) and hands its client one frame each time the
// client asks with readyForFrame. It carries the drawn camera controls and the focus reticule,
// built at each begin and all kept hidden; the one interaction is tap to focus, which shows the
// reticule briefly where the tap was.
//
// Threads: begin on the client's serial set-up queue (it blocks that queue while the session
// starts); setDelegate, readyForFrame and stop on the main queue (readyForFrame and stop from any
// thread); the callbacks on the threads named in CACameraSessionDelegate. A stop may land at any
// moment of a begin: the camera that begin makes is then stopped and readyToCapture is not sent.
// Ownership: the view holds its capture manager; the client is held weakly.
//
//   view->setDelegate(screen);                       // main queue
//   setupQueue->async([view] { view->begin(); });    // readyToCapture follows there
//   view->readyForFrame();                           // didCaptureStreamingImage on the frame queue
#include "Classes/Camera/CameraControls.hpp"
#include "Classes/Camera/CaptureSessionManager.hpp"
#include "Classes/Camera/Image+Resize.hpp"

#include "platform/foundation/Error.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/View.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace norvalix {

// What the camera view's client implements.
class CACameraSessionDelegate {
public:
    virtual ~CACameraSessionDelegate() = default;
    // Main queue: the controls of this begin are composed.
    virtual void visuallyReady() = 0;
    // The thread that called begin: the session runs.
    virtual void readyToCapture() = 0;
    // The camera cannot be used: on the thread that called begin when its input could not be
    // made, another session holds it, or its session did not start; on the frame queue when the
    // running camera failed (unplugged, its pipeline stopped with an error), once per begin.
    virtual void didFailWithError(const platform::Error& error) = 0;
    // Optional. The frame queue: the frame asked for.
    virtual void didCaptureStreamingImage(const ImageRef& image) { (void)image; }
    // Optional. After a still photo.
    virtual void didCaptureImage(const ImageRef& image) { (void)image; }
    virtual void didCaptureImageWithData(const std::vector<std::uint8_t>& data) { (void)data; }
};

class CameraSessionView : public platform::View {
public:
    CameraSessionView();
    explicit CameraSessionView(platform::Rect frame);
    ~CameraSessionView() override;

    std::shared_ptr<CACameraSessionDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CACameraSessionDelegate> delegate);

    // Virtual so that a screen's tests can stand a recording camera in its place.
    virtual void begin();
    virtual void readyForFrame();
    virtual void stop();

    // --- State, as the composition and the controls leave it
    platform::Size shutterButtonSize() const { return shutterButtonSize_; }
    platform::Size topBarSize() const { return topBarSize_; }
    platform::Size barButtonItemSize() const { return barButtonItemSize_; }
    bool cameraBeingUsed() const { return cameraBeingUsed_.load(); }
    bool animationInProgress() const { return animationInProgress_.load(); }
    std::shared_ptr<CaptureSessionManager> captureManager() const;
    const std::shared_ptr<CameraShutterButton>& cameraShutter() const { return cameraShutter_; }
    const std::shared_ptr<CameraToggleButton>& cameraToggle() const { return cameraToggle_; }
    const std::shared_ptr<CameraFlashButton>& cameraFlash() const { return cameraFlash_; }
    const std::shared_ptr<CameraDismissButton>& cameraDismiss() const { return cameraDismiss_; }
    const std::shared_ptr<CameraFocalReticule>& focalReticule() const { return focalReticule_; }
    const std::shared_ptr<platform::View>& topBarView() const { return topBarView_; }
    // The preview layer in this view's layer, if one is there (main queue).
    const std::shared_ptr<platform::VideoPreviewLayer>& previewLayer() const { return previewLayer_; }

    // --- Main queue
    void composeInterface();
    void focusGesture(platform::GestureRecognizer& recognizer);
    void focusAtPoint(platform::Point point, const std::function<void()>& completionHandler);
    void animateFocusReticuleToPoint(platform::Point point);
    void inputManager(platform::Responder* sender);

    void layoutSubviews() override;
    // The preview's latest frame, filling the bounds.
    void draw(platform::Canvas& canvas, const platform::Rect& rect) const override;

private:
    class ManagerDelegate;
    // Makes, configures and publishes a new manager in place of the old one; false (the new one
    // stopped) when a stop came since `stopsBefore` was read.
    bool setupCaptureManager(bool cameraType, std::uint64_t stopsBefore);
    bool stoppedSince(std::uint64_t stopsBefore) const { return stops_.load() != stopsBefore; }
    void animateShutterRelease();
    void attachPreviewLayer(const std::shared_ptr<platform::VideoPreviewLayer>& layer);

    platform::Size shutterButtonSize_{};
    platform::Size topBarSize_{};
    platform::Size barButtonItemSize_{};
    std::atomic<bool> cameraBeingUsed_{false};
    std::atomic<bool> animationInProgress_{false};

    std::shared_ptr<ManagerDelegate> managerDelegate_;
    mutable std::mutex managerMutex_;
    std::shared_ptr<CaptureSessionManager> captureManager_;
    std::atomic<std::uint64_t> stops_{0};  // changed under managerMutex_

    std::shared_ptr<CameraShutterButton> cameraShutter_;
    std::shared_ptr<CameraToggleButton> cameraToggle_;
    std::shared_ptr<CameraFlashButton> cameraFlash_;
    std::shared_ptr<CameraDismissButton> cameraDismiss_;
    std::shared_ptr<CameraFocalReticule> focalReticule_;
    std::shared_ptr<platform::View> topBarView_;
    std::shared_ptr<platform::TapGestureRecognizer> focusRecognizer_;
    std::shared_ptr<platform::VideoPreviewLayer> previewLayer_;
};

}  // namespace norvalix
