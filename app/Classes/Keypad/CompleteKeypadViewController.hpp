#pragma once
// The child controller that holds a LaTeX keypad at the bottom of a host screen: it slides the
// keypad open and closed by animating the host's bottom (or left) constraint over 0.3 s, scales
// the keypad to the width of the screen and tells the host what happens. Only one keypad is open
// in the whole app: opening one posts "CloseOpenKeypads", which closes every other container on
// show.
//
// Hosts embed it with `embed`: a child of theirs, its view filling their keypad area, the host
// both its delegates.
//
// Thread: main queue only. Ownership: the host owns the controller (as a child) and the
// constraints it hands over (the controller keeps references to them); the delegates are not
// owned; the application outlives the controller.
//
//   auto keypad = std::make_shared<CompleteKeypadViewController>(bottom, true, app, false, false, false,
//                                                                nullptr, 0.0, 20.0, false);
//   CompleteKeypadViewController::embed(keypad, *this, keypadArea, this, this);
#include "Classes/Keypad/KeypadView.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/ViewController.hpp"

#include <functional>
#include <memory>
#include <string>

namespace norvalix {

class IApplication;

// What a screen that hosts a keypad container implements.
class CompleteKeypadViewControllerDelegate {
public:
    virtual ~CompleteKeypadViewControllerDelegate() = default;
    virtual void keypadWillOpen() = 0;
    virtual void keypadWillClose() = 0;
    virtual void keypadDidOpen() = 0;
    virtual void keypadDidClose() = 0;
    virtual void keypadHeightUpdatedWithNewHeight(double newHeight) = 0;
};

class CompleteKeypadViewController : public platform::ViewController {
public:
    static constexpr const char* CloseOpenKeypadsNotification = "CloseOpenKeypads";
    static constexpr const char* nibName = "CompleteKeypadView";
    static constexpr double kLargeKeyboardWidth = 768.0;
    static constexpr double kLargeKeyboardHeight = 560.0;
    static constexpr double kLargeKeyboardHorizontalMargin = 100.0;
    static constexpr double kSmallKeyboardWidth = 320.0;
    static constexpr double kSmallKeyboardHeightNormal = 296.0;
    static constexpr double kSmallKeyboardHeightCompact = 250.0;
    // How long the keypad takes to slide open or closed.
    static constexpr double animationDuration = 0.3;

    // initWithKeypadBottomConstraint:isPrimaryScreen:application:showTabWhenClosed:compact:
    // landscapeSensitive:keypadLeftConstraint:keypadTotalWidth:buttonThickness:isForVerify:
    // Stores the arguments; the view comes from the nib "CompleteKeypadView".
    CompleteKeypadViewController(std::shared_ptr<platform::LayoutConstraint> keypadBottomConstraint,
                                 bool isPrimaryScreen, IApplication& application, bool showTabWhenClosed,
                                 bool compact, bool landscapeSensitive,
                                 std::shared_ptr<platform::LayoutConstraint> keypadLeftConstraint,
                                 double keypadTotalWidth, double buttonThickness, bool isForVerify);
    ~CompleteKeypadViewController() override;

    // Makes `keypad` a child of `host` with its view filling `area` (none: left unplaced), then
    // sets its delegates.
    static void embed(const std::shared_ptr<CompleteKeypadViewController>& keypad, platform::ViewController& host,
                      platform::View* area, KeypadViewDelegate* keypadDelegate,
                      CompleteKeypadViewControllerDelegate* delegate);

    // Makes the host the delegate of both keypads.
    void setKeypadDelegate(KeypadViewDelegate* keypadDelegate);
    CompleteKeypadViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(CompleteKeypadViewControllerDelegate* delegate) { delegate_ = delegate; }

    void openKeypad();
    void closeKeypad();
    // The action of the nib's toggle buttons ("toggleKeypadWithSender:"): logs "Open" or
    // "Close", then opens or closes.
    void toggleKeypadWithSender(platform::Responder* sender);
    bool isKeypadOpen() const { return isKeypadOpen_; }

    // Whether the device's big layout applies; runs the layout pass and, while open, tells the
    // delegate keypadDidOpen.
    void refreshWithBig(bool big);

