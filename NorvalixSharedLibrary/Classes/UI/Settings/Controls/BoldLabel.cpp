/*
 * Gives a nib-made label its caption look after the inherited move handling has run, so this font
 * and colour replace the ones set in the nib.
 */
#include "Classes/UI/Settings/Controls/BoldLabel.hpp"

#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/ViewExtensions.hpp"
#include "platform/ui/ClassRegistry.hpp"

namespace norvalix {
namespace {
const platform::ClassRegistration<BoldLabel> boldLabelRegistration("BoldLabel");
}  // namespace

void BoldLabel::didMoveToSuperview() {
    platform::Label::didMoveToSuperview();
    setFont(withTraits(platform::Font::preferredFont(platform::TextStyle::body), {platform::FontTraits::bold}));
    setTextColor(colorFrom("#757575"));
}

}  // namespace norvalix
