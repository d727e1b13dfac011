/*
 * Keeps an editable UTF-8 string inside a scroll view and passes user edits through a delegate
 * before storing them. Typing and backspace reduce to one range replacement, which reports
 * did-change only after the new text is in place. Layouts are computed on request and the latest
 * one is cached.
 */
#include "platform/ui/TextView.hpp"

#include "platform/ui/UIThread.hpp"

#include <algorithm>

namespace platform {

TextView::TextView() : TextView(Rect{}) {}

TextView::TextView(Rect frame) : ScrollView(frame) {}

void TextView::setText(std::string text) {
    text_ = std::move(text);
    changed();
}

void TextView::setDelegate(TextViewDelegate* delegate) {
    // Kept separately under its full type for the text callbacks, while the base receives the same
    // object for scrolling.
    textDelegate_ = delegate;
    ScrollView::setDelegate(delegate);
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!editable_ || !window()) return false;
    if (textDelegate_ && !textDelegate_->textViewShouldBeginEditing(*this)) return false;
    return ScrollView::becomeFirstResponder();
}

bool TextView::canResignFirstResponder() const {
    return !textDelegate_ || textDelegate_->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    editing_ = true;
    if (textDelegate_) textDelegate_->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
    editing_ = false;
    if (textDelegate_) textDelegate_->textViewDidEndEditing(*this);
}

bool TextView::userReplace(TextRange range, const std::string& replacement) {
    requireMainThread("TextView::userReplace");
    if (!editable_) return false;
    std::size_t length = utf16Length(text_);
    // Clamping location before length keeps the subtraction from wrapping: {5, 2} on "abc" becomes
    // {3, 0}.
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    if (textDelegate_ && !textDelegate_->textViewShouldChangeText(*this, range, replacement)) return false;
    text_ = replacingRange(text_, range, replacement);
    changed();
    if (textDelegate_) textDelegate_->textViewDidChange(*this);
    return true;
}

void TextView::userType(const std::string& text) {
    for (const std::string& character : splitCharacters(text)) userReplace(TextRange{utf16Length(text_), 0}, character);
}

bool TextView::userDeleteBackward() {
    if (text_.empty()) return false;
    return userReplace(lastCharacterRange(text_), "");
}

TextLayout TextView::textLayout(double width) const {
    TextLayoutOptions options;
    options.width = width;
    options.alignment = alignment_;
    // The cache is checked against its inputs here, so setters needn't clear it. Only one layout
    // is held: alternating between widths 100 and 200 lays the text out on every call.
    if (!layout_ || layout_->text() != text_ || !(layout_->font() == font_) || !(layout_->options() == options)) {
        layout_.emplace(text_, font_, options);
    }
    return *layout_;
}

}  // namespace platform
