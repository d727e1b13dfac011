#include "platform/ui/LayoutConstraint.hpp"

#include "platform/ui/UIFault.hpp"
#include "platform/ui/View.hpp"

namespace platform {

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(View* firstItem, LayoutAttribute firstAttribute,
                                                         LayoutRelation relation, View* secondItem,
                                                         LayoutAttribute secondAttribute, double multiplier,
                                                         double constant) {
    std::shared_ptr<LayoutConstraint> c(new LayoutConstraint());
    if (firstItem) c->first_ = firstItem->weak();
    if (secondItem) c->second_ = secondItem->weak();
    c->firstAttribute_ = firstAttribute;
    c->secondAttribute_ = secondItem ? secondAttribute : LayoutAttribute::notAnAttribute;
    c->relation_ = relation;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    c->self_ = c;
    return c;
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
    auto self = self_.lock();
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
        for (View* x = a; x && !host; x = x->superview()) {
            if (x == b || b->isDescendantOf(x)) host = x;
        }
    }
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
