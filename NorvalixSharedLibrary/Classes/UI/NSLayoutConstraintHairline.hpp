#pragma once
// A nib constraint of one point that becomes one physical pixel: after waking from the nib a
// constant of exactly 1.0 becomes 1.0 / the main screen's scale; any other constant stays. Nibs
// make it by the class name "NSLayoutConstraintHairline".
//
// Thread: main queue only. Ownership: the view it is installed on.
//
//   auto line = nib.make<platform::LayoutConstraint>("NSLayoutConstraintHairline");
//   line->configure(separator.get(), LayoutAttribute::height, LayoutRelation::equal, nullptr, {}, 1, 1.0);
#include "platform/ui/LayoutConstraint.hpp"

namespace norvalix {

class NSLayoutConstraintHairline : public platform::LayoutConstraint {
public:
    NSLayoutConstraintHairline() = default;

    void awakeFromNib() override;
};

}  // namespace norvalix
