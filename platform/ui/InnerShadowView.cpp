#include "platform/ui/InnerShadowView.hpp"

namespace platform {

InnerShadowView::InnerShadowView() : InnerShadowView(Rect{}) {}

InnerShadowView::InnerShadowView(Rect frame) : View(frame) {
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
}

}  // namespace platform
