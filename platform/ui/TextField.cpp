/*
 * Holds one UTF-8 string and changes it along two routes: code sets it directly, while user edits
 * are clamped, put to the delegate, stored and then announced as a control event. Typing and
 * backspace both end in the same range replacement, so the delegate sees them in the same form.
 * The editing flag follows first-responder status and, with each view mode, decides which side
 * views show. Layout and the text rectangles read that same decision, so the text makes room just
 * for side views that are on show.
 */
#include "platform/ui/TextField.hpp"

#include "platform/graphics/Canvas.hpp"
#include "platform/ui/Renderer+Kinds.hpp"
#include "platform/ui/UIThread.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

TextField::TextField() : TextField(Rect{}) {}

TextField::TextField(Rect frame) : Control(frame) {}

void TextField::setText(std::string text) {
    text_ = std::move(text);
    invalidateIntrinsicContentSize();
    changed();
}

std::string TextField::displayedText() const {
    if (!secure_) return text_;
    std::string bullets;
    // One bullet per code point, not per byte: "a" followed by a four-byte emoji gives two
    // bullets.
    for (std::size_t i = 0, n = splitCharacters(text_).size(); i < n; ++i) bullets += "\u2022";
    return bullets;
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    // The old view must leave the hierarchy before its pointer is overwritten; a null argument
    // just removes it.
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
}

bool TextField::sideViewShown(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::never: return false;
    case TextFieldViewMode::whileEditing: return editing_;
    case TextFieldViewMode::unlessEditing: return !editing_;
    case TextFieldViewMode::always: return true;
    }
    // Reached only by a value outside the enumerators, which then counts as not shown.
    return false;
}

bool TextField::isClearButtonVisible() const { return !text_.empty() && sideViewShown(clearButtonMode_); }

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder() {
    // Answers before the delegate is consulted, so a field already being edited doesn't ask
    // should-begin again.
    if (isFirstResponder()) return true;
    if (!isEnabled() || !window()) return false;
    if (delegate_ && !delegate_->textFieldShouldBeginEditing(*this)) return false;
    return Control::becomeFirstResponder();
}

bool TextField::canResignFirstResponder() const {
    if (!delegate_) return true;
    // The cast is needed because the delegate takes a mutable field while this query is const.
    return delegate_->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    // Set before the layout request and the callbacks, so that side views and delegates see the
    // editing state.
    editing_ = true;
    if (clearsOnBeginEditing_) text_.clear();
    setNeedsLayout();
    changed();
    if (delegate_) delegate_->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvents::editingDidBegin);
}

void TextField::didResignFirstResponder() {
    editing_ = false;
    setNeedsLayout();
    changed();
    if (delegate_) delegate_->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvents::editingDidEnd);
}

