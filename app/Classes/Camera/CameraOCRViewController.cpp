/*
 * Runs the screen that reads a problem through the camera. It works as a loop: ready() asks the
 * camera for a frame, the frame is prepared on the image queue and uploaded, and the reply updates
 * the preview page and calls ready() again, so a path that drops a frame of a running camera must
 * call ready() itself. stopCount_, stopped_ and sessionID_ tie this work to one run of the camera,
 * so late frames and waiting starts are dropped after a stop. Callbacks come on several threads,
 * which therefore share atomics and fields guarded by mutex_, while views are built and closed on
 * the main queue.
 */
#include "Classes/Camera/CameraOCRViewController.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Camera/FramePreparation.hpp"
#include "Classes/Camera/PreviewPageBridge.hpp"
#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/NorvalixConstants.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/foundation/Value.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/media/CameraAuthorization.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/web/WebRequest.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace norvalix {

namespace {

using platform::consolePrint;
using Nanoseconds = std::chrono::nanoseconds;

// A number in the platform's default text form of a double: the shortest text that reads back
// as the same value, with ".0" for a whole number ("50.0", "0.66", "1080.0").
std::string doubleText(double value) {
    // The special values leave early because the ".0" step below would otherwise turn "inf" into
    // "inf.0".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return std::to_string(value);
    std::string text(buffer, end);
    // A text with an exponent counts as complete too: 1e+30 stays as it is, while 1080 becomes
    // 1080.0.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// The label suffix of the screen's queues: seconds since 1 January 2001.
std::string referenceDateSeconds() {
    constexpr double referenceDateOffset = 978307200.0;  // 2001-01-01 00:00:00 UTC after 1970
    // The system clock counts from 1970, so the offset moves the zero point: one day after the
    // reference date gives 86400.0.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return doubleText(now - referenceDateOffset);
}

// Upload times and the appearing time are both taken from this one clock, so differences between
// them and a later reading are meaningful.
platform::DispatchClock::TimePoint clockNow() { return platform::dispatchClock().now(); }

// Turns a raw tick count back into a time point. The screen keeps its times as counts in atomics,
// written with time_since_epoch().count(), and this is the way back.
platform::DispatchClock::TimePoint timePoint(platform::DispatchClock::TimePoint::rep count) {
    return platform::DispatchClock::TimePoint(platform::DispatchClock::TimePoint::duration(count));
}

// A new NorvalixConstants is asked on each call, so no mode is cached here.
bool debugMode() { return NorvalixConstants().debugMode(); }
bool snapshotMode() { return NorvalixConstants().snapshotMode(); }

// The status-bar orientation as its raw value.
int statusBarOrientation() { return static_cast<int>(platform::Application::shared().statusBarOrientation()); }

// The maker lives in a function-local static, created at first use, and is returned by reference
// so that the testing seam can replace it. While it is empty, the nib makes a plain
// CameraSessionView.
std::function<std::shared_ptr<CameraSessionView>()>& cameraViewMaker() {
    static std::function<std::shared_ptr<CameraSessionView>()> maker;
    return maker;
}

// Lets go of a screen on the main queue, so that a screen whose last holder is a camera or image
// thread is never destroyed there.
void releaseOnMain(std::shared_ptr<CameraOCRViewController>&& screen) {
    // The parameter is an rvalue reference, so the caller gives up its pointer here and must not
    // use the screen afterwards.
    if (!screen) return;
    if (platform::isMainThread()) {
        screen.reset();
        return;
    }
    // The pointer is moved into the block, not copied: a copy left behind on the calling thread
    // could turn out to be the last holder, which is what this function prevents. The lambda is
    // mutable because it resets its own capture.
    platform::DispatchQueue::main().async([held = std::move(screen)]() mutable { held.reset(); });
}

// The storyboard's view: the camera filling the space above a panel that holds the preview page
// and the Edit and Go buttons; the crop overlay's container lies exactly over the camera view
// (the crop maps the frame onto it); the diagnostic line sits along the panel's top edge and the
// debug picture of the last upload in the top corner.
void registerCameraOCRNibIfNeeded() {
    // Each new screen calls this from its constructor, so a name that is already registered must
    // end it here.
    if (platform::Nib::isRegistered(CameraOCRViewController::nibName)) return;
    platform::Nib::registerNib(CameraOCRViewController::nibName, [](platform::NibContext& nib) {
        using Mask = platform::AutoresizingMask;
        // The layout is written for a view of 375 by 667, which leaves 667 - 170 = 497 for the
        // camera. The autoresizing masks below adapt it to the real size.
        constexpr double width = 375, height = 667, panelHeight = 170, pageHeight = 112, buttonHeight = 40;
        const double cameraHeight = height - panelHeight;

        auto root = nib.topLevel(nib.make<platform::View>());
        root->setFrame({0, 0, width, height});
        root->setBackgroundColor(platform::Color::white(0));

        // A maker that returns null is treated like no maker, so the cameraView outlet always gets
        // a view.
        std::shared_ptr<CameraSessionView> camera = cameraViewMaker() ? cameraViewMaker()() : nullptr;
        if (!camera) camera = nib.make<CameraSessionView>();
        camera->setFrame({0, 0, width, cameraHeight});
        camera->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
        camera->setBackgroundColor(platform::Color::white(0));
        root->addSubview(camera);

        auto cropContainer = nib.make<platform::View>();
        // The container copies the camera's frame and has the same mask, so the two still coincide
        // after the root view changes size.
        cropContainer->setFrame(camera->frame());
        cropContainer->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleHeight);
        cropContainer->setBackgroundColor(platform::Color::clear());
        root->addSubview(cropContainer);

        auto preview = nib.make<platform::ImageView>();
        preview->setFrame({width - 8 - 112, 8, 112, 84});
        preview->setAutoresizingMask(Mask::flexibleLeftMargin | Mask::flexibleBottomMargin);
        preview->setBackgroundColor(platform::Color::white(0.2));
        root->addSubview(preview);

        auto panel = nib.make<platform::View>();
        panel->setFrame({0, cameraHeight, width, panelHeight});
        panel->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleTopMargin);
        panel->setBackgroundColor(platform::Color::white(1));
        root->addSubview(panel);

        auto page = nib.make<platform::LegacyWebView>();
        page->setFrame({0, 0, width, pageHeight});
        page->setAutoresizingMask(Mask::flexibleWidth);
        panel->addSubview(page);

        // Three gaps of 16 leave (375 - 48) / 2 = 163.5 for each button, so Edit covers 16 to
        // 179.5 and Go 195.5 to 359. Vertically the 40 high buttons are centred in the 58 left
        // under the page, at 112 + 9 = 121.
        const double buttonWidth = (width - 3 * 16) / 2;
        const double buttonY = pageHeight + (panelHeight - pageHeight - buttonHeight) / 2;
        // Captures by reference are enough because the helper is called only while this builder
        // runs. The filled flag swaps the colours, so that Go stands out from the outlined Edit.
        auto makeButton = [&](const std::string& key, platform::Rect frame, bool filled, Mask mask) {
            auto button = nib.make<platform::Button>();
            button->setFrame(frame);
            button->setAutoresizingMask(mask);
            button->setTitle(localized(key), platform::ControlState::normal);
            button->setAccessibilityLabel(localized(key));
            button->setFont(platform::Font::boldSystemFont(17));
            button->layer().setCornerRadius(8);
            button->layer().setBorderWidth(1);
            button->layer().setBorderColor(colorFrom("#DE2745"));
            button->setBackgroundColor(filled ? colorFrom("#DE2745") : platform::Color::white(1));
            button->setTitleColor(filled ? platform::Color::white(1) : colorFrom("#DE2745"), platform::ControlState::normal);
            panel->addSubview(button);
            return button;
        };
        auto edit = makeButton("CAMERA_EDIT", {16, buttonY, buttonWidth, buttonHeight}, false,
                               Mask::flexibleRightMargin | Mask::flexibleWidth);
        auto go = makeButton("CAMERA_GO", {32 + buttonWidth, buttonY, buttonWidth, buttonHeight}, true,
                             Mask::flexibleLeftMargin | Mask::flexibleWidth);

        auto errorContainer = nib.make<platform::View>();
        // The strip covers the lowest 36 of the camera area, from 461 to 497. Its flexible top
        // margin keeps it against the panel when the height changes, and being added last puts it
        // above the camera and the crop overlay.
        errorContainer->setFrame({0, cameraHeight - 36, width, 36});
        errorContainer->setAutoresizingMask(Mask::flexibleWidth | Mask::flexibleTopMargin);
        errorContainer->setBackgroundColor(platform::Color::white(0, 0.6));
        auto errorLabel = nib.make<platform::Label>();
        errorLabel->setFrame({8, 0, width - 16, 36});
        errorLabel->setAutoresizingMask(Mask::flexibleWidth);
        errorLabel->setTextColor(platform::Color::white(1));
        errorLabel->setFont(platform::Font::systemFont(13));
        errorLabel->setNumberOfLines(2);
        errorContainer->addSubview(errorLabel);
        root->addSubview(errorContainer);

        // These names must match the ones the constructor passes to defineOutlet() and
        // defineAction(), since the connection is made by name.
        nib.outlet("view", root);
        nib.outlet("cameraView", camera);
        nib.outlet("inputPreviewWebView", page);
        nib.outlet("errorLabel", errorLabel);
        nib.outlet("errorContainer", errorContainer);
        nib.outlet("veryNicePreviewScreen", preview);
        nib.outlet("cropOverlayContainer", cropContainer);
        nib.outlet("editButton", edit);
        nib.outlet("goButton", go);
        nib.action(*edit, platform::ControlEvents::touchUpInside, "editTap");
        nib.action(*go, platform::ControlEvents::touchUpInside, "goTap");
    });
}

}  // namespace

