#pragma once
// Layout constraints kept as values: the items, attributes, relation, multiplier, constant,
// priority, identifier and whether it is active. There is no general solver: screens lay out with
// frames and autoresizing masks, and the edge-pin resolver (run by `View::layoutIfNeeded`) applies
// the simple pins of a subview to its superview: equalities between the same kind of attribute of
// a subview and its direct superview (edges, margins, centres) and constant widths and heights.
// Every other constraint is only stored, so a screen can read and change it as a value.
//
// A constraint is a responder so that a nib can make a subclass by registered name, connect it to
// an outlet and wake it (`awakeFromNib`) like its views; a nib makes it unconfigured and then
// sets its items with `configure`.
//
// Thread: main queue only. Ownership: shared; an active constraint is held by the view it is
// installed on (the nearest common ancestor of its items); the items are referred to weakly.
//
//   auto pin = platform::LayoutConstraint::make(spinner.get(), LayoutAttribute::bottom,
//       LayoutRelation::equal, view.get(), LayoutAttribute::bottomMargin);
//   platform::LayoutConstraint::activate({pin});
#include "platform/ui/Responder.hpp"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class View;

// Raw values are the platform's.
enum class LayoutAttribute {
    notAnAttribute = 0,
    left = 1, right = 2, top = 3, bottom = 4, leading = 5, trailing = 6, width = 7, height = 8,
    centerX = 9, centerY = 10, lastBaseline = 11, firstBaseline = 12,
    leftMargin = 13, rightMargin = 14, topMargin = 15, bottomMargin = 16, leadingMargin = 17,
    trailingMargin = 18, centerXWithinMargins = 19, centerYWithinMargins = 20,
};

enum class LayoutRelation { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

namespace LayoutPriority {
inline constexpr float required = 1000;
inline constexpr float defaultHigh = 750;
inline constexpr float defaultLow = 250;
}  // namespace LayoutPriority

class LayoutConstraint : public Responder, public std::enable_shared_from_this<LayoutConstraint> {
public:
    // An unconfigured, inactive constraint (no items): what a nib makes before `configure`.
    LayoutConstraint() = default;

    static std::shared_ptr<LayoutConstraint> make(View* firstItem, LayoutAttribute firstAttribute,
                                                  LayoutRelation relation, View* secondItem,
                                                  LayoutAttribute secondAttribute, double multiplier = 1,
                                                  double constant = 0);
    // A constant size: `item.attribute (relation) constant`.
    static std::shared_ptr<LayoutConstraint> make(View* item, LayoutAttribute attribute, LayoutRelation relation,
                                                  double constant);

    // Activates each on the nearest common ancestor of its items. A constraint whose items share
    // no ancestor stays inactive and is reported as a fault.
    static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    // Sets the items, attributes, relation, multiplier and constant of an inactive constraint.
    void configure(View* firstItem, LayoutAttribute firstAttribute, LayoutRelation relation, View* secondItem,
                   LayoutAttribute secondAttribute, double multiplier, double constant);

    View* firstItem() const;
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutRelation relation() const { return relation_; }
    View* secondItem() const;
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    void setConstant(double constant);
    float priority() const { return priority_; }
    void setPriority(float priority);
    bool isActive() const { return active_; }
    void setActive(bool active);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // The view that holds it while active.
    View* installedOn() const;

private:
    friend class View;
    void changed();

    WeakResponder first_;
    WeakResponder second_;
    LayoutAttribute firstAttribute_ = LayoutAttribute::notAnAttribute;
    LayoutAttribute secondAttribute_ = LayoutAttribute::notAnAttribute;
    LayoutRelation relation_ = LayoutRelation::equal;
    double multiplier_ = 1;
    double constant_ = 0;
    float priority_ = LayoutPriority::required;
    bool active_ = false;
    std::string identifier_;
    WeakResponder installedOn_;
};

}  // namespace platform