bool TextField::userReplace(TextRange range, const std::string& replacement) {
    requireMainThread("TextField::userReplace");
    if (!isEnabled()) return false;
    std::size_t length = utf16Length(text_);
    // Location is clamped first, so the subtraction below can't wrap. With "abc", {2, 5} becomes
    // {2, 1} and {9, 4} becomes {3, 0}, an append. The delegate is shown the clamped range.
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    if (delegate_ && !delegate_->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
    text_ = replacingRange(text_, range, replacement);
    invalidateIntrinsicContentSize();
    changed();
    sendActionsForControlEvents(ControlEvents::editingChanged);
    return true;
}

void TextField::userType(const std::string& text) {
    for (const std::string& character : splitCharacters(text)) {
        // The end is measured afresh for each character, because the delegate may have refused the
        // one before or changed the text.
        userReplace(TextRange{utf16Length(text_), 0}, character);
    }
}

bool TextField::userDeleteBackward() {
    if (text_.empty()) return false;
    return userReplace(lastCharacterRange(text_), "");
}

bool TextField::userClear() {
    if (delegate_ && !delegate_->textFieldShouldClear(*this)) return false;
    text_.clear();
    changed();
    sendActionsForControlEvents(ControlEvents::editingChanged);
    return true;
}

bool TextField::userReturn() {
    bool answer = delegate_ ? delegate_->textFieldShouldReturn(*this) : true;
    // Sent whatever the delegate answered; the answer only goes back to the caller.
    sendActionsForControlEvents(ControlEvents::editingDidEndOnExit);
    return answer;
}

Rect TextField::textRectForBounds(Rect b) const {
    Rect r = b;
    if (borderStyle_ == TextBorderStyle::roundedRect) r = r.insetBy(EdgeInsets{0, 7, 0, 7});
    // Inside a line or a bezel the text keeps clear of the border, by the padding sizeThatFits adds.
    if (borderStyle_ == TextBorderStyle::line || borderStyle_ == TextBorderStyle::bezel) r = r.insetBy(EdgeInsets{0, 2, 0, 2});
    if (leftView_ && sideViewShown(leftViewMode_)) {
        // Measured from the bounds, not from the inset rectangle, so a shown left view replaces
        // the border inset on its side. With rounded bounds 200 wide from x 0 and a 30-wide left
        // view, the text runs from 30 to 193, a width of 163.
        double w = leftViewRectForBounds(b).maxX() - b.minX();
        r = Rect{b.minX() + w, r.minY(), std::max(0.0, r.maxX() - b.minX() - w), r.height()};
    }
    if (rightView_ && sideViewShown(rightViewMode_)) {
        double x = rightViewRectForBounds(b).minX();
        // Takes whichever ends first, the inset edge or the right view. Continuing the example, a
        // 20-wide right view starts at 180, leaving 150; the outer max stops views that overlap
        // from giving a negative width.
        r.size.width = std::max(0.0, std::min(r.maxX(), x) - r.minX());
    }
    return r;
}

Rect TextField::editingRectForBounds(Rect b) const { return textRectForBounds(b); }

Rect TextField::placeholderRectForBounds(Rect b) const { return textRectForBounds(b); }

Rect TextField::leftViewRectForBounds(Rect b) const {
    if (!leftView_) return {};
    Size s = leftView_->frame().size;
    // The view keeps its own size and is centred vertically: 20 high in 40-high bounds sits 10
    // down.
    return {b.minX(), b.minY() + (b.height() - s.height) / 2, s.width, s.height};
}

Rect TextField::rightViewRectForBounds(Rect b) const {
    if (!rightView_) return {};
    Size s = rightView_->frame().size;
    return {b.maxX() - s.width, b.minY() + (b.height() - s.height) / 2, s.width, s.height};
}

void TextField::drawTextInRect(Canvas& canvas, Rect rect) const {
    rendering::drawLine(canvas, displayedText(), font_, textColor_, rect, alignment_);
}

void TextField::drawPlaceholderInRect(Canvas& canvas, Rect rect) const {
    rendering::drawLine(canvas, placeholder_.value_or(""), font_, placeholderColor_.value_or(Color::white(0.7)), rect,
                        alignment_);
}

void TextField::layoutSubviews() {
    if (leftView_) {
        leftView_->setHidden(!sideViewShown(leftViewMode_));
        // Framed even when hidden, through the virtual hook, so a subclass's placement applies
        // here and in the text rectangle alike.
        leftView_->setFrame(leftViewRectForBounds(bounds()));
    }
    if (rightView_) {
        rightView_->setHidden(!sideViewShown(rightViewMode_));
        rightView_->setFrame(rightViewRectForBounds(bounds()));
    }
}

Size TextField::sizeThatFits(Size size) const {
    // As wide as the text (or the placeholder) and one line of the font high, plus the border.
    const std::string& shown = text_.empty() ? placeholder_.value_or("") : text_;
    Size measured = shown.empty() ? Size{0, font_.lineHeight()} : measureText(shown, font_);
    double pad = borderStyle_ == TextBorderStyle::roundedRect ? 7 : (borderStyle_ == TextBorderStyle::none ? 0 : 2);
    (void)size;
    // A border adds its side padding twice and 4 points above and below. Rounded text measuring
    // 50.2 by 20.3 gives 65 by 29 after rounding up.
    return {std::ceil(measured.width + 2 * pad), std::ceil(measured.height + 2 * (pad > 0 ? 4 : 0))};
}

Size TextField::intrinsicContentSize() const { return sizeThatFits({0, 0}); }

}  // namespace platform