// The one-shot pacing timer: a delayed call of `ready` on the main queue that stays valid until
// it fires or is invalidated; a newer timer replaces it.
struct CameraOCRViewController::Timer {
    // Tells a timer from the one it replaced. The delayed block remembers its number and does
    // nothing once the current timer has another.
    std::uint64_t generation = 0;
    // The whole delay the timer was armed with, not the time left; armedTimerDelay() reports it.
    Nanoseconds delay{0};
    // Cleared when the timer fires or the camera stops. It is read and written under mutex_,
    // because timers are armed and cancelled from different threads.
    bool valid = true;
};

// Frames are prepared one after another on one serial queue and the camera is begun on another, so
// neither job holds up the main queue or waits behind the other. The encoder starts out as the
// image's own JPEG encoding and can be replaced through the testing seam.
CameraOCRViewController::CameraOCRViewController(IApplication& application)
    : platform::ViewController(nibName),
      application_(application),
      cropOverlay_(std::make_shared<CropControlOverlay>()),
      backgroundQueue_(platform::DispatchQueue::makeSerial("norvalix.background.images." + referenceDateSeconds())),
      setupQueue_(platform::DispatchQueue::makeSerial("norvalix.background.camerasetup." + referenceDateSeconds())),
      jpegEncoder_([](const platform::Image& image, double quality) { return image.jpegData(quality); }) {
    // The base class was given only the nib's name, so the nib must be registered before the view
    // is loaded.
    registerCameraOCRNibIfNeeded();
    defineOutlet("cameraView", cameraView_);
    defineOutlet("inputPreviewWebView", inputPreviewWebView_);
    defineOutlet("errorLabel", errorLabel_);
    defineOutlet("errorContainer", errorContainer_);
    defineOutlet("veryNicePreviewScreen", veryNicePreviewScreen_);
    defineOutlet("cropOverlayContainer", cropOverlayContainer_);
    defineOutlet("editButton", editButton_);
    // Taps reach goTap() through the action and not through this pointer, so the outlet may be
    // absent.
    defineOutlet("goButton", goButton_, platform::OutletUse::optional);
    defineAction("goTap", [this](platform::Responder* sender) { goTap(sender); });
    defineAction("editTap", [this](platform::Responder* sender) { editTap(sender); });
}

// Observers go first, so no notification arrives while the screen is being taken apart. The
// outlets are still null when the view was never loaded, hence the checks before the page loses
// its delegate and the camera is stopped.
CameraOCRViewController::~CameraOCRViewController() {
    observers_.clear();
    if (inputPreviewWebView_) inputPreviewWebView_->setDelegate(nullptr);
    if (cameraView_) cameraView_->stop();
}

