/*
 * Runs a capture session inside a view: it builds a manager, draws the manager's preview frames,
 * lays out camera controls and passes frames and errors to a weakly held client. begin makes and
 * starts a manager through setupCaptureManager, then queues the interface work to the main queue,
 * because begin itself may run on another queue. Frames return through ManagerDelegate, which the
 * view and its managers share. A stop may arrive at any moment of a start, so stops_ counts stops,
 * and a start that sees the count change gives up. captureManager_ is exchanged only under
 * managerMutex_, while previewLayer_ and the controls are set up in main-queue blocks.
 */
#include "Classes/Camera/CameraSessionView.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/graphics/Canvas.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"

namespace norvalix {

// The view's side of its manager: forwards to the client, read weakly at each send. Kept apart
// from the view so that a frame on the frame queue never reaches a view being destroyed.
class CameraSessionView::ManagerDelegate : public CaptureSessionManagerDelegate {
public:
    // Returns a strong pointer and releases the lock before the caller uses it. The client
    // therefore stays alive through the callback, and may itself set another client without
    // deadlocking on mutex_.
    std::shared_ptr<CACameraSessionDelegate> client() const {
        std::lock_guard lock(mutex_);
        return client_.lock();
    }
    void setClient(std::weak_ptr<CACameraSessionDelegate> client) {
        std::lock_guard lock(mutex_);
        client_ = std::move(client);
    }

    // One still photo gives the client two calls, the image first and then its encoded data. Both
    // go to the same client, even if another is set between them.
    void cameraSessionManagerDidCaptureImage(CaptureSessionManager& manager) override {
        if (auto c = client()) {
            c->didCaptureImage(manager.stillImage());
            c->didCaptureImageWithData(manager.stillImageData());
        }
    }
    // Streaming frames are read from the manager's stillImage as well, so only the callback tells
    // the client which kind of picture it received.
    void cameraSessionManagerDidCaptureStreamingImage(CaptureSessionManager& manager) override {
        if (auto c = client()) c->didCaptureStreamingImage(manager.stillImage());
    }
    void cameraSessionFailedToInitializeWithError(const platform::Error& error) override {
        if (auto c = client()) c->didFailWithError(error);
    }
    void cameraSessionManagerDidReportAvailability(bool, bool) override {}
    void cameraSessionManagerDidReportDeviceStatistics(const CaptureDeviceStatistics&) override {}

private:
    mutable std::mutex mutex_;
    std::weak_ptr<CACameraSessionDelegate> client_;
};

CameraSessionView::CameraSessionView() : CameraSessionView(platform::Rect{}) {}

CameraSessionView::CameraSessionView(platform::Rect frame)
    : platform::View(frame), managerDelegate_(std::make_shared<ManagerDelegate>()) {}

// The layer is moved out of the field first, so previewLayer_ is already empty while
// removeFromSuperlayer runs.
CameraSessionView::~CameraSessionView() {
    auto layer = std::move(previewLayer_);
    if (layer) layer->removeFromSuperlayer();
}

std::shared_ptr<CACameraSessionDelegate> CameraSessionView::delegate() const { return managerDelegate_->client(); }

// The client is stored in the shared ManagerDelegate, not in a manager, so a change takes effect
// at the next callback of a manager that is already running, and survives a switch of camera.
void CameraSessionView::setDelegate(std::weak_ptr<CACameraSessionDelegate> delegate) {
    managerDelegate_->setClient(std::move(delegate));
}

// Hands out a counted copy, so the manager outlives the lock even if another thread replaces it.
// Callers must expect null: before the first begin, and while setupCaptureManager is building a
// replacement.
std::shared_ptr<CaptureSessionManager> CameraSessionView::captureManager() const {
    std::lock_guard lock(managerMutex_);
    return captureManager_;
}

void CameraSessionView::begin() {
    // Read before anything else, so that a stop at any later point of this start is noticed. If
    // the count is 4 here and a stop raises it to 5 while the manager is being configured,
    // setupCaptureManager refuses to keep that manager and begin returns.
    const std::uint64_t stopsBefore = stops_.load();
    // inputManager ignores buttons while this flag is set, so a fresh start clears it.
    animationInProgress_.store(false);
    if (!setupCaptureManager(true, stopsBefore)) return;
    cameraBeingUsed_.store(true);
    auto weakSelf = weak();
    auto delegateLink = managerDelegate_;
    // Queued after the block in which setupCaptureManager attaches the preview layer, so on the
    // main queue the layer comes first and the controls second. The client's visuallyReady is sent
    // only if the view still exists, and it may arrive after readyToCapture, which does not wait
    // for this block.
    platform::DispatchQueue::main().async([weakSelf, delegateLink] {
        auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get());
        if (self == nullptr) return;
        self->composeInterface();
        if (auto client = delegateLink->client()) client->visuallyReady();
    });
    // A stop from here on stops this manager, whose start then does nothing.
    if (auto manager = captureManager()) manager->start();
    // A stop during start must not be followed by readyToCapture, or the client would take a
    // stopped camera for a running one.
    if (stoppedSince(stopsBefore)) return;
    if (auto client = delegate()) client->readyToCapture();
}

