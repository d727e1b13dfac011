#pragma once
// The on-screen LaTeX keypad. Every key carries a numeric tag; a press turns the tag into a LaTeX
// text and a caret move-back count (the key table, KeypadKeys.hpp), percent-encodes the text and
// hands both to the delegate, which inserts them into its input page. The keypad has an English
// letters page and a numbers side: a fixed pad that is always there and a changing area that
// shows one of seven pages ("Basic", "Greek", "Trig", "Matrix", "Calc", "Misc", "FunctionsMisc").
// Page switches and key presses (except go) are sent to the service as usage events.
//
// The keypad is built by the nibs "KeypadView" and "KeypadView-Large" (KeypadNibs.hpp), whose
// top-level object is itself a KeypadView with its outlets connected; `make` picks the nib by the
// requested height. It knows nothing of opening and closing: its container does that.
//
// Thread: main queue only. Ownership: the delegate is not owned and must outlive the keypad or be
// cleared; the application (for the usage events) is not owned either.
//
//   auto keypad = norvalix::KeypadView::make({0, 0, 320, 296}, /*isVerify*/ false);
//   keypad->setDelegate(&inputScreen);
#include "platform/graphics/Font.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace norvalix {

class IApplication;

// What a screen that hosts a keypad implements (the input screen and the solution screen).
class KeypadViewDelegate {
public:
    virtual ~KeypadViewDelegate() = default;
    // Called by the keypad container, never by the keypad.
    virtual void keypadWillOpen() = 0;
    // `text` is percent-encoded (KeypadView::encodeString); the keypad always passes fromPad true.
    virtual void keypadPressed(const std::string& text, std::int32_t moveback, bool fromPad) = 0;
    virtual void backspace() = 0;
    virtual void moveLeft() = 0;
    virtual void moveRight() = 0;
    // Not called by the keypad (the prime is key 216).
    virtual void addPrime() = 0;
    virtual void keypadPressedGo() = 0;
};

class KeypadView : public platform::View {
public:
    // The nib names.
    static constexpr const char* nibName = "KeypadView";
    static constexpr const char* largeNibName = "KeypadView-Large";
    // A frame at least this high gets the large nib.
    static constexpr double largeKeyboardMinimumHeight = 400.0;

    KeypadView();
    ~KeypadView() override;

    // initWithFrame:isVerify: loads "KeypadView-Large" when the frame is at least 400 high, else
    // "KeypadView", gives the nib's keypad the frame, runs `setup`, stores `isVerify` and fills
    // `fixedKeys`.
    static std::shared_ptr<KeypadView> make(platform::Rect frame, bool isVerify);

    // percent-encodes every character outside the URL-fragment characters of RFC 3986 (ASCII
    // letters and digits, "-._~", "!$&'()*+,;=", ":", "@", "/", "?") as upper-case UTF-8 escapes,
    // then turns "'" into "%27". Text that is not UTF-8 gives "".
    static std::string encodeString(const std::string& text);

    // --- State
    KeypadViewDelegate* delegate() const { return delegate_; }
    void setDelegate(KeypadViewDelegate* delegate) { delegate_ = delegate; }
    // Where the usage events go: this application's service client, else the app's application
    // object (AppDelegate::sharedDelegate). The keypad container hands its own.
    void setApplication(IApplication* application) { application_ = application; }
    bool isEnglish() const { return isEnglish_; }
    bool isCaps() const { return isCaps_; }
    // The keypad's frame is at least 400 high.
    bool isLargeKeyboard() const;
    bool isVerify() const { return isVerify_; }
    void setIsVerify(bool isVerify) { isVerify_ = isVerify; }
    const std::string& currentKeyboard() const { return currentKeyboard_; }
    // The tags of the fixed pad; only the prefix of the key log depends on it.
    const std::set<int>& fixedKeys() const { return fixedKeys_; }
    // The nib it came from ("KeypadView" or "KeypadView-Large").
    const std::string& loadedNibName() const { return loadedNibName_; }

