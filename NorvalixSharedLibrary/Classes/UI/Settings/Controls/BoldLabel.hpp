#pragma once
// The bold grey caption of the account forms. Nibs make it by the class name "BoldLabel"; it keeps
// the label's initialisers (from the nib, from a frame).
//
// Thread: main queue only. Ownership: its superview.
#include "platform/ui/Label.hpp"

namespace norvalix {

class BoldLabel : public platform::Label {
public:
    BoldLabel() = default;
    explicit BoldLabel(platform::Rect frame) : platform::Label(frame) {}

    // Each time it is placed in a superview: the bold body font, text colour "#757575".
    void didMoveToSuperview() override;
};

}  // namespace norvalix
