/*
 * Slides a keypad in and out of its host by changing the constants of constraints the host passes
 * in: the left one in a landscape window if the controller is landscape sensitive, otherwise the
 * bottom one. Each layout of the view runs layoutPass, which measures the width, scales the small
 * keypad and puts the container in its open or closed position. Opening and closing change the
 * constant first and then animate the grandparent view's layout, with the delegate told before and
 * after. A shared notification makes an opening keypad close the others on screen.
 */
#include "Classes/Keypad/CompleteKeypadViewController.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Keypad/KeypadNibs.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/ViewExtensions.hpp"

#include "platform/foundation/Console.hpp"
#include <utility>
#include "platform/ui/Application.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

#include <cstdio>

namespace norvalix {

namespace {

// `format` must take exactly one double; a line longer than 95 characters is cut off.
void logLine(const char* format, double value) {
    char line[96];
    std::snprintf(line, sizeof line, format, value);
    platform::consolePrint(line);
}

// A changed constant asks for a new layout, so an unchanged one is left alone: the layout pass
// runs before every layout of the view and must not ask for another.
void setConstant(platform::LayoutConstraint* constraint, double constant) {
    if (constraint && constraint->constant() != constant) constraint->setConstant(constant);
}

// Tolerates a missing constraint and skips one already in the wanted state, for the same reason as
// setConstant.
void setActive(const std::shared_ptr<platform::LayoutConstraint>& constraint, bool active) {
    if (!constraint || constraint->isActive() == active) return;
    if (active) {
        platform::LayoutConstraint::activate({constraint});
    } else {
        platform::LayoutConstraint::deactivate({constraint});
    }
}

}  // namespace

CompleteKeypadViewController::CompleteKeypadViewController(
    std::shared_ptr<platform::LayoutConstraint> keypadBottomConstraint, bool isPrimaryScreen, IApplication& application,
    bool showTabWhenClosed, bool compact, bool landscapeSensitive,
    std::shared_ptr<platform::LayoutConstraint> keypadLeftConstraint, double keypadTotalWidth, double buttonThickness,
    bool isForVerify)
    : platform::ViewController(nibName),
      keypadBottomConstraint_(std::move(keypadBottomConstraint)),
      keypadLeftConstraint_(std::move(keypadLeftConstraint)),
      keypadTotalWidth_(keypadTotalWidth),
      isPrimaryScreen_(isPrimaryScreen),
      showTabWhenClosed_(showTabWhenClosed),
      landscapeSensitive_(landscapeSensitive),
      compact_(compact),
      isForVerify_(isForVerify),
      application_(application),
      buttonThickness_(buttonThickness) {
    registerKeypadNibsIfNeeded();
    defineOutlet("keypadViewContainer", keypadViewContainer_);
    // The optional outlets may be absent from the nib; injectionTarget is checked only once a view
    // is injected.
    defineOutlet("keypadToggleButton", keypadToggleButton_, platform::OutletUse::optional);
    defineOutlet("alternateKeypadToggleButton", alternateKeypadToggleButton_, platform::OutletUse::optional);
    defineOutlet("injectionTarget", injectionTarget_, platform::OutletUse::optional);
    defineAction("toggleKeypadWithSender:", &CompleteKeypadViewController::toggleKeypadWithSender);
}

CompleteKeypadViewController::~CompleteKeypadViewController() {
    // Covers a controller destroyed without viewWillDisappear having run.
    if (closeObserver_) platform::NotificationCenter::defaultCenter().removeObserver(closeObserver_);
}

void CompleteKeypadViewController::setNibConstraints(
    std::shared_ptr<platform::LayoutConstraint> keypadHeightConstraint,
    std::shared_ptr<platform::LayoutConstraint> alternateKeypadToggleWidth,
    std::shared_ptr<platform::LayoutConstraint> keypadToggleHeight,
    std::shared_ptr<platform::LayoutConstraint> injectionTargetHeightConstraint) {
    keypadHeightConstraint_ = std::move(keypadHeightConstraint);
    alternateKeypadToggleWidth_ = std::move(alternateKeypadToggleWidth);
    keypadToggleHeight_ = std::move(keypadToggleHeight);
    injectionTargetHeightConstraint_ = std::move(injectionTargetHeightConstraint);
}

void CompleteKeypadViewController::viewDidLoad() {
    // Without these two nothing can be placed or sized, so loading stops here; the later methods
    // use the container and the keypads without null checks.
    if (!keypadViewContainer_ || !keypadHeightConstraint_) {
        platform::fatalError("The nib CompleteKeypadView lacks the keypad's holder or its height constraint");
    }
    // These are the unscaled sizes; the first layout pass fits the small keypad to the real width.
    smallKeypadView_ = KeypadView::make({0, 0, kSmallKeyboardWidth, baseHeight()}, isForVerify_);
    largeKeypadView_ = KeypadView::make({0, 0, kLargeKeyboardWidth, kLargeKeyboardHeight}, isForVerify_);
    smallKeypadView_->setApplication(&application_);
    largeKeypadView_->setApplication(&application_);
    keypadViewContainer_->addSubview(smallKeypadView_);
    keypadViewContainer_->addSubview(largeKeypadView_);
    largeKeypadView_->setHidden(true);
}

void CompleteKeypadViewController::embed(const std::shared_ptr<CompleteKeypadViewController>& keypad,
                                         platform::ViewController& host, platform::View* area,
                                         KeypadViewDelegate* keypadDelegate,
                                         CompleteKeypadViewControllerDelegate* delegate) {
    embedChildViewController(host, keypad, area);
    keypad->setKeypadDelegate(keypadDelegate);
    // Set last, so layout passes caused by the embedding do not yet report to this delegate.
    keypad->setDelegate(delegate);
}

void CompleteKeypadViewController::setKeypadDelegate(KeypadViewDelegate* keypadDelegate) {
    // The two keypads are created in viewDidLoad and would still be null before it.
    loadViewIfNeeded();
    smallKeypadView_->setDelegate(keypadDelegate);
    largeKeypadView_->setDelegate(keypadDelegate);
}

double CompleteKeypadViewController::baseHeight() const {
    return compact_ ? kSmallKeyboardHeightCompact : kSmallKeyboardHeightNormal;
}

bool CompleteKeypadViewController::isBigLayout() const {
    // A primary screen goes by the device alone; elsewhere landscape orientation also selects the
    // big layout.
    if (isPrimaryScreen_) return isBigDeviceScreen_;
    return isBigDeviceScreen_ || platform::isLandscape(platform::Application::shared().statusBarOrientation());
}

bool CompleteKeypadViewController::isLandscapeKeyWindow() const {
    const platform::Window* window = platform::Window::keyWindow();
    if (!window) return false;
    const auto size = window->bounds().size;
    // A square window counts as landscape.
    return size.width >= size.height;
}

// Returns the factor from the keypad's base width to the width available, and stores the matching
// height in measuredKeyboardHeight_ as a side effect, so it has to run before that height is used.
// In the big layout the base is 420: a container 840 wide gives a ratio of 2 and twice the base
// height.
double CompleteKeypadViewController::scaleRatio() {
    loadViewIfNeeded();
    logLine("Width of keypad container: %f", keypadViewContainer_->bounds().width());
    const double baseWidth = isBigLayout() ? kSmallKeyboardWidth + kLargeKeyboardHorizontalMargin : kSmallKeyboardWidth;
    double width = keypadViewContainer_->bounds().width();
    // In landscape the width follows from the panel's total width less the toggle button, whatever
    // the container measures at the moment: 460 in total with a button of 40 leaves 420.
    if (landscapeSensitive_ && isLandscapeKeyWindow()) width = keypadTotalWidth_ - buttonThickness_;
    const double ratio = width / baseWidth;
    logLine("Ratio: %f", ratio);
    measuredKeyboardHeight_ = baseHeight() * ratio;
    return ratio;
}

double CompleteKeypadViewController::injectedViewHeight() const {
    return injectedView_ ? injectedView_->frame().height() : 0.0;
}

double CompleteKeypadViewController::closedOffset() const {
    // The result is negative and pushes the container below its host. With a height of 300, a
    // button of 40, an injected view of 50 and a bottom inset of 34, it is -424 when nothing may
    // stay visible, but -350 when the tab does, since the button and the inset are then left out.
    // The base height stands in until a positive height has been measured.
    double offset = -(measuredKeyboardHeight_ > 0 ? measuredKeyboardHeight_ : baseHeight());
    offset -= showTabWhenClosed_ ? 0.0 : buttonThickness_;
    offset -= injectedViewHeight();
    if (!showTabWhenClosed_ && platform::Application::shared().isSystemVersionAtLeast(11)) {
        if (const platform::Window* window = platform::Window::keyWindow()) {
            offset -= window->windowSafeAreaInsets().bottom;
        }
    }
    return offset;
}

void CompleteKeypadViewController::sizePass() {
    const double ratio = scaleRatio();
    // The scaling call above has just refreshed the measured height; a container without width yet
    // gives 0, and the base height is used instead.
    setConstant(keypadHeightConstraint_.get(), measuredKeyboardHeight_ > 0 ? measuredKeyboardHeight_ : baseHeight());
    smallKeypadView_->scaleKeypadViewWithRatio(ratio);
    if (isBigLayout()) {
        // The 320-wide keypad sits in the middle of the 420-wide space.
        auto frame = smallKeypadView_->frame();
        // Half of the scaled spare width goes to the left: at a ratio of 2 the shift is 2 * 100 *
        // 0.5 = 100.
        frame.origin.x += ratio * kLargeKeyboardHorizontalMargin * 0.5;
        smallKeypadView_->setFrame(frame);
        if (injectedView_) {
            setConstant(injectedViewLeading_.get(), kLargeKeyboardHorizontalMargin + 30);
            setConstant(injectedViewTrailing_.get(), -(kLargeKeyboardHorizontalMargin + 30));
        }
    } else {
        // Undoes the insets of the big layout after a change of layout. Before a view is injected
        // both constraints are null, which setConstant ignores.
        setConstant(injectedViewLeading_.get(), 0);
        setConstant(injectedViewTrailing_.get(), 0);
    }
}

void CompleteKeypadViewController::setClosedPosition() {
    if (landscapeSensitive_ && isLandscapeKeyWindow() && keypadLeftConstraint_) {
        // Moves the panel right by its whole width, less the button if that stays visible: 400
        // with a button of 40 gives 360, or 400 without a visible tab.
        setConstant(keypadLeftConstraint_.get(), keypadTotalWidth_ - (showTabWhenClosed_ ? buttonThickness_ : 0.0));
    } else if (keypadBottomConstraint_) {
        setConstant(keypadBottomConstraint_.get(), closedOffset());
    }
}

void CompleteKeypadViewController::setOpenPosition() {
    if (landscapeSensitive_ && isLandscapeKeyWindow() && keypadLeftConstraint_) {
        setConstant(keypadLeftConstraint_.get(), 0);
    } else if (keypadBottomConstraint_) {
        setConstant(keypadBottomConstraint_.get(), 0);
    }
}

void CompleteKeypadViewController::layoutPass() {
    loadViewIfNeeded();
    // Remembers whether a pass was already running. Only the outermost pass forces the layout
    // below, and each one restores the flag as it found it, so a nested pass cannot clear it too
    // early.
    const bool layingOut = std::exchange(inLayoutPass_, true);
    if (landscapeSensitive_) {
        if (!isLandscapeKeyWindow()) {
            // The toggle button has one constraint for each orientation, and just one of the two
            // is active at a time. The offset of the axis not in use goes back to 0, so that a
            // rotation does not leave the keypad shifted both ways.
            setActive(keypadToggleHeight_, false);
            setActive(alternateKeypadToggleWidth_, true);
            setConstant(keypadLeftConstraint_.get(), 0);
        } else {
            setActive(keypadToggleHeight_, true);
            setActive(alternateKeypadToggleWidth_, false);
            setConstant(keypadBottomConstraint_.get(), 0);
        }
    }
    // Sizes come before positions, because the closed offset is computed from the height measured
    // here.
    sizePass();
    if (isKeypadOpen_) {
        setOpenPosition();
    } else {
        setClosedPosition();
    }
    platform::consolePrint("Showing Nonbig keyboard");
    // The small keypad serves both layouts; the big one differs in the base width it is scaled
    // against and in the margins.
    smallKeypadView_->setHidden(false);
    largeKeypadView_->setHidden(true);
    if (delegate_) delegate_->keypadHeightUpdatedWithNewHeight(measuredKeyboardHeight_);
    if (!layingOut) view()->layoutIfNeeded();
    inLayoutPass_ = layingOut;
}

void CompleteKeypadViewController::refreshWithBig(bool big) {
    isBigDeviceScreen_ = big;
    layoutPass();
    // Repeated on each refresh while the keypad is open, so the delegate must cope with
    // keypadDidOpen without a keypadWillOpen before it.
    if (isKeypadOpen_ && delegate_) delegate_->keypadDidOpen();
}

void CompleteKeypadViewController::viewWillLayoutSubviews() {
    // The layout pass lays the view out itself; a layout it starts does not start another pass.
    if (inLayoutPass_) return;
    // The application's setting is read anew at each layout, so a change takes effect with the
    // next one.
    refreshWithBig(application_.big());
}

platform::View* CompleteKeypadViewController::grandparentView() {
    platform::View* parent = view()->superview();
    return parent ? parent->superview() : nullptr;
}

void CompleteKeypadViewController::animateGrandparentLayout(std::function<void()> completion) {
    // The constraints that move the container sit outside its own view, so the layout to animate
    // is the grandparent's. It is held weakly, as it may be gone when the block runs; without one
    // the animation changes nothing, but the completion is still handed over.
    platform::View* grandparent = grandparentView();
    auto weakGrandparent = grandparent ? grandparent->weak() : platform::WeakResponder();
    platform::View::animate(
        animationDuration,
        [weakGrandparent] {
            if (auto* view = dynamic_cast<platform::View*>(weakGrandparent.get())) view->layoutIfNeeded();
        },
        [completion = std::move(completion)](bool) { completion(); });
}

void CompleteKeypadViewController::openKeypad() {
    if (isKeypadOpen_) return;
    // The other containers close now, synchronously; this one is not open yet, so its own
    // observer leaves it alone.
    platform::NotificationCenter::defaultCenter().post(CloseOpenKeypadsNotification, this);
    sizePass();
    // Settles pending layout while the keypad still counts as closed, so that the animation starts
    // from the closed position.
    view()->layoutIfNeeded();
    isKeypadOpen_ = true;
    setOpenPosition();
    if (delegate_) delegate_->keypadWillOpen();
    // Runs with the flag already set, so it keeps the open position and gives the delegate the
    // current height before the animation starts.
    layoutPass();
    auto self = weak();
    // The animation can outlast the controller, so its completion looks the controller up again
    // through a weak reference.
    animateGrandparentLayout([self] {
        auto* controller = dynamic_cast<CompleteKeypadViewController*>(self.get());
        if (controller && controller->delegate_) controller->delegate_->keypadDidOpen();
    });
}

void CompleteKeypadViewController::closeKeypad() {
    if (!isKeypadOpen_) return;
    // As in openKeypad, pending layout is finished before the flag and the constant change, so
    // only the slide itself is animated.
    view()->layoutIfNeeded();
    isKeypadOpen_ = false;
    setClosedPosition();
    if (delegate_) delegate_->keypadWillClose();
    auto self = weak();
    animateGrandparentLayout([self] {
        auto* controller = dynamic_cast<CompleteKeypadViewController*>(self.get());
        if (controller && controller->delegate_) controller->delegate_->keypadDidClose();
    });
}

void CompleteKeypadViewController::toggleKeypadWithSender(platform::Responder*) {
    // Logged before the state flips, so the word names the action about to happen.
    application_.networking().sendDetailedLog(LogActivityType::pad, isKeypadOpen_ ? "Close" : "Open", std::string(),
                                              std::string(), 0, false, false);
    if (isKeypadOpen_) {
        closeKeypad();
    } else {
        openKeypad();
    }
}

// The sender is not examined; a keypad that is already closed returns at once from closeKeypad.
void CompleteKeypadViewController::onCloseOpenKeypads() { closeKeypad(); }

void CompleteKeypadViewController::viewWillAppear(bool) {
    // Appearing twice without a disappearance in between must not register a second observer,
    // whose predecessor's token would be lost.
    if (closeObserver_) return;
    auto self = weak();
    closeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        CloseOpenKeypadsNotification, [self](const platform::Notification&) {
            if (auto* controller = dynamic_cast<CompleteKeypadViewController*>(self.get())) {
                controller->onCloseOpenKeypads();
            }
        });
}

