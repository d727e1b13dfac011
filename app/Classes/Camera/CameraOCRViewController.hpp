#pragma once
// The camera screen: the live camera view under a crop rectangle, at most one frame a second
// taken from it, each frame prepared (prepareFrame in FramePreparation.hpp: turned upright for
// the interface orientation, cut to the crop rectangle, scaled to at most 800 points wide, passed
// through the tonal filter; then JPEG at quality 0.6) and sent to the service's recognition
// endpoint; the toasts are the UI kit's (platform::ToastCenter); the recognised LaTeX is shown in
// the local page "Preview" (PreviewPageBridge.hpp). Go shows its solution through the split
// screen (origin ocr, forceWeb on); Edit hands it to the input screen through
// CameraOCRViewControllerDelegate and closes the camera screen. While the camera runs the
// screen reports camera usage events under a session id that each start opens.
//
// It is the initial scene of the storyboard "CameraOCR". The opener sets `delegate` and
// `splitScreenDelegate` and pushes it:
//
//   auto camera = norvalix::CameraOCRViewController::instantiateFromStoryboard();
//   camera->setSplitScreenDelegate(splitDelegate);
//   camera->setDelegate(this);                       // a CameraOCRViewControllerDelegate
//   navigationController()->pushViewController(camera, true);
//
// The camera runs only while the screen is on show: it starts when the screen appears, and again
// when the app becomes active while the screen is on show (a screen covered by another one
// starts nothing and uploads no frame); it stops when the screen disappears and when the app
// resigns active. A start that was queued on the set-up queue before a stop never runs after it.
//
// Threads: main queue, except the camera view's callbacks (readyToCapture on the set-up queue,
// didCaptureStreamingImage on the camera's frame queue, didFailWithError on either), frame preparation and upload (the image
// queue), the permission answer (a global queue) and `ready`, which runs on any of them. The
// fields those threads share are atomics or are read under a lock.
// Ownership: make it with std::make_shared (the storyboard does); its navigation controller owns
// it. It owns its views through its nib's outlets, its crop overlay, its queues and its tonal
// filter; the two delegates are not owned and are held weakly when they are responders.
#include "Camera Overlay/CropControlOverlay.hpp"
#include "Classes/Camera/CameraSessionView.hpp"
#include "Classes/Camera/Image+Resize.hpp"
#include "Classes/Camera/TonalFilter.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/Support/IApplication.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/web/LegacyWebView.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

// What the screen that opens the camera implements: Edit hands it the recognised LaTeX.
class CameraOCRViewControllerDelegate {
public:
    virtual ~CameraOCRViewControllerDelegate() = default;
    virtual void setCurrentExpression(const std::string& expression, bool showKeypadOnLoad) = 0;
};