// Returns null when the storyboard cannot be found, when no AppDelegate exists to serve as the
// application, or when the initial controller is of another type.
std::shared_ptr<CameraOCRViewController> CameraOCRViewController::instantiateFromStoryboard() {
    registerCameraOCRStoryboardIfNeeded();
    auto storyboard = platform::Storyboard::named(storyboardName);
    if (!storyboard) return nullptr;
    return std::dynamic_pointer_cast<CameraOCRViewController>(storyboard->instantiateInitialViewController());
}

// Empty when no shared_ptr owns the screen, which is so during its construction and destruction.
std::shared_ptr<CameraOCRViewController> CameraOCRViewController::strongSelf() { return weak_from_this().lock(); }

NetworkingType& CameraOCRViewController::networking() { return application_.networking(); }

// --- Delegates -----------------------------------------------------------------------------------

CameraOCRViewControllerDelegate* CameraOCRViewController::delegate() const {
    // A delegate that is a Responder is tracked by a weak reference and reads as null once it is
    // gone. Any other delegate cannot be tracked and is returned as it was set, so its owner must
    // clear it here before destroying it.
    if (delegateIsResponder_ && !delegateResponder_) return nullptr;
    return delegate_;
}

void CameraOCRViewController::setDelegate(CameraOCRViewControllerDelegate* delegate) {
    delegate_ = delegate;
    // The cast looks from the delegate interface across to Responder. It also gives null for a
    // null delegate, which then counts as untracked and is returned as null.
    auto* responder = dynamic_cast<platform::Responder*>(delegate);
    delegateIsResponder_ = responder != nullptr;
    delegateResponder_ = responder ? responder->weak() : platform::WeakResponder();
}

// Follows the same rule as delegate(): null once a tracked responder has gone, otherwise the
// pointer as it was set. Callers must test the result each time and not keep it.
MainSplitViewControllerDetailDelegate* CameraOCRViewController::splitScreenDelegate() const {
    if (splitScreenIsResponder_ && !splitScreenResponder_) return nullptr;
    return splitScreenDelegate_;
}

// The pointer, the flag and the weak reference must change together, or the getter would judge the
// new delegate by the old one's lifetime.
void CameraOCRViewController::setSplitScreenDelegate(MainSplitViewControllerDetailDelegate* delegate) {
    splitScreenDelegate_ = delegate;
    auto* responder = dynamic_cast<platform::Responder*>(delegate);
    splitScreenIsResponder_ = responder != nullptr;
    splitScreenResponder_ = responder ? responder->weak() : platform::WeakResponder();
}

// --- State ---------------------------------------------------------------------------------------

std::optional<std::string> CameraOCRViewController::lastParsedLatex() const {
    // Returns a copy made under the lock, because a reply may replace the text while Go, Edit or
    // the page is using it.
    std::lock_guard lock(mutex_);
    return lastParsedLatex_;
}

std::string CameraOCRViewController::sessionID() const {
    // Empty between a stop and the next start, since sendStopSession() takes the id away.
    std::lock_guard lock(mutex_);
    return sessionID_;
}

std::optional<std::string> CameraOCRViewController::lastUserMessageReceived() const { return lastUserMessageReceived_; }

bool CameraOCRViewController::isTimerArmed() const {
    std::lock_guard lock(mutex_);
    return timer_ && timer_->valid;
}

std::optional<std::chrono::nanoseconds> CameraOCRViewController::armedTimerDelay() const {
    std::lock_guard lock(mutex_);
    // A fired or cancelled timer object stays in place until the next one replaces it, so its
    // existence alone does not mean that a timer is armed.
    if (!timer_ || !timer_->valid) return std::nullopt;
    return timer_->delay;
}

// --- View life cycle -----------------------------------------------------------------------------

void CameraOCRViewController::viewDidLoad() {
    // Edit stays hidden until a reply brings a text that is not empty; updateEditButton() decides
    // from then on.
    editButton_->setHidden(true);
    // The orientation is kept twice: pageOrientation_ is what orientationDidChange() compares
    // with, and the atomic copy is what the image queue reads when it turns a frame.
    pageOrientation_ = statusBarOrientation();
    interfaceOrientation_.store(pageOrientation_);

    setupNavigationControllerHeader(*this);
    setHeader(*this, localized("SCAN_A_PROBLEM"));

    inputPreviewWebView_->setDelegate(this);
    // The page reads the bundle's folder beside it (KaTeX and its fonts), and nothing else.
    inputPreviewWebView_->loadRequest(platform::WebRequest(networking().staticLocalURL(pageName),
                                                           platform::URLRequestCachePolicy::useProtocolCachePolicy, 60));

    // With the translation off, the constraints below decide the overlay's size. The frame set
    // here gives it a sensible size until the first layout pass.
    cropOverlay_->setTranslatesAutoresizingMaskIntoConstraints(false);
    cropOverlay_->setFrame(cropOverlayContainer_->bounds());
    cropOverlayContainer_->addSubview(cropOverlay_);
    using platform::LayoutAttribute;
    using platform::LayoutConstraint;
    using platform::LayoutRelation;
    LayoutConstraint::activate({
        LayoutConstraint::make(cropOverlay_.get(), LayoutAttribute::leading, LayoutRelation::equal,
                               cropOverlayContainer_.get(), LayoutAttribute::leading),
        LayoutConstraint::make(cropOverlay_.get(), LayoutAttribute::trailing, LayoutRelation::equal,
                               cropOverlayContainer_.get(), LayoutAttribute::trailing),
        LayoutConstraint::make(cropOverlay_.get(), LayoutAttribute::top, LayoutRelation::equal,
                               cropOverlayContainer_.get(), LayoutAttribute::top),
        LayoutConstraint::make(cropOverlay_.get(), LayoutAttribute::bottom, LayoutRelation::equal,
                               cropOverlayContainer_.get(), LayoutAttribute::bottom),
    });

    auto& center = platform::NotificationCenter::defaultCenter();
    // The notification blocks hold the screen weakly, so being registered does not keep it alive;
    // once it is gone the cast gives null and they do nothing.
    platform::WeakResponder weakSelf = weak();
    // Becoming active restarts the camera only while the screen is on show: a screen covered by
    // another one (a solution pushed over it) must not open a session and upload frames unseen.
    observers_.emplace_back(center, center.addObserver(platform::Application::didBecomeActiveNotification,
                                                       [weakSelf](const platform::Notification&) {
                                                           auto* self = dynamic_cast<CameraOCRViewController*>(weakSelf.get());
                                                           if (self && self->onShow_.load()) self->start();
                                                       }));
    // Unlike activation, this does not ask whether the screen is on show: for one that has already
    // stopped, it counts another stop and finds no session id left to report.
    observers_.emplace_back(center, center.addObserver(platform::Application::willResignActiveNotification,
                                                       [weakSelf](const platform::Notification&) {
                                                           if (auto* self = dynamic_cast<CameraOCRViewController*>(weakSelf.get())) {
                                                               self->resignActive();
                                                           }
                                                       }));
    observers_.emplace_back(center, center.addObserver(platform::Application::deviceOrientationDidChangeNotification,
                                                       [weakSelf](const platform::Notification&) {
                                                           if (auto* self = dynamic_cast<CameraOCRViewController*>(weakSelf.get())) {
                                                               self->orientationDidChange();
                                                           }
                                                       }));

    // showDebugMessage() and processFrame() test the same mode, so these views stay hidden outside
    // it. The container must remain in the view tree, because showRecognitionToast() places its
    // toasts by the container's frame.
    if (!debugMode()) {
        errorLabel_->setHidden(true);
        errorContainer_->setHidden(true);
        veryNicePreviewScreen_->setHidden(true);
    }
}

void CameraOCRViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    onShow_.store(true);
    // The time is stored before the flag, so a thread that sees the flag set also finds the time
    // it refers to.
    cameraAppearingStartTime_.store(clockNow().time_since_epoch().count());
    hasAppearingStart_.store(true);
    if (debugMode()) {
        errorLabel_->setText("");
        errorContainer_->setHidden(true);
    }
    // The delegate must be in place before start(), because the camera may report readyToCapture()
    // as soon as the set-up queue has begun it.
    cameraView_->setDelegate(weak_from_this());
    start();
}

void CameraOCRViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    // Cleared before the stop, so that an activation from now on does not start the camera of a
    // covered screen.
    onShow_.store(false);
    stopCamera("Left camera page");
}

void CameraOCRViewController::didReceiveMemoryWarning() {
    application_.crashReporter().logFormat("Received memory warning - in camera screen", {});
    consolePrint("Received memory warning - in camera screen");
}

// --- Starting and stopping -----------------------------------------------------------------------

void CameraOCRViewController::start() {
    consolePrint("Starting camera session");
    platform::WeakResponder weakSelf = weak();
    // The indicator is put up from a later main-queue block, by which time start() may have gone
    // further or the screen may be gone, hence the weak reference and its check.
    platform::DispatchQueue::main().async([weakSelf] {
        auto* self = dynamic_cast<CameraOCRViewController*>(weakSelf.get());
        if (self == nullptr) return;
        auto& toasts = platform::ToastCenter::shared();
        platform::ToastStyle style = toasts.defaultStyle();
        style.activityBackgroundColor = platform::Color::clear();
        style.activityIndicatorColor = colorFrom("#DA0034");
        // This replaces the shared default style, so the colours also apply to later toasts
        // elsewhere in the app.
        toasts.setDefaultStyle(style);
        if (!platform::deviceIsSimulator()) self->presentToastActivity();
    });
    {
        std::lock_guard lock(mutex_);
        // Each start is a new session. The id must exist before the camera begins, since
        // readyToCapture() logs "Start session" with it and uploads carry it.
        sessionID_ = platform::makeUuidString();
    }
    incrementalCount_.store(platform::UserDefaults::standard().integer(incrementalCountKey));
    // Forgets the repeated server message, so a new session counts repetitions from the beginning.
    lastUserMessageReceived_.reset();
    userMessageCount_ = 1;
    hideToastsKeepingActivity();
    checkPermissionAndBegin();
}

void CameraOCRViewController::checkPermissionAndBegin() {
    // If the split screen reports wasDisplayingInterstitial() while the status bar is portrait,
    // the start ends here: no permission is asked for and no camera begins, although start() has
    // already made a session id.
    if (auto* split = splitScreenDelegate(); split && split->wasDisplayingInterstitial() &&
                                             platform::isPortrait(platform::Application::shared().statusBarOrientation())) {
        return;
    }
    // Snapshot mode begins without looking at the camera permission, so no system question
    // appears.
    if (snapshotMode()) {
        beginCameraIfNeeded();
        return;
    }
    switch (platform::CameraAuthorization::authorizationStatus(platform::MediaType::video)) {
        case platform::AuthorizationStatus::notDetermined: {
            // The user may take long to answer, so the request holds the screen weakly and an open
            // question does not keep it alive.
            std::weak_ptr<CameraOCRViewController> weakSelf = weak_from_this();
            platform::CameraAuthorization::requestAccess(platform::MediaType::video, [weakSelf](bool granted) {
                auto self = weakSelf.lock();
                if (!self) return;
                if (granted) {
                    self->beginCameraIfNeeded();
                } else {
                    self->showCameraDeniedAlert();
                }
                // The answer may come on another thread, where this pointer could be the last one
                // to the screen, so it is handed to the main queue.
                releaseOnMain(std::move(self));
            });
            break;
        }
        // Both states end in the same alert, whose OK button leaves the screen.
        case platform::AuthorizationStatus::restricted:
        case platform::AuthorizationStatus::denied: showCameraDeniedAlert(); break;
        case platform::AuthorizationStatus::authorized: beginCameraIfNeeded(); break;
    }
}

void CameraOCRViewController::beginCameraIfNeeded() {
    // A quick way out for a camera that is already running. The binding test is the exchange in
    // the block below, as several starts can pass this one.
    if (cameraBegan_.load()) return;
    // A stop that comes while this start waits on the set-up queue cancels it: the stop counter
    // taken now must still be the current one when the block runs.
    const std::uint64_t stops = stopCount_.load();
    std::weak_ptr<CameraOCRViewController> weakSelf = weak_from_this();
    setupQueue_->async([weakSelf, stops] {
        auto self = weakSelf.lock();
        if (!self) return;
        // If the count was 3 when the start was queued and a stop made it 4, the block does
        // nothing. The exchange lets just one of several queued starts begin the camera.
        if (self->stopCount_.load() == stops && !self->cameraBegan_.exchange(true)) {
            // Stored before begin(), because readyToCapture() compares this number with the stop
            // count to learn whether a stop came meanwhile.
            self->beganAfterStops_.store(stops);
            self->cameraView_->begin();
        }
        releaseOnMain(std::move(self));
    });
}

