/*
 * Shrinks a nib-made label's font when it is placed, leaving the rest of its look alone.
 */
#include "Classes/UI/Settings/Controls/NoBackgroundReadOnlyField.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/ui/ClassRegistry.hpp"

namespace norvalix {
namespace {
const platform::ClassRegistration<NoBackgroundReadOnlyField> noBackgroundReadOnlyFieldRegistration("NoBackgroundReadOnlyField");
}  // namespace

NoBackgroundReadOnlyField::NoBackgroundReadOnlyField() : NoBackgroundReadOnlyField(platform::Rect{}) {}

NoBackgroundReadOnlyField::NoBackgroundReadOnlyField(platform::Rect frame) : platform::Label(frame) {}

void NoBackgroundReadOnlyField::didMoveToSuperview() {
    platform::Label::didMoveToSuperview();
    // The inherited handling runs first, so this font is the one that stays; a body size of 17
    // points, for example, gives 14.
    setFont(platform::Font::preferredFont(platform::TextStyle::body)
                .withSize(platform::Font::pointSize(platform::TextStyle::body) - 3));
}

}  // namespace norvalix
