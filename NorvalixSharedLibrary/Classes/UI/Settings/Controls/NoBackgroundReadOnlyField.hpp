#pragma once
// A value the user cannot edit, as a plain label in the text size of the editable form field
// (the body size less 3 points, taken when it moves into a view); colours, background and
// alignment stay as the nib sets them. Placed by nib layouts (class name
// "NoBackgroundReadOnlyField"); it can also be made from a frame.
//
// Thread: main queue only.
#include "platform/ui/Label.hpp"

namespace norvalix {

class NoBackgroundReadOnlyField : public platform::Label {
public:
    NoBackgroundReadOnlyField();
    explicit NoBackgroundReadOnlyField(platform::Rect frame);

    void didMoveToSuperview() override;
};

}  // namespace norvalix