// Replaces the current manager with a new, configured but not started one, and returns whether it
// was kept. stopsBefore is the stop count the caller read before deciding to start; the caller
// starts the manager only on true.
bool CameraSessionView::setupCaptureManager(bool cameraType, std::uint64_t stopsBefore) {
    std::shared_ptr<CaptureSessionManager> old;
    {
        // The old manager is only taken out under the lock. Its teardown happens after the lock is
        // released, so a concurrent stop or captureManager call does not wait for it.
        std::lock_guard lock(managerMutex_);
        old = std::move(captureManager_);
    }
    if (old) {
        old->removeInputs();
        old.reset();  // dropping it stops it
    }
    auto manager = CaptureSessionManager::make();
    manager->configureWithCameraType(cameraType, managerDelegate_);
    bool published = false;
    {
        // A stop reads the manager under this lock: it stops this one, or this one is not kept.
        std::lock_guard lock(managerMutex_);
        // Check and assignment have to share one hold of the lock, since stop raises the count and
        // reads the manager under the same lock. With the check outside, a stop could fall between
        // the two, find no manager, and leave this one to be started.
        published = !stoppedSince(stopsBefore);
        if (published) captureManager_ = manager;
    }
    if (!published) {
        // The stop came while the manager was being made: it never runs.
        manager->stop();
        return false;
    }
    auto weakSelf = weak();
    auto layer = manager->previewLayer();
    // The view is captured weakly because it may be gone when the main queue gets here; the layer
    // is captured strongly so that it lives until it is attached.
    platform::DispatchQueue::main().async([weakSelf, layer] {
        if (auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get()); self && layer) self->attachPreviewLayer(layer);
    });
    return true;
}

// Makes this view the host of the layer: draw paints the layer's frames, so a change the layer
// reports becomes a redraw of the view. Attaching the same layer again does not remove it first.
void CameraSessionView::attachPreviewLayer(const std::shared_ptr<platform::VideoPreviewLayer>& layer) {
    if (previewLayer_ && previewLayer_ != layer) previewLayer_->removeFromSuperlayer();
    previewLayer_ = layer;
    auto weakSelf = weak();
    // The layer stores the handlers below, so a strong capture of the layer in them would keep it
    // alive through itself.
    std::weak_ptr<platform::VideoPreviewLayer> weakLayer = layer;
    layer->setSuperlayerHost(
        [weakSelf] {
            if (auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get())) self->setNeedsDisplay();
        },
        [weakSelf, weakLayer] {
            auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get());
            // Only the layer now attached may clear the field. A late call from a layer already
            // replaced would otherwise blank the new preview.
            if (self && self->previewLayer_ == weakLayer.lock()) {
                self->previewLayer_.reset();
                self->setNeedsDisplay();
            }
        });
    layer->setFrame(bounds());
    setNeedsDisplay();
}

// Without a manager the request is dropped, not remembered for the next one, so a client should
// ask again after readyToCapture.
void CameraSessionView::readyForFrame() {
    if (auto manager = captureManager()) manager->setShouldTakeFrame(true);
}

