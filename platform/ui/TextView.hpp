#pragma once
// A scrolling, multi-line text view. Editable text views take the first-responder slot;
// typing goes through the delegate's should-change and then did-change. An empty view may show
// a placeholder text in its place.
//
// Thread: main queue only. The delegate is not owned.
#include "platform/graphics/Color.hpp"
#include "platform/graphics/TextLayout.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextRange.hpp"

#include <optional>
#include <string>

namespace platform {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // `range` in UTF-16 code units of the current text.
    virtual bool textViewShouldChangeText(TextView&, TextRange /*range*/, const std::string& /*replacement*/) { return true; }
    virtual void textViewDidChange(TextView&) {}
};

class TextView : public ScrollView {
public:
    TextView();
    explicit TextView(Rect frame);

    const std::string& text() const { return text_; }
    // Sets the text as code does: no delegate call.
    void setText(std::string text);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; changed(); }
    // The system font of 12 points until set, as on the platform.
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = std::move(font); changed(); }
    // The text shown, in the placeholder colour, while the view holds no text; none until set.
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder) { placeholder_ = std::move(placeholder); changed(); }
    // A light grey until set.
    Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(Color color) { placeholderColor_ = color; changed(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; changed(); }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    EdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(EdgeInsets insets) { textContainerInset_ = insets; changed(); }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    TextViewDelegate* textViewDelegate() const { return textDelegate_; }
    // Also the scroll view's delegate.
    void setDelegate(TextViewDelegate* delegate);
    bool isEditing() const { return editing_; }
    // The text laid out `width` points wide in the view's font and alignment, as it is drawn.
    // The last layout is kept and given again while the text, font, alignment and width stay the
    // same, so redrawing an unchanged view lays nothing out.
    TextLayout textLayout(double width) const;

    bool userReplace(TextRange range, const std::string& replacement);
    void userType(const std::string& text);
    bool userDeleteBackward();

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    std::string text_;
    mutable std::optional<TextLayout> layout_;  // the last textLayout(), checked against its inputs
    Color textColor_ = Color::black();
    std::optional<std::string> placeholder_;
    Color placeholderColor_ = Color::white(0.7);
    Font font_ = Font::systemFont(12);
    TextAlignment alignment_ = TextAlignment::natural;
    bool editable_ = true;
    bool selectable_ = true;
    EdgeInsets textContainerInset_{8, 0, 8, 0};
    KeyboardType keyboardType_ = KeyboardType::defaultType;
    ReturnKeyType returnKeyType_ = ReturnKeyType::defaultType;
    TextViewDelegate* textDelegate_ = nullptr;
    bool editing_ = false;
};

}  // namespace platform
