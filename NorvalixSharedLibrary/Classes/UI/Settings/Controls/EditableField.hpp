#pragma once
// The text field of the account and sign-in forms: white, black text a little smaller than the
// body text, no border colour, and optional insets around its text. Nibs make it by the class
// name "EditableField"; it keeps the field's initialisers (from the nib, from a frame).
//
// Thread: main queue only. Ownership: its superview or controller.
//
//   auto field = nib.make<platform::TextField>("EditableField");
//   std::static_pointer_cast<EditableField>(field)->setTextInsets({0, 8, 0, 8});
#include "platform/ui/TextField.hpp"

namespace norvalix {

class EditableField : public platform::TextField {
public:
    EditableField() = default;
    explicit EditableField(platform::Rect frame) : platform::TextField(frame) {}

    // The space kept around the text; all zero by default. A subclass may override both.
    virtual platform::EdgeInsets textInsets() const { return textInsets_; }
    virtual void setTextInsets(platform::EdgeInsets insets);

    // Takes the form's look each time it is placed in a superview.
    void didMoveToSuperview() override;
    // The inherited text rectangle of the bounds less the insets, grown back by the insets.
    platform::Rect textRectForBounds(platform::Rect bounds) const override;
    // The same rectangle as the text's.
    platform::Rect editingRectForBounds(platform::Rect bounds) const override;
    // The inherited drawing, inside `rect` less the insets.
    void drawTextInRect(platform::Canvas& canvas, platform::Rect rect) const override;

private:
    platform::EdgeInsets textInsets_{};
};

}  // namespace norvalix