void CameraOCRViewController::showCameraDeniedAlert() {
    platform::WeakResponder weakSelf = weak();
    // The call may come from the permission callback's thread, so the alert is built and shown on
    // the main queue.
    platform::DispatchQueue::main().async([weakSelf] {
        auto* self = dynamic_cast<CameraOCRViewController*>(weakSelf.get());
        if (self == nullptr) return;
        auto alert = platform::AlertController::make(std::nullopt, localized("USE_SETTINGS_TO_ENABLE_CAMERA"),
                                                     platform::AlertControllerStyle::alert);
        alert->addAction(platform::AlertAction::make(
            localized("COMMON_OK"), platform::AlertActionStyle::defaultStyle, [weakSelf](platform::AlertAction&) {
                // The pop runs in a main-queue block of its own, after the alert's handler has
                // returned. It looks the screen up again, since it may have gone by then.
                platform::DispatchQueue::main().async([weakSelf] {
                    auto* screen = dynamic_cast<CameraOCRViewController*>(weakSelf.get());
                    if (screen == nullptr) return;
                    if (auto* navigation = screen->navigationController()) navigation->popViewControllerAnimated(true);
                });
            }));
        self->presentViewController(alert, true);
    });
}

void CameraOCRViewController::resignActive() { stopCamera("App went into background"); }

void CameraOCRViewController::stopCamera(const char* reason) {
    // The count goes up before anything else, so that waiting starts, queued frames and an upload
    // being encoded can see the stop before the session id is emptied. uploadImage() relies on
    // that order.
    stopCount_.fetch_add(1);
    stopped_.store(true);
    {
        std::lock_guard lock(mutex_);
        // The delayed block of the timer cannot be taken back; marking the timer invalid makes
        // that block return without asking for a frame.
        if (timer_) timer_->valid = false;
    }
    cameraView_->stop();
    // Without this reset, beginCameraIfNeeded() would take the camera for running and the next
    // start would do nothing.
    cameraBegan_.store(false);
    sendStopSession(reason);
}

void CameraOCRViewController::sendStopSession(const char* reason) {
    std::string id;
    {
        std::lock_guard lock(mutex_);
        if (sessionID_.empty()) return;
        // Taking the id and emptying it is one step under the lock, so a session is reported as
        // stopped once. After Go has sent "Go to solution", the disappearing screen finds no id
        // and does not add "Left camera page".
        id = std::exchange(sessionID_, std::string());
    }
    // The network call is made after the lock is released, so other threads do not wait for it.
    networking().logCameraEvent(id, "Stop session", reason, 0, false);
}

void CameraOCRViewController::logCameraEvent(const std::string& action, const std::string& extraInfo, double elapsedMS,
                                             bool everywhere) {
    networking().logCameraEvent(sessionID(), action, extraInfo, elapsedMS, everywhere);
}

void CameraOCRViewController::orientationDidChange() {
    const int orientation = statusBarOrientation();
    // The copy for the image queue is always refreshed, but the crop frame is reset only when the
    // status bar really turned. A device turn that leaves the bar as it was keeps the crop the
    // user has set.
    interfaceOrientation_.store(orientation);
    if (orientation == pageOrientation_) return;
    pageOrientation_ = orientation;
    cropOverlay_->cropControl()->resetCropFrame();
}

// --- The camera view -----------------------------------------------------------------------------

void CameraOCRViewController::readyToCapture() {
    // A stop that came while the camera was starting: it stays off.
    if (stopCount_.load() != beganAfterStops_.load()) {
        // The check compares the stop count with the one stored when the camera was begun; a
        // difference means that a stop came in between.
        cameraView_->stop();
        return;
    }
    if (snapshotMode()) {
        platform::WeakResponder weakSelf = weak();
        platform::DispatchQueue::main().async([weakSelf] {
            auto* self = dynamic_cast<CameraOCRViewController*>(weakSelf.get());
            if (self == nullptr) return;
            // Snapshots get a fixed crop derived from the view: 375 by 667 gives a width of 225
            // and a height of about 148.
            const platform::Rect bounds = self->view()->bounds();
            auto control = self->cropOverlay_->cropControl();
            control->widthConstraint()->setConstant(bounds.width() * 3 / 5);
            control->heightConstraint()->setConstant(bounds.height() / 4.5);
            self->cropOverlay_->setNeedsLayout();
            self->veryNicePreviewScreen_->setHidden(true);
            self->errorContainer_->setHidden(true);
            self->errorLabel_->setHidden(true);
        });
    }
    // Stays 0 once a reply has used up the appearing time, as after a return from the background.
    // Otherwise it is whole milliseconds, cut and not rounded: 0.8576 s is logged as 857.
    double elapsed = 0;
    if (hasAppearingStart_.load()) {
        const auto since = clockNow() - timePoint(cameraAppearingStartTime_.load());
        elapsed = std::trunc(std::chrono::duration<double>(since).count() * 1000);
    }
    logCameraEvent("Start session", "iOS", elapsed, true);
    // A new run must not be paced by the last upload of the previous one, so its first frame is
    // asked for at once. stopped_ has to be false before ready(), which returns while it is set.
    hasLastFrame_.store(false);
    stopped_.store(false);
    // A stop may have come after the first check, and the line above would then have overwritten
    // its stopped_ flag. The second look finds such a stop by its count and sets the flag again.
    if (stopCount_.load() != beganAfterStops_.load()) {
        stopped_.store(true);
        return;
    }
    ready();
}

void CameraOCRViewController::didFailWithError(const platform::Error& error) {
    application_.crashReporter().recordError(error);
    logCameraEvent("Camera error", error.localizedDescription(), 0, false);
    // No frame will come to end the wait that the activity indicator shows.
    hideToastActivityLater();
}