void CameraSessionView::stop() {
    std::shared_ptr<CaptureSessionManager> manager;
    {
        std::lock_guard lock(managerMutex_);
        // Counted even when there is no manager, because a start may be half way through making
        // one. Either this stop finds the published manager and stops it below, or
        // setupCaptureManager sees the new count and discards it.
        stops_.fetch_add(1);
        manager = captureManager_;
    }
    // Called outside the lock on a counted copy. The manager stays in captureManager_ until the
    // next set-up replaces it.
    if (manager) manager->stop();
}

void CameraSessionView::layoutSubviews() {
    if (previewLayer_) previewLayer_->setFrame(bounds());
}

void CameraSessionView::draw(platform::Canvas& canvas, const platform::Rect& rect) const {
    (void)rect;
    // Nothing is painted until a layer is attached to its superlayer and has delivered a frame.
    if (!previewLayer_ || !previewLayer_->hasSuperlayer()) return;
    auto frame = previewLayer_->currentFrame();
    if (!frame) return;
    // The sensor's landscape frame, turned as the preview's connection says.
    platform::ImageOrientation orientation = platform::ImageOrientation::up;
    // Only the orientation tag of the frame changes here; drawImage does the turning. A portrait
    // connection, for example, shows the landscape frame with orientation right.
    switch (previewLayer_->connection()->videoOrientation()) {
        case platform::VideoOrientation::portrait: orientation = platform::ImageOrientation::right; break;
        case platform::VideoOrientation::portraitUpsideDown: orientation = platform::ImageOrientation::left; break;
        case platform::VideoOrientation::landscapeRight: orientation = platform::ImageOrientation::up; break;
        case platform::VideoOrientation::landscapeLeft: orientation = platform::ImageOrientation::down; break;
    }
    platform::ImageContentMode mode = platform::ImageContentMode::aspectFill;
    if (previewLayer_->videoGravity() == platform::VideoGravity::resizeAspect) mode = platform::ImageContentMode::aspectFit;
    if (previewLayer_->videoGravity() == platform::VideoGravity::resize) mode = platform::ImageContentMode::scaleToFill;
    canvas.drawImage(frame->withOrientation(orientation), bounds(), mode);
}

