/*
 * Holds one relation between two views, or between a view and a constant, and puts it on the view
 * that has to carry it. Both make functions end in configure, which fills in the values while the
 * constraint is inactive; setActive then picks the host view and hands the constraint over. Later
 * edits to the constant or priority go through changed(), which asks the affected views for
 * layout.
 */
#include "platform/ui/LayoutConstraint.hpp"

#include "platform/ui/UIFault.hpp"
#include "platform/ui/View.hpp"

namespace platform {

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(View* firstItem, LayoutAttribute firstAttribute,
                                                         LayoutRelation relation, View* secondItem,
                                                         LayoutAttribute secondAttribute, double multiplier,
                                                         double constant) {
    auto c = std::make_shared<LayoutConstraint>();
    c->configure(firstItem, firstAttribute, relation, secondItem, secondAttribute, multiplier, constant);
    return c;
}

void LayoutConstraint::configure(View* firstItem, LayoutAttribute firstAttribute, LayoutRelation relation,
                                 View* secondItem, LayoutAttribute secondAttribute, double multiplier,
                                 double constant) {
    // The host was picked from the current items, so new ones are refused until the constraint is
    // inactive again.
    if (active_) {
        reportUIFault("an active constraint cannot be given other items");
        return;
    }
    first_ = firstItem ? firstItem->weak() : WeakResponder();
    second_ = secondItem ? secondItem->weak() : WeakResponder();
    firstAttribute_ = firstAttribute;
    // Without a second item the attribute passed in is dropped, so a constant constraint reads as
    // notAnAttribute.
    secondAttribute_ = secondItem ? secondAttribute : LayoutAttribute::notAnAttribute;
    relation_ = relation;
    multiplier_ = multiplier;
    constant_ = constant;
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(View* item, LayoutAttribute attribute,
                                                         LayoutRelation relation, double constant) {
    return make(item, attribute, relation, nullptr, LayoutAttribute::notAnAttribute, 1, constant);
}

View* LayoutConstraint::firstItem() const { return static_cast<View*>(first_.get()); }
View* LayoutConstraint::secondItem() const { return static_cast<View*>(second_.get()); }
View* LayoutConstraint::installedOn() const { return static_cast<View*>(installedOn_.get()); }

void LayoutConstraint::changed() {
    if (View* v = installedOn()) v->setNeedsLayout();
    // The resolver that places the first item runs in its superview's layout.
    if (View* a = firstItem(); a && a->superview()) a->superview()->setNeedsLayout();
}

void LayoutConstraint::setConstant(double constant) {
    constant_ = constant;
    changed();
}

void LayoutConstraint::setPriority(float priority) {
    priority_ = priority;
    changed();
}

void LayoutConstraint::setActive(bool active) {
    if (active == active_) return;
    // Removing the constraint can drop the view's shared hold on it; self keeps the object alive
    // until active_ has been written.
    auto self = weak_from_this().lock();
    if (!active) {
        if (View* v = installedOn()) v->removeConstraint(this);
        active_ = false;
        return;
    }
    View* a = firstItem();
    View* b = secondItem();
    View* host = nullptr;
    if (a && !b) {
        host = a;
    } else if (a && b) {
        // Climbs from the first item and stops at the first view that is the second item or
        // contains it. Siblings in one superview give that superview; when the second item is the
        // first one's superview, the second step gives the second item itself.
        for (View* x = a; x && !host; x = x->superview()) {
            if (x == b || b->isDescendantOf(x)) host = x;
        }
    }
    // A missing first item ends here too, and the constraint stays inactive.
    if (!host) {
        reportUIFault("a constraint" + (identifier_.empty() ? std::string() : " \"" + identifier_ + "\"") +
                      " was activated between views without a common ancestor");
        return;
    }
    host->addConstraint(self);
}

void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (auto& c : constraints) c->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (auto& c : constraints) c->setActive(false);
}

}  // namespace platform