void CameraOCRViewController::didCaptureStreamingImage(const ImageRef& image) {
    consolePrint("Got image from capture manager");
    // The frame belongs to the camera running now: a stop while it waits for the image queue or
    // is prepared there, also one followed by a new start, keeps it from being sent.
    const std::uint64_t stops = stopCount_.load();
    std::weak_ptr<CameraOCRViewController> weakSelf = weak_from_this();
    // The camera's thread only queues the work. Because the queue is serial, frames are prepared
    // and sent in the order in which they came.
    backgroundQueue_->async([weakSelf, image, stops] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->processFrame(image, stops);
        releaseOnMain(std::move(self));
    });
}

// --- Pacing --------------------------------------------------------------------------------------

void CameraOCRViewController::ready() {
    consolePrint("Check if ready");
    // Ends the loop after a stop: no timer is armed and no frame is asked for until
    // readyToCapture() clears the flag.
    if (stopped_.load()) return;
    // Seconds from now to the last upload (negative once it is past); without one, long past.
    double t = -1e9;
    if (hasLastFrame_.load()) {
        t = std::chrono::duration<double>(timePoint(lastFrame_.load()) - clockNow()).count();
    }
    // At least one second must lie between an upload and the next request. An upload 2 s ago gives
    // t = -2 and a frame now; one 0.3 s ago gives t = -0.3 and a timer for the remaining 0.7 s.
    if (t <= -1.0) {
        consolePrint("Ready for frame!");
        cameraView_->readyForFrame();
    } else {
        scheduleReadyTimer(t + 1.0);
    }
}

void CameraOCRViewController::scheduleReadyTimer(double seconds) {
    consolePrint("Setting timer for " + doubleText(seconds) + " seconds from now.");
    // The tenth added on top makes sure the second has passed when the timer fires: 0.7 s becomes
    // 0.77 s, so ready() then finds t near -1.07 and asks for a frame instead of arming another
    // timer.
    const auto delay = std::chrono::duration_cast<Nanoseconds>(std::chrono::duration<double>(1.1 * seconds));
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // The number continues from the timer being replaced: when timer 5 takes the place of 4,
        // the block of 4 still runs but finds 5 and returns. The first timer gets 1.
        generation = (timer_ ? timer_->generation : 0) + 1;
        timer_ = std::make_unique<Timer>(Timer{generation, delay, true});
    }
    std::weak_ptr<CameraOCRViewController> weakSelf = weak_from_this();
    platform::DispatchQueue::main().asyncAfter(delay, [weakSelf, generation] {
        auto self = weakSelf.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            if (!self->timer_ || self->timer_->generation != generation || !self->timer_->valid) return;
            // Marks the timer as used, so isTimerArmed() is false from here on.
            self->timer_->valid = false;
        }
        // Called after the inner scope has released the lock, because ready() may arm a new timer,
        // which takes the same mutex.
        self->ready();
    });
}

// --- Go and Edit ---------------------------------------------------------------------------------

void CameraOCRViewController::goTap(platform::Responder*) {
    const auto latex = lastParsedLatex();
    // Nothing has been recognised yet, or a shown server message has cleared it, so the user gets
    // a hint and the session goes on.
    if (!latex) {
        showRecognitionToast(localized("GO_BEFORE_PROBLEM"));
        return;
    }
    if (auto* split = splitScreenDelegate()) {
        split->showSolutionWith(*latex, static_cast<int>(SolutionOrigin::ocr), true, false);
    }
    // Reported at the tap, so that this reason is logged and not the one given when the screen
    // disappears. The camera itself is stopped by viewWillDisappear().
    sendStopSession("Go to solution");
}

void CameraOCRViewController::editTap(platform::Responder*) {
    const auto latex = lastParsedLatex();
    if (!latex) {
        showRecognitionToast(localized("GO_BEFORE_PROBLEM"));
        return;
    }
    editResult(*latex);
}

