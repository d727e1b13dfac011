/*
 * Registers the constraint class under its nib name during static initialisation and, on waking,
 * turns a constant of 1.0 into one pixel: 0.5 at scale 2.
 */
#include "Classes/UI/NSLayoutConstraintHairline.hpp"

#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/Screen.hpp"

namespace norvalix {
namespace {
const platform::ClassRegistration<NSLayoutConstraintHairline> nSLayoutConstraintHairlineRegistration("NSLayoutConstraintHairline");
}  // namespace

void NSLayoutConstraintHairline::awakeFromNib() {
    platform::LayoutConstraint::awakeFromNib();
    if (constant() == 1.0) setConstant(1.0 / platform::Screen::main().scale());
}

}  // namespace norvalix
