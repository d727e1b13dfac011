/*
 * Builds the keypad from a nib, swaps its views in and out, and turns key taps into encoded LaTeX
 * for a delegate plus a usage event. `make` loads the nib object, sizes it and then runs `setup`,
 * which reads that size to choose fonts and puts the numbers side with the Basic page on screen.
 * After that the nib's buttons reach the handlers through the action names defined in the
 * constructor. The handlers share `isEnglish_`, `isCaps_` and `currentKeyboard_`: switching writes
 * them, key lookup and log text read them. Views taken off screen are detached, not destroyed,
 * since the outlet members still own them.
 */
#include "Classes/Keypad/KeypadView.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Keypad/KeypadKeys.hpp"
#include "Classes/Keypad/KeypadNibs.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/Screen.hpp"

#include <array>
#include <utility>

namespace norvalix {

namespace {

constexpr const char* kFontName = "Symbola";
// Matched against a button's accessibility label, so changing that label in the nib would make the
// go key subject to the tag rules for fonts.
constexpr const char* kGoLabel = "GO_BUTTON";

// An empty `small` or `tiny` means the area has no special size, and keys 169 and 191 then fall
// through to `main`.
struct KeypadFonts {
    platform::Font main;
    std::optional<platform::Font> small;
    std::optional<platform::Font> tiny;
};

// Every view under `view` is laid out left to right; every button's title is centred and takes
// its font from its tag, gets the padding as content insets and asks for a new layout. (The nibs
// place each key in its cell with a fixed frame, standing for the constraints that size it, so
// the key keeps its frame.)
void styleButtons(platform::View& view, const KeypadFonts& fonts, double padding) {
    // Set at each level of the recursion, so that a right-to-left interface language does not
    // mirror the keys.
    view.setSemanticContentAttribute(platform::SemanticContentAttribute::forceLeftToRight);
    if (auto* button = dynamic_cast<platform::Button*>(&view)) {
        button->titleLabel()->setTextAlignment(platform::TextAlignment::center);
        const int tag = button->tag();
        // The special tags are tested first because 169 and 191 also lie in the range 155 to 349
        // and would otherwise get the main font. On the smaller keypad, key 169 gets 11 points in
        // an area with a small font and 16 in one without. Tags 137 to 154 and those above 349
        // match no branch and keep the font they had.
        if (tag == 169 && fonts.small) {
            button->setFont(*fonts.small);
        } else if (tag == 191 && fonts.tiny) {
            button->setFont(*fonts.tiny);
        } else if (button->accessibilityLabel() == kGoLabel) {
            // The go key keeps its own font.
        } else if (tag < 137 || (tag >= 155 && tag <= 349)) {
            button->setFont(fonts.main);
        }
        // Applies to the go key and to tags without a font rule too. A later pass over the same
        // button replaces this padding, so the last pass wins.
        button->setContentEdgeInsets({padding, padding, padding, padding});
        button->invalidateIntrinsicContentSize();
    }
    // Reaches only subviews attached at this moment; a page that is detached needs its own call,
    // as `setup` makes for several of them.
    for (const auto& subview : view.subviews()) styleButtons(*subview, fonts, padding);
}

}  // namespace

KeypadView::KeypadView() {
    // Each string is the name under which the nib connects a view to the member beside it.
    // Renaming one means renaming it in the nib as well, because `setup` and the page methods use
    // these members without a null check.
    defineOutlet("availableKeyboardButtons", availableKeyboardButtons_);
    defineOutlet("availableKeyboardButtonScrollview", availableKeyboardButtonScrollview_);
    defineOutlet("englishKeypadMainContainer", englishKeypadMainContainer_);
    defineOutlet("englishKeypadContainer", englishKeypadContainer_);
    defineOutlet("englishKeypadUpper", englishKeypadUpper_);
    defineOutlet("englishKeypadLower", englishKeypadLower_);
    defineOutlet("numbersKeypadContainer", numbersKeypadContainer_);
    defineOutlet("fixedKeypadContainer", fixedKeypadContainer_);
    defineOutlet("changingKeypadContainer", changingKeypadContainer_);
    defineOutlet("basicKeypad", basicKeypad_);
    defineOutlet("greekKeypad", greekKeypad_);
    defineOutlet("trigKeypad", trigKeypad_);
    defineOutlet("calcKeypad", calcKeypad_);
    defineOutlet("matrixKeypad", matrixKeypad_);
    defineOutlet("miscKeypad", miscKeypad_);
    defineOutlet("functionsKeypad", functionsKeypad_);
    defineOutlet("basicBtn", basicBtn_);
    defineOutlet("greekBtn", greekBtn_);
    defineOutlet("trigBtn", trigBtn_);
    defineOutlet("calcBtn", calcBtn_);
    defineOutlet("matrixBtn", matrixBtn_);
    defineOutlet("miscBtn", miscBtn_);
    defineOutlet("funcBtn", funcBtn_);
    defineOutlet("numbersSwitch", numbersSwitch_);
    defineOutlet("abcSwitchLower", abcSwitchLower_);
    defineOutlet("abcSwitchUpper", abcSwitchUpper_);

    // The buttons find their handler by these strings, colon included, so they must match the
    // action names in the nib exactly.
    defineAction("keyPressed:", &KeypadView::keyPressed);
    defineAction("backspace:", &KeypadView::backspace);
    defineAction("moveLeft:", &KeypadView::moveLeft);
    defineAction("moveRight:", &KeypadView::moveRight);
    defineAction("space:", &KeypadView::space);
    defineAction("shift:", &KeypadView::shift);
    defineAction("switchToABC:", &KeypadView::switchToABC);
    defineAction("switchToNumbers:", &KeypadView::switchToNumbers);
    defineAction("useBasicKeypad:", &KeypadView::useBasicKeypad);
    defineAction("useGreekKeypad:", &KeypadView::useGreekKeypad);
    defineAction("useTrigKeypad:", &KeypadView::useTrigKeypad);
    defineAction("useMatrixKeypad:", &KeypadView::useMatrixKeypad);
    defineAction("useCalcKeypad:", &KeypadView::useCalcKeypad);
    defineAction("useMiscKeypad:", &KeypadView::useMiscKeypad);
    defineAction("useFuncKeypad:", &KeypadView::useFuncKeypad);
    defineAction("pressedGo:", &KeypadView::pressedGo);
}

KeypadView::~KeypadView() = default;

std::shared_ptr<KeypadView> KeypadView::make(platform::Rect frame, bool isVerify) {
    registerKeypadNibsIfNeeded();
    // The limit itself counts as large: a height of 400 loads the large nib, while 296 loads the
    // ordinary one.
    const char* name = frame.size.height >= largeKeyboardMinimumHeight ? largeNibName : nibName;
    auto objects = platform::Nib::instantiate(name, nullptr);
    std::shared_ptr<KeypadView> keypad;
    // The cast gives null when the first top-level object is not a keypad, so a failed load, an
    // empty nib and a wrong type all end in the same fatal error.
    if (objects && !objects->empty()) keypad = std::dynamic_pointer_cast<KeypadView>(objects->front());
    if (!keypad) platform::fatalError(std::string("The nib ") + name + " does not hold a keypad");
    keypad->loadedNibName_ = name;
    // The frame must be set before `setup`, which picks paddings and font sizes through
    // `isLargeKeyboard`, and that reads the frame's height.
    keypad->setFrame(frame);
    // Both sides take the requested size (their views follow by their autoresizing masks).
    for (auto* side : {keypad->numbersKeypadContainer_.get(), keypad->englishKeypadMainContainer_.get()}) {
        if (side->frame().size != frame.size) side->setFrame({{0, 0}, frame.size});
    }
    keypad->setup();
    keypad->isVerify_ = isVerify;
    // Holds 36 tags: 1 to 25 and the eleven listed singly. Tag 26 is not among them, so its log
    // text carries the page's name. Filling the set after `setup` does no harm, as `setup` logs
    // nothing.
    keypad->fixedKeys_.clear();
    for (int tag = 1; tag <= 25; ++tag) keypad->fixedKeys_.insert(tag);
    for (int tag : {27, 28, 29, 69, 161, 162, 166, 167, 177, 178, 191}) keypad->fixedKeys_.insert(tag);
    return keypad;
}

std::string KeypadView::encodeString(const std::string& text) {
    // A failed encoding becomes an empty string, so the delegate is still called for that key,
    // with empty text.
    return Networking::encodeString(text).value_or(std::string());
}

bool KeypadView::isLargeKeyboard() const { return frame().size.height >= largeKeyboardMinimumHeight; }

platform::View* KeypadView::keypadPage(const std::string& name) const {
    static const std::array<const char*, 7> names = {"Basic", "Greek", "Trig", "Matrix", "Calc", "Misc",
                                                     "FunctionsMisc"};
    for (const char* page : names)
        if (name == page) return pageNamed(name).get();
    return nullptr;
}

// Returns a reference to the member itself, so it stays valid as long as the keypad does, even
// while the page is detached.
const std::shared_ptr<platform::View>& KeypadView::pageNamed(const std::string& name) const {
    if (name == "Greek") return greekKeypad_;
    if (name == "Trig") return trigKeypad_;
    if (name == "Matrix") return matrixKeypad_;
    if (name == "Calc") return calcKeypad_;
    if (name == "Misc") return miscKeypad_;
    if (name == "FunctionsMisc") return functionsKeypad_;
    return basicKeypad_;
}

platform::Button* KeypadView::keypadPageButton(const std::string& name) const {
    if (name == "Basic") return basicBtn_.get();
    if (name == "Greek") return greekBtn_.get();
    if (name == "Trig") return trigBtn_.get();
    if (name == "Matrix") return matrixBtn_.get();
    if (name == "Calc") return calcBtn_.get();
    if (name == "Misc") return miscBtn_.get();
    if (name == "FunctionsMisc") return funcBtn_.get();
    return nullptr;
}

void KeypadView::setup() {
    // 1. The page buttons scroll sideways in their strip.
    availableKeyboardButtonScrollview_->addSubview(availableKeyboardButtons_);
    // The content is as wide as the whole button row, which lets buttons beyond the strip's
    // visible width be scrolled into view.
    availableKeyboardButtonScrollview_->setContentSize(availableKeyboardButtons_->frame().size);

    // 2. Padding and fonts by size.
    const bool large = isLargeKeyboard();
    const double padding = large ? 10.0 : 5.0;
    const platform::Font main(kFontName, large ? 30 : 16);
    const platform::Font middle(kFontName, large ? 25 : 14);
    const platform::Font small(kFontName, large ? 18 : 11);
    const platform::Font tiny(kFontName, large ? 12 : 8);

    // 3. Button styles, area by area.
    styleButtons(*this, {main, std::nullopt, std::nullopt}, 0);
    styleButtons(*fixedKeypadContainer_, {main, small, tiny}, 0);
    styleButtons(*changingKeypadContainer_, {main, std::nullopt, std::nullopt}, 0);
    styleButtons(*basicKeypad_, {main, small, std::nullopt}, 0);
    styleButtons(*greekKeypad_, {main, std::nullopt, std::nullopt}, 0);
    styleButtons(*trigKeypad_, {main, std::nullopt, std::nullopt}, 0);
    styleButtons(*calcKeypad_, {main, small, tiny}, 0);
    styleButtons(*englishKeypadLower_, {main, std::nullopt, std::nullopt}, 0);
    styleButtons(*englishKeypadUpper_, {main, std::nullopt, std::nullopt}, 0);
    // The only pass with padding, 10 or 5. It follows the passes with padding 0 that may reach the
    // same buttons, so its value remains.
    styleButtons(*matrixKeypad_, {middle, std::nullopt, std::nullopt}, padding);

    // 4.
    isEnglish_ = false;

    // 5. The switch and page buttons' titles.
    for (auto* button : {numbersSwitch_.get(), abcSwitchUpper_.get(), abcSwitchLower_.get(), basicBtn_.get(),
                         greekBtn_.get(), calcBtn_.get(), trigBtn_.get(), miscBtn_.get(), funcBtn_.get()}) {
        // Set directly, so these nine buttons get the main font whatever their tags are. The
        // matrix button is not in the list; `showPage` marks it by image alone, without a title
        // colour.
        button->setFont(main);
    }
    // Equal title insets on all four sides only keep a shrinking title off the button's edges;
    // this platform's button would cut its title's own rectangle by them, so they stay 0.
    for (auto* button : {basicBtn_.get(), miscBtn_.get()}) {
        auto* title = button->titleLabel();
        title->setClipsToBounds(true);
        // One line that shrinks to fit, so a long title gets smaller instead of wrapping.
        title->setNumberOfLines(1);
        title->setAdjustsFontSizeToFitWidth(true);
    }

    // 6. The numbers side with the Basic page, lower-case letters ready.
    addSubview(numbersKeypadContainer_);
    changingKeypadContainer_->setContentSize(basicKeypad_->frame().size);
    showLetters(false);
    showPage("Basic");
    basicBtn_->setSelected(true);
    currentKeyboard_ = "Basic";
}

void KeypadView::showLetters(bool caps) {
    const auto& show = caps ? englishKeypadUpper_ : englishKeypadLower_;
    const auto& hide = caps ? englishKeypadLower_ : englishKeypadUpper_;
    hide->removeFromSuperview();
    // The check on the superview makes a repeated call with the same case harmless: the letters
    // already in place are not added again.
    if (show->superview() != englishKeypadContainer_.get()) englishKeypadContainer_->addSubview(show);
}

// `name` must be one of the seven page names. For any other, `keypadPageButton` gives null, and
// the button is used below without a check.
void KeypadView::showPage(const std::string& name) {
    static const std::array<const char*, 7> pages = {"Basic", "Greek", "Trig", "Matrix", "Calc", "Misc",
                                                     "FunctionsMisc"};
    const auto plain = bundleImage("KeypadKeypadTypesBtn.png", platform::Bundle::main());
    const auto selected = bundleImage("KeypadKeypadTypesBtnSelected.png", platform::Bundle::main());
    // First all seven buttons go back to the unselected look, then the chosen one is marked, so
    // the page shown before need not be known. The matrix button has its own pair of images.
    for (const char* page : pages) {
        auto* button = keypadPageButton(page);
        if (button == matrixBtn_.get()) {
            button->setBackgroundImage(bundleImage("matrixBtnUnSelected.png", platform::Bundle::main()), platform::ControlState::normal);
        } else {
            button->setTitleColor(platform::Color::white(0.33), platform::ControlState::normal);
            button->setBackgroundImage(plain, platform::ControlState::normal);
        }
    }
    // Detaching all seven pages leaves at most one in the changing area; removing a page that has
    // no superview does nothing.
    for (const char* page : pages) keypadPage(page)->removeFromSuperview();

    const auto& chosen = pageNamed(name);
    changingKeypadContainer_->addSubview(chosen);
    // The pages can differ in size, so the scroll range is set from the chosen page before
    // scrolling. The rectangle at the origin then brings the page's top into view, even if the
    // previous page was scrolled down.
    changingKeypadContainer_->setContentSize(chosen->frame().size);
    changingKeypadContainer_->scrollRectToVisible({0, 0, 320, 100}, true);

    auto* button = keypadPageButton(name);
    if (button == matrixBtn_.get()) {
        button->setBackgroundImage(bundleImage("matrixBtnSelected.png", platform::Bundle::main()), platform::ControlState::normal);
    } else {
        button->setTitleColor(platform::Color::white(1.0), platform::ControlState::normal);
        button->setBackgroundImage(selected, platform::ControlState::normal);
    }
    // From here on this name is the prefix in `keyLogText` for keys outside the fixed pad.
    currentKeyboard_ = name;
}

void KeypadView::sendPadEvent(const std::string& info1, const std::string& info2) {
    IApplication* application = application_;
    // An application set on the keypad takes precedence over the shared one. With neither, the
    // event is dropped silently and the key still works.
    if (!application) application = AppDelegate::sharedDelegate();
    if (!application) return;
    application->networking().sendDetailedLog(LogActivityType::pad, info1, info2, std::string(), 0, false, false);
}

std::string KeypadView::keyLogText(const std::string& text, int tag) const {
    const std::string doubled = platform::replacingAll(text, "\\", "\\\\");
    std::string result;
    // The letters side is tested before the fixed tags, so a fixed tag pressed there is logged as
    // English. On the Basic page, the text \frac with tag 30 becomes Basic_\\frac, and
    // verifyBasic_\\frac on a verification keypad; no separator follows "verify".
    if (isEnglish_) {
        result = "English_" + doubled;
    } else if (fixedKeys_.contains(tag)) {
        result = "Fixed_" + doubled;
    } else {
        result = currentKeyboard_ + "_" + doubled;
    }
    if (isVerify_) result = "verify" + result;
    return result;
}

void KeypadView::logKey(const std::string& text, int tag) { sendPadEvent("Key", keyLogText(text, tag)); }

void KeypadView::keyPressed(platform::Responder* sender) {
    auto* view = dynamic_cast<platform::View*>(sender);
    if (auto* control = dynamic_cast<platform::Control*>(sender)) control->setHighlighted(true);
    // A sender that is not a view counts as tag 0, which is still looked up, logged and passed on.
    const int tag = view ? view->tag() : 0;
    const KeypadEntry entry = keypadEntry(tag, isCaps_);
    // The log takes the plain LaTeX and the delegate the encoded form. Logging first means the
    // event describes the keypad's state before the delegate can change it.
    logKey(entry.latex, tag);
    if (delegate_) delegate_->keypadPressed(encodeString(entry.latex), entry.moveBack, true);
}

void KeypadView::space(platform::Responder*) {
    // Tag 0 is not in the fixed set, so this is logged under the current page, such as
    // Basic_Space, or as English_Space on the letters side. The editing keys below do the same.
    logKey("Space", 0);
    // The backslash is escaped and the colon is not, so the delegate receives %5C: with no caret
    // move.
    if (delegate_) delegate_->keypadPressed(encodeString("\\:"), 0, true);
}

void KeypadView::backspace(platform::Responder*) {
    logKey("Backspace", 0);
    if (delegate_) delegate_->backspace();
}

void KeypadView::moveLeft(platform::Responder*) {
    logKey("Back", 0);
    if (delegate_) delegate_->moveLeft();
}

void KeypadView::moveRight(platform::Responder*) {
    logKey("Forward", 0);
    if (delegate_) delegate_->moveRight();
}

void KeypadView::pressedGo(platform::Responder*) {
    if (delegate_) delegate_->keypadPressedGo();
}

void KeypadView::shift(platform::Responder*) {
    // Works as a lock: typing a letter does not clear it, only another shift or `switchToNumbers`
    // does.
    isCaps_ = !isCaps_;
    showLetters(isCaps_);
}

void KeypadView::switchToABC(platform::Responder*) {
    isEnglish_ = true;
    numbersKeypadContainer_->removeFromSuperview();
    addSubview(englishKeypadMainContainer_);
    if (isLargeKeyboard()) {
        // The letters sit at the bottom of the space the numbers side took.
        auto letters = englishKeypadMainContainer_->frame();
        // With a numbers side 560 high and letters 300 high, y becomes 260. The numbers side is
        // already detached here, but it keeps its frame and can still be measured.
        letters.origin.y = numbersKeypadContainer_->frame().size.height - letters.size.height;
        englishKeypadMainContainer_->setFrame(letters);
    }
    // Sent directly, not through `logKey`, so a switch event carries no page or "verify" prefix.
    sendPadEvent("KeyboardType", "English");
}

void KeypadView::switchToNumbers(platform::Responder*) {
    isEnglish_ = false;
    // Capitals are cleared together with the letter views, so the next `switchToABC` opens in
    // lower case with the flag and the visible keys in agreement.
    isCaps_ = false;
    showLetters(false);
    englishKeypadMainContainer_->removeFromSuperview();
    addSubview(numbersKeypadContainer_);
    sendPadEvent("KeyboardType", "Numbers");
}

// The seven page actions follow one pattern, and the name in the event must be the one given to
// `showPage`, since key events sent later use it as their prefix. Tapping the page already shown
// sends the event again.
void KeypadView::useBasicKeypad(platform::Responder*) {
    sendPadEvent("KeyboardType", "Basic");
    showPage("Basic");
}
void KeypadView::useGreekKeypad(platform::Responder*) {
    sendPadEvent("KeyboardType", "Greek");
    showPage("Greek");
}
void KeypadView::useTrigKeypad(platform::Responder*) {
    sendPadEvent("KeyboardType", "Trig");
    showPage("Trig");
}
void KeypadView::useMatrixKeypad(platform::Responder*) {
    sendPadEvent("KeyboardType", "Matrix");
    showPage("Matrix");
}
void KeypadView::useCalcKeypad(platform::Responder*) {
    sendPadEvent("KeyboardType", "Calc");
    showPage("Calc");
}
void KeypadView::useMiscKeypad(platform::Responder*) {
    sendPadEvent("KeyboardType", "Misc");
    showPage("Misc");
}
void KeypadView::useFuncKeypad(platform::Responder*) {
    sendPadEvent("KeyboardType", "FunctionsMisc");
    showPage("FunctionsMisc");
}

void KeypadView::scaleKeypadViewWithRatio(double ratio) {
    // Sizes are read and frames set with no scale in force, and the ratio goes on last. Calling
    // this again at each layout therefore does not compound: a 320 by 296 keypad at ratio 1.5
    // covers 480 by 444 every time.
    setTransform(platform::AffineTransform::identity());
    const platform::Size letters = englishKeypadMainContainer_->frame().size;
    const platform::Size numbers = numbersKeypadContainer_->frame().size;
    // The anchor goes to the top-left corner first, so the frame set next stays where it is
    // when the scale turns around that corner.
    layer().setAnchorPoint({0, 0});
    setFrame({{0, 0}, numbers});
    // Keeps the letters on the bottom edge of the numbers side; with equal heights y is 0.
    englishKeypadMainContainer_->setFrame({{0, numbers.height - letters.height}, letters});
    numbersKeypadContainer_->setFrame({{0, 0}, numbers});
    setTransform(platform::AffineTransform::scale(ratio, ratio));
}

}  // namespace norvalix