// Serves both the Edit button and the edit link of the preview page. Without a live delegate
// nobody could take the text, so the screen stays open and its session continues.
void CameraOCRViewController::editResult(const std::string& latex) {
    CameraOCRViewControllerDelegate* target = delegate();
    if (target == nullptr) return;
    // Must come before the pop, because leaving the screen would otherwise report the session with
    // its own reason.
    sendStopSession("Edit result");
    target->setCurrentExpression(latex, true);
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void CameraOCRViewController::updateEditButton() {
    const auto latex = lastParsedLatex();
    // A reply may succeed with an empty text, which leaves nothing to edit, so it hides the button
    // just as a missing one does.
    editButton_->setHidden(!latex || latex->empty());
}

void CameraOCRViewController::updatePreview(const std::string& latex) {
    // The bridge may give no script for a text; the page then keeps what it shows.
    if (auto call = PreviewPageBridge::putString(latex)) inputPreviewWebView_->stringByEvaluatingJavaScriptFromString(*call);
}

// --- The preview page ----------------------------------------------------------------------------

bool CameraOCRViewController::shouldStartLoadWithRequest(platform::LegacyWebView&, const platform::WebRequest& request,
                                                         platform::LegacyWebViewNavigationType) {
    if (request.url.empty()) return false;
    // The page signals a tap on its edit link by trying to open a certain address. The answer
    // false keeps the web view from leaving the page, also when there is no text to edit yet.
    if (PreviewPageBridge::matchRoute(request.url) == PreviewRoute::edit) {
        if (auto latex = lastParsedLatex()) editResult(*latex);
        return false;
    }
    return true;
}

void CameraOCRViewController::webViewDidFinishLoad(platform::LegacyWebView&) {
    // A reply can arrive before the page has loaded and can show it, so the last text is put in
    // again here. Snapshot mode shows its fixed sample instead.
    if (snapshotMode()) {
        updatePreview(snapshotLatex);
    } else if (auto latex = lastParsedLatex()) {
        updatePreview(*latex);
    }
}

void CameraOCRViewController::didFailLoadWithError(platform::LegacyWebView&, const platform::Error& error) {
    consolePrint(error.description());
}

// --- Frames --------------------------------------------------------------------------------------

double CameraOCRViewController::rotationDegrees(int interfaceOrientation) {
    // The namespace must be written out: without it the name would mean this member function,
    // which would call itself.
    return norvalix::rotationDegrees(interfaceOrientation);
}

ImageRef CameraOCRViewController::rotatedImage(const ImageRef& image, double degrees) {
    return norvalix::rotatedImage(image, degrees);
}

ImageRef CameraOCRViewController::applyTonalFilter(const ImageRef& image) const { return ciContext_.apply(image); }

// For a frame handed over directly: it counts as belonging to the camera run that is current at
// the call.
void CameraOCRViewController::processFrame(const ImageRef& image) { processFrame(image, stopCount_.load()); }

void CameraOCRViewController::processFrame(const ImageRef& image, std::uint64_t stopsWhenGiven) {
    const PreparedFrame frame = prepareFrame(image, interfaceOrientation_.load(),
                                             {cropOverlay_.get(), cropOverlayContainer_.get()}, ciContext_,
                                             {maximumUploadWidth});
    // No upload means no reply, and it is the reply that normally continues the loop. So a frame
    // that could not be turned or cropped has to ask for the next one here.
    if (frame.outcome == PreparedFrame::Outcome::notRotated) {
        consolePrint("Rotate image failed!");
        ready();
        return;
    }
    consolePrint("Done rotating");
    if (frame.outcome == PreparedFrame::Outcome::notCropped) {
        consolePrint("Failed!");
        ready();
        return;
    }
    consolePrint("Done cropping");
    // No percentage means that the frame was already within maximumUploadWidth.
    if (!frame.rescalingPercentage) {
        consolePrint("No resize necessary");
    } else {
        consolePrint("Too wide - rescaling by " + doubleText(*frame.rescalingPercentage) + "%");
        // A failed rescale does not drop the frame; whatever image the preparation returned is
        // still uploaded.
        if (frame.scalingFailed) consolePrint("Also failed!");
    }
    const ImageRef prepared = frame.image;
    consolePrint("Done transformations");
    uploadImage(prepared, stopsWhenGiven);
    if (debugMode()) {
        platform::WeakResponder weakSelf = weak();
        // Views are touched on the main queue only, and this code runs on the image queue, so the
        // picture is passed along in a block.
        platform::DispatchQueue::main().async([weakSelf, prepared] {
            auto* self = dynamic_cast<CameraOCRViewController*>(weakSelf.get());
            if (self == nullptr) return;
            self->veryNicePreviewScreen_->setClipsToBounds(true);
            self->veryNicePreviewScreen_->setContentMode(platform::ContentMode::scaleAspectFit);
            self->veryNicePreviewScreen_->setImage(prepared);
        });
    }
}

// Takes the current stop count as the frame's own, so just a stop from now on, or one already in
// force, keeps it from being sent.
void CameraOCRViewController::uploadImage(const ImageRef& image) { uploadImage(image, stopCount_.load()); }

void CameraOCRViewController::uploadImage(const ImageRef& image, std::uint64_t stopsWhenGiven) {
    // A frame of a camera that has stopped since it gave the frame is not sent, nor one whose
    // camera stops (and perhaps starts again) while it is being encoded.
    if (stopped_.load() || stopCount_.load() != stopsWhenGiven) return;
    const platform::Size size = image->size();
    consolePrint("Sending image sized " + doubleText(size.width) + "x" + doubleText(size.height));
    // Encoding happens outside the lock, so a stop need not wait for it; that is why the stop is
    // tested again afterwards. An encoder that is not set counts as a failed encoding.
    auto jpeg = jpegEncoder_ ? jpegEncoder_(*image, jpegQuality) : std::nullopt;
    if (!jpeg) {
        consolePrint("JPG data unavailable!");
        // lastFrame_ has not been touched yet, so a failed encoding does not count as an upload
        // and the next frame waits only for the previous one's second.
        ready();
        return;
    }
    std::string id;
    {
        // The stop counts before it empties the session id under this lock: an id read here with
        // the count unchanged belongs to the camera that gave the frame.
        std::lock_guard lock(mutex_);
        // Returns without ready(), because the loop belongs to a stopped camera; a new start
        // begins its own.
        if (stopCount_.load() != stopsWhenGiven || stopped_.load()) return;
        id = sessionID_;
    }
    // Pacing counts from the sending, not from the reply. With a reply after 0.4 s the timer runs
    // 1.1 times the remaining 0.6 s, while a reply later than one second asks for a frame at once.
    lastFrame_.store(clockNow().time_since_epoch().count());
    hasLastFrame_.store(true);
    consolePrint("sending image to server!");
    // Kept in 0..4999 whatever was stored (a stored negative value too).
    const long long count = ((incrementalCount_.load() % 5000) + 5000 + 1) % 5000;
    // A stored 41 gives 42 and 4999 wraps to 0. A stored -3 gives (-3 + 5001) % 5000 = 4998, since
    // the remainder of a negative number is negative in C++ and needs the added 5000.
    incrementalCount_.store(count);
    std::weak_ptr<CameraOCRViewController> weakSelf = weak_from_this();
    // The reply may come long after the screen has closed, so the callback holds it weakly and
    // drops the answer if it is gone.
    networking().sendOCRRequest(*jpeg, id, count,
                                [weakSelf](bool answered, bool recognised, const NetworkingType::Text& latex,
                                           const NetworkingType::Text& errorText, const NetworkingType::Text& location,
                                           const NetworkingType::Text& userMessage,
                                           const std::optional<long long>& userMessageCount) {
                                    auto self = weakSelf.lock();
                                    if (!self) return;
                                    self->handleOCRReply(answered, recognised, latex, errorText, location, userMessage,
                                                         userMessageCount);
                                    releaseOnMain(std::move(self));
                                });
    // Kept in the user defaults so that the numbering continues at the next start(), which reads
    // it back.
    platform::UserDefaults::standard().set(incrementalCountKey, platform::Value(count));
}

// --- Replies -------------------------------------------------------------------------------------

void CameraOCRViewController::handleOCRReply(bool answered, bool recognised, const std::optional<std::string>& latex,
                                             const std::optional<std::string>& errorText,
                                             const std::optional<std::string>& /*location*/,
                                             const std::optional<std::string>& userMessage,
                                             const std::optional<long long>& userMessageCount) {
    hideToastActivityLater();
    // The exchange lets just the first reply after the screen appeared measure the loading time.
    // It also makes a later restart of the camera log an elapsed time of 0.
    if (hasAppearingStart_.exchange(false)) {
        const auto since = clockNow() - timePoint(cameraAppearingStartTime_.load());
        const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        consolePrint("Camera loading time " + std::to_string(milliseconds) + "ms.");
    }
    // A reply that claims success but carries no text is handled as a failure too, so the code
    // below can rely on latex.
    if (!answered || !recognised || !latex) {
        if (!answered) {
            showDebugMessage("Network or server failure");
            consolePrint("Network or server failure.");
            // A missing answer is shown to the user at once. A failed recognition is not, because
            // it is common while the camera is being aimed; it reaches the user through the
            // counted message below.
            showRecognitionToast(localized("OCR_NETWORK_SERVER_FAILURE"));
        } else if (!errorText) {
            consolePrint("OCR failed with no explicit error.");
            showDebugMessage("OCR failed with no explicit error.");
        } else {
            consolePrint("OCR error: " + *errorText);
            showDebugMessage(*errorText);
        }
        // Without a limit from the server 3 is used, so the fourth equal message in a row is the
        // first to be shown.
        if (userMessage) handleUserMessage(*userMessage, userMessageCount.value_or(3));
        consolePrint("OCR failed. Wait for new frame.");
        ready();
        return;
    }
    // Bytes that are no UTF-8 cannot reach the page as they are: what Go and Edit use is the
    // text the preview shows, with each bad run replaced.
    const std::string recognisedLatex = platform::replacingInvalidUtf8(*latex);
    updatePreview(recognisedLatex);
    {
        std::lock_guard lock(mutex_);
        // Stored under the lock and before updateEditButton(), which reads it back through
        // lastParsedLatex(). An older text stays in use until a new success or a shown message
        // replaces it.
        lastParsedLatex_ = recognisedLatex;
    }
    updateEditButton();
    consolePrint("OCR succeeded. Wait for new frame.");
    ready();
    showDebugMessage("");
    // A success breaks the row of equal messages, so the next failure counts from one again.
    // Toasts about earlier failures are taken away with it.
    lastUserMessageReceived_.reset();
    userMessageCount_ = 1;
    hideToastsKeepingActivity();
}

void CameraOCRViewController::handleUserMessage(const std::string& message, long long limit) {
    bool show = false;
    if (lastUserMessageReceived_ && *lastUserMessageReceived_ == message) {
        ++userMessageCount_;
        // With a limit of 3 the equal messages count 1, 2, 3, 4, and the fourth passes the test. A
        // different message in between starts the count over.
        show = userMessageCount_ > limit;
    } else {
        lastUserMessageReceived_ = message;
        userMessageCount_ = 1;
        // A limit of 0 shows a message the first time it comes; any other limit waits for
        // repetitions.
        show = limit == 0;
    }
    if (!show) return;
    // A shown message replaces the earlier result: the preview is emptied, the text dropped and
    // Edit hidden, so that Go cannot open a problem the user no longer sees.
    updatePreview("");
    {
        std::lock_guard lock(mutex_);
        lastParsedLatex_.reset();
    }
    updateEditButton();
    showRecognitionToast(message);
    // Starts the count over after a toast. With a limit of 3, an unbroken row of equal messages is
    // shown at the fourth and the eighth.
    userMessageCount_ = 0;
    lastUserMessageReceived_.reset();
}

void CameraOCRViewController::showRecognitionToast(const std::string& text) {
    // Older texts go first, so that toasts do not pile up, while a running activity indicator
    // stays.
    hideToastsKeepingActivity();
    platform::View& root = *view();
    // The toast is centred 20 above the diagnostic strip, which works because the strip is a
    // direct child of the root view. In the 375 by 667 layout that is x = 187.5 and y = 461 - 20 =
    // 441.
    const platform::Point center{root.bounds().width() / 2, errorContainer_->frame().minY() - 20};
    platform::ToastCenter::shared().makeToast(root, text, toastDuration, center);
}

void CameraOCRViewController::showDebugMessage(const std::string& text) {
    if (!debugMode()) return;
    // The number is that of the latest upload, so it can differ from the frame the message is
    // about if another has been sent since.
    errorLabel_->setText("#" + std::to_string(incrementalCount_.load()) + ": " + text);
    errorContainer_->setHidden(false);
}

void CameraOCRViewController::hideToastActivityLater() {
    platform::WeakResponder weakSelf = weak();
    platform::DispatchQueue::main().async([weakSelf] {
        auto* self = dynamic_cast<CameraOCRViewController*>(weakSelf.get());
        // The screen may have gone, or its view may never have been loaded, by the time the block
        // runs; in both cases there is no indicator to remove.
        if (self != nullptr && self->isViewLoaded()) platform::ToastCenter::shared().hideToastActivity(self->view());
    });
}

void CameraOCRViewController::presentToastActivity() {
    if (!isViewLoaded()) return;
    platform::ToastCenter::shared().makeToastActivity(*view(), platform::ToastPosition::center);
}

void CameraOCRViewController::hideToastsKeepingActivity() {
    // start() and the toast methods may run without a loaded view, which holds no toasts.
    if (!isViewLoaded()) return;
    platform::ToastCenter::shared().hideAllToasts(view(), platform::IncludeActivity::no);
}

// --- Seams ---------------------------------------------------------------------------------------

void CameraOCRViewController::setCameraViewMakerForTesting(std::function<std::shared_ptr<CameraSessionView>()> maker) {
    // Takes effect when the nib is built, so it must be set before a screen loads its view. An
    // empty maker brings back the standard camera view.
    cameraViewMaker() = std::move(maker);
}

// An empty encoder makes an upload end as if the image could not be encoded.
void CameraOCRViewController::setJPEGEncoderForTesting(JPEGEncoder encoder) { jpegEncoder_ = std::move(encoder); }

void registerCameraOCRStoryboardIfNeeded() {
    if (platform::Storyboard::isRegistered(CameraOCRViewController::storyboardName)) return;
    platform::StoryboardDefinition definition;
    definition.initialScene = "camera";
    definition.scene("camera", [](platform::Storyboard&) -> std::shared_ptr<platform::ViewController> {
        // The application is looked up when the scene is made, not when the storyboard is
        // registered, so registering early is fine. The screen keeps a reference to it, so the
        // delegate must outlive the screen.
        AppDelegate* app = AppDelegate::sharedDelegate();
        if (app == nullptr) return nullptr;
        return std::make_shared<CameraOCRViewController>(*app);
    });
    platform::Storyboard::registerStoryboard(CameraOCRViewController::storyboardName, std::move(definition));
}

}  // namespace norvalix