void CompleteKeypadViewController::viewWillDisappear(bool) {
    if (closeObserver_) platform::NotificationCenter::defaultCenter().removeObserver(closeObserver_);
    // Clearing the token lets the next viewWillAppear register again.
    closeObserver_ = {};
}

// Puts an accessory view into the keypad's injection target. The view must already have its height
// in its frame, because both the target's frame and the closed offset are taken from it.
void CompleteKeypadViewController::injectViewWithViewToInject(std::shared_ptr<platform::View> viewToInject) {
    loadViewIfNeeded();
    if (!injectionTarget_ || !injectionTargetHeightConstraint_) {
        platform::fatalError("The nib CompleteKeypadView lacks the injection target or its height constraint");
    }
    using platform::LayoutAttribute;
    using platform::LayoutConstraint;
    using platform::LayoutRelation;
    injectedView_ = std::move(viewToInject);
    injectionTarget_->addSubview(injectedView_);
    // The placeholder height would conflict with the top and bottom constraints below, which tie
    // the target to the injected view.
    LayoutConstraint::deactivate({injectionTargetHeightConstraint_});
    // Without its placeholder height the target takes the accessory's height.
    auto targetFrame = injectionTarget_->frame();
    targetFrame.size.height = injectedView_->frame().height();
    injectionTarget_->setFrame(targetFrame);
    // Otherwise constraints derived from the autoresizing mask would compete with the four made
    // here.
    injectedView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto* target = injectionTarget_.get();
    auto* injected = injectedView_.get();
    auto top = LayoutConstraint::make(injected, LayoutAttribute::top, LayoutRelation::equal, target, LayoutAttribute::top);
    auto bottom = LayoutConstraint::make(injected, LayoutAttribute::bottom, LayoutRelation::equal, target,
                                         LayoutAttribute::bottom);
    // Leading and trailing are kept as members because sizePass changes their constants between
    // the two layouts.
    injectedViewLeading_ = LayoutConstraint::make(injected, LayoutAttribute::leading, LayoutRelation::equal, target,
                                                  LayoutAttribute::leading);
    injectedViewTrailing_ = LayoutConstraint::make(injected, LayoutAttribute::trailing, LayoutRelation::equal, target,
                                                   LayoutAttribute::trailing);
    LayoutConstraint::activate({top, bottom, injectedViewLeading_, injectedViewTrailing_});
    // The added height changes the closed offset, so the position is worked out again at once.
    layoutPass();
}

}  // namespace norvalix
