#pragma once
// The red button of the forms, darker while the finger is on it. Its own content is never
// mirrored; its image sits 7 points from the left, or 2 points when its superview lays out right
// to left (or it has none). Nibs make it by the class name "BackgroundColorChangeButton"; it keeps
// the button's initialisers (from the nib, from a frame).
//
// Thread: main queue only. Ownership: its superview.
#include "platform/ui/Button.hpp"

namespace norvalix {

class BackgroundColorChangeButton : public platform::Button {
public:
    BackgroundColorChangeButton() = default;
    explicit BackgroundColorChangeButton(platform::Rect frame) : platform::Button(frame) {}

    // The inherited state first, then the background: "#8c240e" while highlighted, else
    // "#e73e1a". Until the first change the nib's background stays.
    void setHighlighted(bool highlighted) override;
    // Forces left-to-right content.
    void awakeFromNib() override;
    // Places the image view (when the button has one) after the inherited layout.
    void layoutSubviews() override;
};

}  // namespace norvalix
