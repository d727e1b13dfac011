/*
 * Lets the base cell lay itself out, then overrides one result: the first direct subview that is
 * an image view is moved sideways to the trailing edge.
 */
#include "Classes/UI/AdjustedDisclosureCellView.hpp"

#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/ImageView.hpp"

namespace norvalix {
namespace {
const platform::ClassRegistration<AdjustedDisclosureCellView> adjustedDisclosureCellViewRegistration("AdjustedDisclosureCellView");
}  // namespace

void AdjustedDisclosureCellView::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    platform::ImageView* disclosure = nullptr;
    for (const auto& subview : subviews()) {
        if ((disclosure = dynamic_cast<platform::ImageView*>(subview.get())) != nullptr) break;
    }
    if (disclosure == nullptr) return;
    platform::Rect frame = disclosure->frame();
    // In a cell 320 wide, a 20-wide image gets x = 300 left to right.
    frame.origin.x = effectiveUserInterfaceLayoutDirection() == platform::LayoutDirection::rightToLeft
                         ? 0
                         : bounds().size.width - frame.size.width;
    disclosure->setFrame(frame);
}

}  // namespace norvalix