    // Places an accessory view in the nib's injection target.
    void injectViewWithViewToInject(std::shared_ptr<platform::View> viewToInject);
    // The accessory's frame height, 0.0 without one.
    double injectedViewHeight() const;

    // The observer of "CloseOpenKeypads": closes the keypad.
    void onCloseOpenKeypads();

    // --- Read by hosts and tests
    KeypadView* smallKeypadView() const { return smallKeypadView_.get(); }
    KeypadView* largeKeypadView() const { return largeKeypadView_.get(); }
    double measuredKeyboardHeight() const { return measuredKeyboardHeight_; }
    double keypadTotalWidth() const { return keypadTotalWidth_; }
    void setKeypadTotalWidth(double width) { keypadTotalWidth_ = width; }
    bool isBigDeviceScreen() const { return isBigDeviceScreen_; }
    bool isForVerify() const { return isForVerify_; }
    platform::LayoutConstraint* keypadBottomConstraint() const { return keypadBottomConstraint_.get(); }
    platform::LayoutConstraint* keypadLeftConstraint() const { return keypadLeftConstraint_.get(); }
    platform::View* keypadViewContainer() const { return keypadViewContainer_.get(); }
    platform::LayoutConstraint* keypadHeightConstraint() const { return keypadHeightConstraint_.get(); }
    platform::Button* keypadToggleButton() const { return keypadToggleButton_.get(); }
    platform::Button* alternateKeypadToggleButton() const { return alternateKeypadToggleButton_.get(); }
    // The ratio the last size pass used, and the bottom offset of a closed keypad now.
    double scaleRatio();
    double closedOffset() const;

    // --- View life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // The nib hands over its constraints (constraints are not responders, so they are not outlets).
    void setNibConstraints(std::shared_ptr<platform::LayoutConstraint> keypadHeightConstraint,
                           std::shared_ptr<platform::LayoutConstraint> alternateKeypadToggleWidth,
                           std::shared_ptr<platform::LayoutConstraint> keypadToggleHeight,
                           std::shared_ptr<platform::LayoutConstraint> injectionTargetHeightConstraint);

private:
    double baseHeight() const;
    bool isBigLayout() const;
    bool isLandscapeKeyWindow() const;
    void sizePass();
    void layoutPass();
    void setClosedPosition();
    void setOpenPosition();
    platform::View* grandparentView();
    // Animates the grandparent's layout over the animation's duration, then runs `completion`.
    void animateGrandparentLayout(std::function<void()> completion);

    std::shared_ptr<platform::View> keypadViewContainer_;
    std::shared_ptr<platform::LayoutConstraint> keypadHeightConstraint_;
    std::shared_ptr<platform::Button> keypadToggleButton_;
    std::shared_ptr<platform::Button> alternateKeypadToggleButton_;
    std::shared_ptr<platform::LayoutConstraint> alternateKeypadToggleWidth_;
    std::shared_ptr<platform::LayoutConstraint> keypadToggleHeight_;
    std::shared_ptr<platform::LayoutConstraint> keypadBottomConstraint_;
    std::shared_ptr<platform::LayoutConstraint> keypadLeftConstraint_;
    std::shared_ptr<KeypadView> smallKeypadView_;
    std::shared_ptr<KeypadView> largeKeypadView_;
    double keypadTotalWidth_ = 0;
    double measuredKeyboardHeight_ = 0;
    bool isKeypadOpen_ = false;
    bool isBigDeviceScreen_ = false;
    bool isPrimaryScreen_ = false;
    bool showTabWhenClosed_ = false;
    bool landscapeSensitive_ = false;
    bool compact_ = false;
    std::shared_ptr<platform::View> injectedView_;
    std::shared_ptr<platform::View> injectionTarget_;
    std::shared_ptr<platform::LayoutConstraint> injectionTargetHeightConstraint_;
    std::shared_ptr<platform::LayoutConstraint> injectedViewLeading_;
    std::shared_ptr<platform::LayoutConstraint> injectedViewTrailing_;
    bool isForVerify_ = false;
    CompleteKeypadViewControllerDelegate* delegate_ = nullptr;
    IApplication& application_;
    double buttonThickness_ = 0;
    platform::ObserverToken closeObserver_;
    bool inLayoutPass_ = false;
};

}  // namespace norvalix