// Builds the controls anew from the current bounds, so it can run again after a camera switch. On
// a phone with a view 400 wide and a screen 800 high, the shutter is 84 square, the top bar 400 by
// 56 and each bar button 40 square.
void CameraSessionView::composeInterface() {
    const double width = bounds().width();
    const double height = bounds().height();
    const double screenHeight = platform::Screen::main().bounds().height();
    const bool tablet = platform::Application::shared().userInterfaceIdiom() == platform::UserInterfaceIdiom::pad;

    // One focus recogniser: a fresh composition replaces the one before.
    if (focusRecognizer_) removeGestureRecognizer(focusRecognizer_.get());
    focusRecognizer_ = std::make_shared<platform::TapGestureRecognizer>();
    auto weakSelf = weak();
    focusRecognizer_->addHandler([weakSelf](platform::GestureRecognizer& recognizer) {
        if (auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get())) self->focusGesture(recognizer);
    });
    addGestureRecognizer(focusRecognizer_);

    const double shutterSide = tablet ? width * 0.1 : width * 0.21;
    shutterButtonSize_ = {shutterSide, shutterSide};
    topBarSize_ = tablet ? platform::Size{width, height * 0.06} : platform::Size{width, screenHeight * 0.07};
    const double barSide = tablet ? screenHeight * 0.04 : screenHeight * 0.05;
    barButtonItemSize_ = {barSide, barSide};

    // Buttons belong to the view and keep this handler, so it holds the view weakly to avoid an
    // ownership cycle.
    auto sendToInputManager = [weakSelf](platform::Control& control) {
        if (auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get())) self->inputManager(&control);
    };

    // Removing the old top bar takes its buttons away with it, so they need no entry here.
    for (const std::shared_ptr<platform::View>& old :
         std::vector<std::shared_ptr<platform::View>>{cameraShutter_, topBarView_, focalReticule_}) {
        if (old) old->removeFromSuperview();
    }

    cameraShutter_ = std::make_shared<CameraShutterButton>(platform::Rect{{0, 0}, shutterButtonSize_});
    cameraShutter_->setCenter({width * 0.5, height * 0.875});
    // The tags 0 to 3 given to the buttons are the cases inputManager switches on; change both
    // together.
    cameraShutter_->setTag(0);
    cameraShutter_->setBackgroundColor(platform::Color::clear());
    cameraShutter_->addHandler(platform::ControlEvents::touchUpInside, sendToInputManager);
    addSubview(cameraShutter_);

    topBarView_ = std::make_shared<platform::View>(platform::Rect{{0, 0}, topBarSize_});
    topBarView_->setBackgroundColor(platform::Color::rgba(0.176, 0.478, 0.529, 0.64));
    addSubview(topBarView_);
    // The bar starts at the origin, so its centre in this view is also the centre in its own
    // coordinates, where its buttons are placed. For a bar 400 wide the flash lands at x 160 and
    // the toggle at 240.
    const platform::Point barCentre = topBarView_->center();

    cameraFlash_ = std::make_shared<CameraFlashButton>(platform::Rect{{0, 0}, barButtonItemSize_});
    cameraFlash_->setCenter({barCentre.x * 0.8, barCentre.y});
    cameraFlash_->setTag(2);
    // On a tablet the flash button exists but stays out of the bar, so the loop below gives it no
    // handler.
    if (!tablet) topBarView_->addSubview(cameraFlash_);

    cameraToggle_ = std::make_shared<CameraToggleButton>(platform::Rect{{0, 0}, barButtonItemSize_});
    cameraToggle_->setCenter({barCentre.x * 1.2, barCentre.y});
    cameraToggle_->setTag(1);
    topBarView_->addSubview(cameraToggle_);

    cameraDismiss_ = std::make_shared<CameraDismissButton>(platform::Rect{{0, 0}, barButtonItemSize_});
    cameraDismiss_->setCenter({20, barCentre.y});
    cameraDismiss_->setTag(3);
    topBarView_->addSubview(cameraDismiss_);

    for (const auto& subview : topBarView_->subviews()) {
        subview->setBackgroundColor(platform::Color::clear());
        if (auto* control = dynamic_cast<platform::Control*>(subview.get())) {
            control->addHandler(platform::ControlEvents::touchUpInside, sendToInputManager);
        }
    }

    focalReticule_ = std::make_shared<CameraFocalReticule>(platform::Rect{0, 0, 60, 60});
    focalReticule_->setBackgroundColor(platform::Color::clear());
    focalReticule_->setHidden(true);
    addSubview(focalReticule_);

    // Everything ends hidden, so code that wants a control seen must unhide it after composing, as
    // animateFocusReticuleToPoint does with the reticule.
    for (platform::View* control : std::vector<platform::View*>{focalReticule_.get(), topBarView_.get(),
                                                               cameraDismiss_.get(), cameraToggle_.get(),
                                                               cameraFlash_.get(), cameraShutter_.get()}) {
        control->setHidden(true);
    }
}

void CameraSessionView::focusGesture(platform::GestureRecognizer& recognizer) {
    if (dynamic_cast<platform::TapGestureRecognizer*>(&recognizer) == nullptr ||
        recognizer.state() != platform::GestureRecognizerState::ended) {
        return;
    }
    const platform::Point point = recognizer.locationInView(this);
    auto weakSelf = weak();
    focusAtPoint(point, [weakSelf, point] {
        if (auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get())) self->animateFocusReticuleToPoint(point);
    });
}