    // --- Outlets (connected by the nib)
    platform::View* availableKeyboardButtons() const { return availableKeyboardButtons_.get(); }
    platform::ScrollView* availableKeyboardButtonScrollview() const { return availableKeyboardButtonScrollview_.get(); }
    platform::View* englishKeypadMainContainer() const { return englishKeypadMainContainer_.get(); }
    platform::View* englishKeypadContainer() const { return englishKeypadContainer_.get(); }
    platform::View* englishKeypadUpper() const { return englishKeypadUpper_.get(); }
    platform::View* englishKeypadLower() const { return englishKeypadLower_.get(); }
    platform::View* numbersKeypadContainer() const { return numbersKeypadContainer_.get(); }
    platform::View* fixedKeypadContainer() const { return fixedKeypadContainer_.get(); }
    platform::ScrollView* changingKeypadContainer() const { return changingKeypadContainer_.get(); }
    // The page of that name ("Basic" ... "FunctionsMisc"), or null.
    platform::View* keypadPage(const std::string& name) const;
    // The button that shows the page of that name, or null.
    platform::Button* keypadPageButton(const std::string& name) const;
    platform::Button* numbersSwitch() const { return numbersSwitch_.get(); }
    platform::Button* abcSwitchLower() const { return abcSwitchLower_.get(); }
    platform::Button* abcSwitchUpper() const { return abcSwitchUpper_.get(); }

    // --- Sizing: fits the keypad to a width (the container calls it at every layout). The keypad
    // takes the numbers side's size at origin 0,0 and is scaled by `ratio` around its top-left
    // corner.
    void scaleKeypadViewWithRatio(double ratio);

    // --- Actions (the nib's buttons send them by name: "keyPressed:", "backspace:", ...)
    void keyPressed(platform::Responder* sender);
    void backspace(platform::Responder* sender);
    void moveLeft(platform::Responder* sender);
    void moveRight(platform::Responder* sender);
    void space(platform::Responder* sender);
    void shift(platform::Responder* sender);
    void switchToABC(platform::Responder* sender);
    void switchToNumbers(platform::Responder* sender);
    void useBasicKeypad(platform::Responder* sender);
    void useGreekKeypad(platform::Responder* sender);
    void useTrigKeypad(platform::Responder* sender);
    void useMatrixKeypad(platform::Responder* sender);
    void useCalcKeypad(platform::Responder* sender);
    void useMiscKeypad(platform::Responder* sender);
    void useFuncKeypad(platform::Responder* sender);
    void pressedGo(platform::Responder* sender);

    // Sends the key's usage event: backslashes doubled, prefixed "English_", "Fixed_" or the page's
    // name, wrapped in "verify" for a verification keypad.
    void logKey(const std::string& text, int tag);
    // The text `logKey` sends for this text and tag in the current state.
    std::string keyLogText(const std::string& text, int tag) const;

    // Run once on the nib object (by `make`).
    void setup();

private:
    void showPage(const std::string& name);
    // The page of that name (Basic for an unknown name).
    const std::shared_ptr<platform::View>& pageNamed(const std::string& name) const;
    void sendPadEvent(const std::string& info1, const std::string& info2);
    void showLetters(bool caps);

    KeypadViewDelegate* delegate_ = nullptr;
    IApplication* application_ = nullptr;
    bool isEnglish_ = false;
    bool isCaps_ = false;
    bool isVerify_ = false;
    std::string currentKeyboard_ = "Basic";
    std::set<int> fixedKeys_;
    std::string loadedNibName_;

    std::shared_ptr<platform::View> availableKeyboardButtons_;
    std::shared_ptr<platform::ScrollView> availableKeyboardButtonScrollview_;
    std::shared_ptr<platform::View> englishKeypadMainContainer_;
    std::shared_ptr<platform::View> englishKeypadContainer_;
    std::shared_ptr<platform::View> englishKeypadUpper_;
    std::shared_ptr<platform::View> englishKeypadLower_;
    std::shared_ptr<platform::View> numbersKeypadContainer_;
    std::shared_ptr<platform::View> fixedKeypadContainer_;
    std::shared_ptr<platform::ScrollView> changingKeypadContainer_;
    std::shared_ptr<platform::View> basicKeypad_;
    std::shared_ptr<platform::View> greekKeypad_;
    std::shared_ptr<platform::View> trigKeypad_;
    std::shared_ptr<platform::View> calcKeypad_;
    std::shared_ptr<platform::View> matrixKeypad_;
    std::shared_ptr<platform::View> miscKeypad_;
    std::shared_ptr<platform::View> functionsKeypad_;
    std::shared_ptr<platform::Button> basicBtn_;
    std::shared_ptr<platform::Button> greekBtn_;
    std::shared_ptr<platform::Button> trigBtn_;
    std::shared_ptr<platform::Button> calcBtn_;
    std::shared_ptr<platform::Button> matrixBtn_;
    std::shared_ptr<platform::Button> miscBtn_;
    std::shared_ptr<platform::Button> funcBtn_;
    std::shared_ptr<platform::Button> numbersSwitch_;
    std::shared_ptr<platform::Button> abcSwitchLower_;
    std::shared_ptr<platform::Button> abcSwitchUpper_;
};

}  // namespace norvalix
