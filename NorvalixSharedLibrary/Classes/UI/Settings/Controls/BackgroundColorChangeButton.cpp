/*
 * Styles a nib-made button by overriding three inherited hooks. Each override runs the inherited
 * version first and then adjusts the result, so the values set here win.
 */
#include "Classes/UI/Settings/Controls/BackgroundColorChangeButton.hpp"

#include "Classes/Utils/ColorExtensions.hpp"
#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/ImageView.hpp"

namespace norvalix {
namespace {
const platform::ClassRegistration<BackgroundColorChangeButton> backgroundColorChangeButtonRegistration("BackgroundColorChangeButton");
}  // namespace

void BackgroundColorChangeButton::setHighlighted(bool highlighted) {
    platform::Button::setHighlighted(highlighted);
    // Reads the state back from the button instead of using the argument, so the colour follows
    // what the inherited setter left.
    setBackgroundColor(colorFrom(isHighlighted() ? "#8c240e" : "#e73e1a"));
}

void BackgroundColorChangeButton::awakeFromNib() {
    platform::Button::awakeFromNib();
    setSemanticContentAttribute(platform::SemanticContentAttribute::forceLeftToRight);
}

void BackgroundColorChangeButton::layoutSubviews() {
    platform::Button::layoutSubviews();
    platform::ImageView* image = imageViewIfMade();
    if (image == nullptr) return;
    // The superview is asked because this button's own content is forced left to right.
    bool leftToRight = superview() != nullptr &&
                       superview()->effectiveUserInterfaceLayoutDirection() == platform::LayoutDirection::leftToRight;
    platform::Rect frame = image->frame();
    frame.origin.x = leftToRight ? 7.0 : 2.0;
    image->setFrame(frame);
}

}  // namespace norvalix