// Focuses, and exposes where supported, at a point in view coordinates, then calls the handler.
// The handler also runs when there is no camera or it cannot focus on a point; it is skipped only
// when the device cannot be locked, and then no reticule appears.
void CameraSessionView::focusAtPoint(platform::Point point, const std::function<void()>& completionHandler) {
    auto manager = captureManager();
    auto device = manager ? manager->activeCamera() : nullptr;
    if (device && device->isFocusPointOfInterestSupported() &&
        device->isFocusModeSupported(platform::FocusMode::autoFocus)) {
        if (!device->lockForConfiguration()) return;
        if (device->isWhiteBalanceModeSupported(platform::WhiteBalanceMode::autoWhiteBalance)) {
            device->setWhiteBalanceMode(platform::WhiteBalanceMode::autoWhiteBalance);
        }
        // The tap in the camera's landscape coordinates.
        const platform::Point interest{point.y / bounds().height(), 1 - point.x / bounds().width()};
        if (device->isFocusModeSupported(platform::FocusMode::continuousAutoFocus)) {
            device->setFocusMode(platform::FocusMode::autoFocus);
            device->setFocusPointOfInterest(interest);
        }
        if (device->isExposurePointOfInterestSupported() &&
            device->isExposureModeSupported(platform::ExposureMode::continuousAutoExposure)) {
            device->setExposurePointOfInterest(interest);
            device->setExposureMode(platform::ExposureMode::continuousAutoExposure);
        }
        device->unlockForConfiguration();
    }
    if (completionHandler) completionHandler();
}

void CameraSessionView::animateFocusReticuleToPoint(platform::Point point) {
    if (!focalReticule_) return;
    // Stays set through the fade in and the fade out, about 0.8 seconds, during which inputManager
    // ignores button taps.
    animationInProgress_.store(true);
    auto reticule = focalReticule_;
    reticule->setCenter(point);
    reticule->setAlpha(0);
    reticule->setHidden(false);
    auto weakSelf = weak();
    platform::View::animate(
        0.4, [reticule] { reticule->setAlpha(1); },
        [reticule, weakSelf](bool) {
            platform::View::animate(
                0.4, [reticule] { reticule->setAlpha(0); },
                [weakSelf](bool) {
                    if (auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get())) {
                        self->animationInProgress_.store(false);
                    }
                });
        });
}

// Grows the shutter button to 1.25 times its size and back. The second step is chained from the
// first one's completion, and only its end lets inputManager accept taps again.
void CameraSessionView::animateShutterRelease() {
    animationInProgress_.store(true);
    auto shutter = cameraShutter_;
    auto weakSelf = weak();
    platform::View::animate(
        0.1, [shutter] { shutter->setTransform(platform::AffineTransform::scale(1.25, 1.25)); },
        [shutter, weakSelf](bool) {
            platform::View::animate(
                0.1, [shutter] { shutter->setTransform(platform::AffineTransform::identity()); },
                [weakSelf](bool) {
                    if (auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get())) {
                        self->animationInProgress_.store(false);
                    }
                });
        });
}

void CameraSessionView::inputManager(platform::Responder* sender) {
    auto* button = dynamic_cast<platform::Button*>(sender);
    if (animationInProgress_.load() || button == nullptr) return;
    switch (button->tag()) {
        case 0:
            animateShutterRelease();
            if (auto manager = captureManager()) manager->captureStillImage();
            break;
        case 1: {
            // cameraBeingUsed_ holds the value the present manager was set up with, so its
            // opposite selects the other camera. The field changes only after set-up succeeds; if
            // a stop intervenes, it keeps its old value.
            const bool back = !cameraBeingUsed_.load();
            if (!setupCaptureManager(back, stops_.load())) break;
            cameraBeingUsed_.store(back);
            // This replaces the toggle button the tap came from, so button must not be used after
            // it. It also hides the flash button, which is why the flash button's state is set
            // afterwards.
            composeInterface();
            if (auto manager = captureManager()) manager->start();
            if (cameraFlash_) cameraFlash_->setHidden(!back);
            break;
        }
        case 2:
            if (auto manager = captureManager()) manager->setEnableTorch(!manager->isTorchEnabled());
            break;
        case 3: {
            auto weakSelf = weak();
            platform::View::animate(
                0.3,
                [weakSelf] {
                    if (auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get())) {
                        // Slides the view down by its own height when it sits at the top of its
                        // parent: with a height of 800 the centre moves from 400 to 1200, putting
                        // the top edge at 800.
                        self->setCenter({self->center().x, self->center().y * 3});
                    }
                },
                [weakSelf](bool) {
                    if (auto* self = dynamic_cast<CameraSessionView*>(weakSelf.get())) {
                        // The camera runs on during the slide and stops only at its end, before
                        // the view leaves its parent.
                        self->stop();
                        self->removeFromSuperview();
                    }
                });
            break;
        }
        default: break;
    }
}

}  // namespace norvalix
