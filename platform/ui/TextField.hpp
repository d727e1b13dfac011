#pragma once
// A one-line text field. Editing starts when it becomes first responder (the delegate may
// refuse) and ends when it resigns; typing goes through the delegate's should-change for each
// change and then sends editing-changed; the return key asks should-return and sends
// editing-did-end-on-exit. `textRectForBounds`, `editingRectForBounds` and
// `placeholderRectForBounds` are the hooks that subclasses with insets override; a renderer
// draws the text in them.
//
// Thread: main queue only. The delegate is not owned; left and right views are subviews.
#include "platform/graphics/Color.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextRange.hpp"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Canvas;
class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // `range` in UTF-16 code units of the current text.
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange /*range*/, const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// Raw values are the platform's.
enum class TextBorderStyle { none = 0, line = 1, bezel = 2, roundedRect = 3 };
enum class TextFieldViewMode { never = 0, whileEditing = 1, unlessEditing = 2, always = 3 };
enum class KeyboardType {
    defaultType = 0, asciiCapable = 1, numbersAndPunctuation = 2, url = 3, numberPad = 4, phonePad = 5,
    namePhonePad = 6, emailAddress = 7, decimalPad = 8, twitter = 9, webSearch = 10, asciiCapableNumberPad = 11,
};
enum class ReturnKeyType {
    defaultType = 0, go = 1, google = 2, join = 3, next = 4, route = 5, search = 6, send = 7, yahoo = 8,
    done = 9, emergencyCall = 10, continueType = 11,
};
enum class TextAutocapitalizationType { none = 0, words = 1, sentences = 2, allCharacters = 3 };
enum class TextAutocorrectionType { defaultType = 0, no = 1, yes = 2 };
enum class TextSpellCheckingType { defaultType = 0, no = 1, yes = 2 };

class TextField : public Control {
public:
    TextField();
    explicit TextField(Rect frame);

    const std::string& text() const { return text_; }
    // Sets the text as code does: no delegate call, no editing-changed event.
    void setText(std::string text);
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder) { placeholder_ = std::move(placeholder); changed(); }
    std::optional<Color> placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(std::optional<Color> color) { placeholderColor_ = color; changed(); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; changed(); }
    // The system font of 17 points until set.
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = std::move(font); invalidateIntrinsicContentSize(); changed(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; changed(); }
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style) { borderStyle_ = style; changed(); }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure) { secure_ = secure; changed(); }
    // What is on show: the text, or one bullet per character while entry is secure.
    std::string displayedText() const;

    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { autocapitalization_ = type; }
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType type) { autocorrection_ = type; }
    TextSpellCheckingType spellCheckingType() const { return spellChecking_; }
    void setSpellCheckingType(TextSpellCheckingType type) { spellChecking_ = type; }
    bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
    void setEnablesReturnKeyAutomatically(bool enables) { enablesReturnKeyAutomatically_ = enables; }

    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; changed(); }
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
    std::shared_ptr<View> leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode) { leftViewMode_ = mode; setNeedsLayout(); }
    std::shared_ptr<View> rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode) { rightViewMode_ = mode; setNeedsLayout(); }
    // Whether the clear button shows now (mode, editing state and a non-empty text).
    bool isClearButtonVisible() const;

    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    bool isEditing() const { return editing_; }

    // --- What a user does (drivers and the window call these)
    // Replaces `range` with `replacement` if the delegate agrees; then editing-changed. Returns
    // whether the text changed hands to the replacement.
    bool userReplace(TextRange range, const std::string& replacement);
    // Types each character of `text` at the end, one should-change at a time.
    void userType(const std::string& text);
    // Deletes the last character (the backspace key).
    bool userDeleteBackward();
    // The clear button: should-clear, then an empty text and editing-changed.
    bool userClear();
    // The return key: should-return, then editing-did-end-on-exit. Returns the delegate's answer.
    bool userReturn();

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;

    virtual Rect textRectForBounds(Rect bounds) const;
    virtual Rect editingRectForBounds(Rect bounds) const;
    virtual Rect placeholderRectForBounds(Rect bounds) const;
    virtual Rect leftViewRectForBounds(Rect bounds) const;
    // Draw the text (or, when empty, the placeholder) into `rect`, one line centred top to
    // bottom. The renderer calls them with textRectForBounds (editingRectForBounds while editing)
    // and placeholderRectForBounds; a subclass may draw in another rectangle through the base.
    virtual void drawTextInRect(Canvas& canvas, Rect rect) const;
    virtual void drawPlaceholderInRect(Canvas& canvas, Rect rect) const;
    virtual Rect rightViewRectForBounds(Rect bounds) const;
    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool sideViewShown(TextFieldViewMode mode) const;

    std::string text_;
    std::optional<std::string> placeholder_;
    std::optional<Color> placeholderColor_;
    Color textColor_ = Color::black();
    Font font_ = Font::systemFont(17);
    TextAlignment alignment_ = TextAlignment::natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::none;
    bool secure_ = false;
    KeyboardType keyboardType_ = KeyboardType::defaultType;
    ReturnKeyType returnKeyType_ = ReturnKeyType::defaultType;
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::sentences;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::defaultType;
    TextSpellCheckingType spellChecking_ = TextSpellCheckingType::defaultType;
    bool enablesReturnKeyAutomatically_ = false;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::never;
    bool clearsOnBeginEditing_ = false;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::never;
    std::shared_ptr<View> rightView_;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::never;
    TextFieldDelegate* delegate_ = nullptr;
    bool editing_ = false;
};

}  // namespace platform