class CameraOCRViewController : public platform::ViewController,
                                public platform::LegacyWebViewDelegate,
                                public CACameraSessionDelegate,
                                public std::enable_shared_from_this<CameraOCRViewController> {
public:
    using Clock = platform::DispatchClock::TimePoint;

    static constexpr const char* storyboardName = "CameraOCR";
    static constexpr const char* nibName = "CameraOCR";
    static constexpr const char* pageName = "Preview";
    // The user default that counts the recognition uploads, across sessions and launches.
    static constexpr const char* incrementalCountKey = "IncrementalOCRCount";
    // What the preview shows in snapshot mode.
    static constexpr const char* snapshotLatex = "\\frac{\\frac{x}{3x-2}}{\\frac{x}{9x^2-4}}";
    static constexpr double maximumUploadWidth = 800.0;
    static constexpr double jpegQuality = 0.6;
    static constexpr double toastDuration = 2.5;

    explicit CameraOCRViewController(IApplication& application);
    ~CameraOCRViewController() override;

    // The initial scene of the storyboard "CameraOCR" (registered on first use), made with the
    // shared application object.
    static std::shared_ptr<CameraOCRViewController> instantiateFromStoryboard();

    // --- Set by the opener (main queue)
    CameraOCRViewControllerDelegate* delegate() const;
    void setDelegate(CameraOCRViewControllerDelegate* delegate);
    MainSplitViewControllerDetailDelegate* splitScreenDelegate() const;
    void setSplitScreenDelegate(MainSplitViewControllerDetailDelegate* delegate);

    // --- Outlets (the storyboard's)
    CameraSessionView* cameraView() const { return cameraView_.get(); }
    platform::LegacyWebView* inputPreviewWebView() const { return inputPreviewWebView_.get(); }
    platform::Label* errorLabel() const { return errorLabel_.get(); }
    platform::View* errorContainer() const { return errorContainer_.get(); }
    platform::ImageView* veryNicePreviewScreen() const { return veryNicePreviewScreen_.get(); }
    platform::View* cropOverlayContainer() const { return cropOverlayContainer_.get(); }
    platform::Button* editButton() const { return editButton_.get(); }
    platform::Button* goButton() const { return goButton_.get(); }
    const std::shared_ptr<CropControlOverlay>& cropOverlay() const { return cropOverlay_; }

    // --- State (any thread)
    std::optional<std::string> lastParsedLatex() const;
    std::string sessionID() const;
    long long incrementalCount() const { return incrementalCount_.load(); }
    bool isStopped() const { return stopped_.load(); }
    bool cameraBegan() const { return cameraBegan_.load(); }
    // --- State (main queue only)
    std::optional<std::string> lastUserMessageReceived() const;
    int userMessageCount() const { return userMessageCount_; }
    int pageOrientation() const { return pageOrientation_; }
    // Whether the screen is on show (between viewWillAppear and viewWillDisappear).
    bool isOnShow() const { return onShow_.load(); }
    // Whether the pacing timer is armed, and the delay it was armed with.
    bool isTimerArmed() const;
    std::optional<std::chrono::nanoseconds> armedTimerDelay() const;
    const TonalFilter& ciContext() const { return ciContext_; }
    // The serial queues: camera start, and frame preparation with upload.
    const std::shared_ptr<platform::DispatchQueue>& setupQueue() const { return setupQueue_; }
    const std::shared_ptr<platform::DispatchQueue>& backgroundQueue() const { return backgroundQueue_; }

    // --- Actions (the storyboard's buttons)
    void goTap(platform::Responder* sender);
    void editTap(platform::Responder* sender);

    // --- Camera life (main queue)
    void start();
    void resignActive();
    void orientationDidChange();
    void checkPermissionAndBegin();
    void beginCameraIfNeeded();
    void showCameraDeniedAlert();
    void editResult(const std::string& latex);
    void updateEditButton();
    void updatePreview(const std::string& latex);

    // Pacing: requests the next frame when a second has passed since the last upload, else arms
    // the timer for the rest of that second (x 1.1). Any thread.
    void ready();
    void scheduleReadyTimer(double seconds);

    // --- Frames (the image queue)
    // A frame of the camera that runs now; one whose camera stops before it is sent is dropped.
    void processFrame(const ImageRef& image);
    void uploadImage(const ImageRef& image);
    // The image drawn turned by `degrees` (clockwise as shown), on a canvas of its rotated
    // bounding box; nothing without pixels (norvalix::rotatedImage). Any thread.
    static ImageRef rotatedImage(const ImageRef& image, double degrees);
    // The tonal filter over the image; nothing when it cannot be applied. Any thread.
    ImageRef applyTonalFilter(const ImageRef& image) const;
    // The degrees a frame is turned by for a status-bar orientation (raw value).
    static double rotationDegrees(int interfaceOrientation);

    // --- Recognition replies (main queue)
    void handleOCRReply(bool answered, bool recognised, const std::optional<std::string>& latex,
                        const std::optional<std::string>& errorText, const std::optional<std::string>& location,
                        const std::optional<std::string>& userMessage, const std::optional<long long>& userMessageCount);
    void handleUserMessage(const std::string& message, long long limit);
    void showRecognitionToast(const std::string& text);
    void showDebugMessage(const std::string& text);

    // --- View life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // --- The preview page (platform::LegacyWebViewDelegate)
    bool shouldStartLoadWithRequest(platform::LegacyWebView& webView, const platform::WebRequest& request,
                                    platform::LegacyWebViewNavigationType navigationType) override;
    void webViewDidFinishLoad(platform::LegacyWebView& webView) override;
    void didFailLoadWithError(platform::LegacyWebView& webView, const platform::Error& error) override;

    // --- The camera view (CACameraSessionDelegate)
    void visuallyReady() override {}
    void readyToCapture() override;
    void didFailWithError(const platform::Error& error) override;
    void didCaptureStreamingImage(const ImageRef& image) override;

    // --- Seams for tests
    // Makes the camera view the storyboard puts in the screen (a recording camera in unit tests).
    static void setCameraViewMakerForTesting(std::function<std::shared_ptr<CameraSessionView>()> maker);
    // Encodes the prepared frame (the platform's JPEG encoder unless replaced).
    using JPEGEncoder = std::function<std::optional<std::vector<std::uint8_t>>(const platform::Image&, double quality)>;
    void setJPEGEncoderForTesting(JPEGEncoder encoder);

private:
    struct Timer;

    // The frame given while the stop count was `stopsWhenGiven`: sent only while the count is
    // unchanged and the camera runs.
    void processFrame(const ImageRef& image, std::uint64_t stopsWhenGiven);
    void uploadImage(const ImageRef& image, std::uint64_t stopsWhenGiven);
    void stopCamera(const char* reason);
    void sendStopSession(const char* reason);
    void logCameraEvent(const std::string& action, const std::string& extraInfo, double elapsedMS, bool everywhere);
    void presentToastActivity();
    // Hides the activity indicator on the main queue (any thread).
    void hideToastActivityLater();
    void hideToastsKeepingActivity();
    NetworkingType& networking();
    std::shared_ptr<CameraOCRViewController> strongSelf();

    IApplication& application_;

    // Outlets.
    std::shared_ptr<CameraSessionView> cameraView_;
    std::shared_ptr<platform::LegacyWebView> inputPreviewWebView_;
    std::shared_ptr<platform::Label> errorLabel_;
    std::shared_ptr<platform::View> errorContainer_;
    std::shared_ptr<platform::ImageView> veryNicePreviewScreen_;
    std::shared_ptr<platform::View> cropOverlayContainer_;
    std::shared_ptr<platform::Button> editButton_;
    std::shared_ptr<platform::Button> goButton_;

    CameraOCRViewControllerDelegate* delegate_ = nullptr;
    platform::WeakResponder delegateResponder_;
    bool delegateIsResponder_ = false;
    MainSplitViewControllerDetailDelegate* splitScreenDelegate_ = nullptr;
    platform::WeakResponder splitScreenResponder_;
    bool splitScreenIsResponder_ = false;

    std::shared_ptr<CropControlOverlay> cropOverlay_;
    std::shared_ptr<platform::DispatchQueue> backgroundQueue_;
    std::shared_ptr<platform::DispatchQueue> setupQueue_;

    mutable std::mutex mutex_;  // guards the texts below and the timer
    std::optional<std::string> lastParsedLatex_;
    std::string sessionID_;
    std::unique_ptr<Timer> timer_;

    std::atomic<long long> incrementalCount_{0};
    std::optional<std::string> lastUserMessageReceived_;  // main queue
    int userMessageCount_ = 0;                            // main queue
    std::atomic<bool> hasLastFrame_{false};
    std::atomic<Clock::rep> lastFrame_{0};
    std::atomic<bool> stopped_{true};
    std::atomic<bool> cameraBegan_{false};
    std::atomic<std::uint64_t> stopCount_{0};
    std::atomic<std::uint64_t> beganAfterStops_{0};  // the stop count when the camera last began
    std::atomic<bool> onShow_{false};
    std::atomic<bool> hasAppearingStart_{false};
    std::atomic<Clock::rep> cameraAppearingStartTime_{0};
    std::atomic<int> interfaceOrientation_{0};  // the status-bar orientation, kept by the main queue
    int pageOrientation_ = 0;
    TonalFilter ciContext_;
    JPEGEncoder jpegEncoder_;

    std::vector<platform::ScopedObserver> observers_;
};

// Registers the storyboard "CameraOCR" (its initial scene is the camera screen) unless one of
// that name is registered already.
void registerCameraOCRStoryboardIfNeeded();

}  // namespace norvalix
