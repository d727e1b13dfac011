/*
 * Checks two ways of placing views, plus a stack view's own arrangement. In the mask tests a
 * parent's `setFrame` is enough to move its children, and the expected rectangles are read
 * straight afterwards. The constraint tests first activate pins between a parent and a child, then
 * call `layoutIfNeeded`, because pins take effect in a layout pass. They share the `EdgePins`
 * fixture, whose odd starting frame shows which values no pin has touched. Positions count from
 * the top left, with y growing downwards.
 */
#include "GeometryMatchers.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace platform;
using M = AutoresizingMask;
using uitests::RectNear;

namespace {

// One row of the mask table. The parent grows by 100 across and 60 down, so an expected value that
// differs from 20, 30, 100, 40 shows where that growth went.
struct ResizeCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores.
    const char* name;
    AutoresizingMask mask;
    Rect expected;  // of a 20,30,100,40 child when its 200 x 100 parent becomes 300 x 160
};

class Autoresizing : public ::testing::TestWithParam<ResizeCase> {};

// The mask has to be set before the parent's frame changes, since the resize is what reads it. No
// layout pass is asked for here.
TEST_P(Autoresizing, TheChildFollowsItsMaskWhenTheParentGrows) {
    auto parent = std::make_shared<View>(Rect{0, 0, 200, 100});
    auto child = std::make_shared<View>(Rect{20, 30, 100, 40});
    child->setAutoresizingMask(GetParam().mask);
    parent->addSubview(child);
    parent->setFrame(Rect{0, 0, 300, 160});
    // Compared with a tolerance because the proportional case gives thirds that a double cannot
    // hold exactly.
    EXPECT_THAT(child->frame(), RectNear(GetParam().expected));
}

// With one flexible part on an axis, that part takes the whole growth: a flexible left margin goes
// from 20 to 120, a flexible top margin from 30 to 90. Without one, or with just the bottom margin
// flexible, the child keeps its place at the top left. In the last case 100 splits into 16.67 for
// the margin and 83.33 for the width, which with the fixed right margin of 80 adds up to 300.
INSTANTIATE_TEST_SUITE_P(
    Masks, Autoresizing,
    ::testing::Values(
        ResizeCase{"none", M::none, {20, 30, 100, 40}},
        ResizeCase{"width", M::flexibleWidth, {20, 30, 200, 40}},
        ResizeCase{"widthAndHeight", M::flexibleWidth | M::flexibleHeight, {20, 30, 200, 100}},
        ResizeCase{"leftMargin", M::flexibleLeftMargin, {120, 30, 100, 40}},
        ResizeCase{"bottomMargin", M::flexibleBottomMargin, {20, 30, 100, 40}},
        ResizeCase{"topMargin", M::flexibleTopMargin, {20, 90, 100, 40}},
        // Both margins share the growth in proportion to their sizes: 20 and 80 of 100.
        ResizeCase{"bothMargins", M::flexibleLeftMargin | M::flexibleRightMargin, {40, 30, 100, 40}},
        // Margin and width in proportion: 20 and 100 of 120 share 100.
        ResizeCase{"leftAndWidth", M::flexibleLeftMargin | M::flexibleWidth, {20 + 100.0 * 20 / 120, 30, 100 + 100.0 * 100 / 120, 40}}),
    [](const auto& c) { return std::string(c.param.name); });

// The root resizes the middle view, whose own change of size then resizes the leaf: 100 to 200
// across takes the leaf from 80 to 180. The switch on the middle view stops what it does to its
// children, not what its parent does to it, so it still reaches 300 while the leaf stays at 180.
TEST(AutoresizingRules, ANestedTreeResizesLevelByLevelAndCanBeTurnedOff) {
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto middle = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto leaf = std::make_shared<View>(Rect{10, 10, 80, 80});
    middle->setAutoresizingMask(M::flexibleWidth | M::flexibleHeight);
    leaf->setAutoresizingMask(M::flexibleWidth);
    root->addSubview(middle);
    middle->addSubview(leaf);
    root->setFrame(Rect{0, 0, 200, 100});
    EXPECT_EQ(leaf->frame(), (Rect{10, 10, 180, 80}));
    middle->setAutoresizesSubviews(false);
    root->setFrame(Rect{0, 0, 300, 100});
    EXPECT_EQ(middle->frame().size.width, 300);
    EXPECT_EQ(leaf->frame().size.width, 180);
}

// A 320 x 480 parent with one child, and no constraints until a test adds them.
class EdgePins : public ::testing::Test {
protected:
    void SetUp() override {
        parent = std::make_shared<View>(Rect{0, 0, 320, 480});
        // The insets run top, left, bottom, right. The bottom margin therefore lies at 480 - 20 =
        // 460, and the side margins at 16 and 304.
        parent->setLayoutMargins(EdgeInsets{8, 16, 20, 16});
        // Four different values, none of them a likely result of a pin, so an axis left without
        // constraints is recognised by its old numbers.
        child = std::make_shared<View>(Rect{1, 2, 30, 40});
        parent->addSubview(child);
    }
    // Ties the child's attribute to the parent's with a multiplier of 1, so the child's edge
    // equals the parent's edge plus `constant`. The child is the first item, which decides the
    // sign: a positive constant on `left` or `top` moves the child inwards, on `right` or `bottom`
    // outwards.
    void pin(LayoutAttribute childAttribute, LayoutAttribute parentAttribute, double constant = 0) {
        LayoutConstraint::activate({LayoutConstraint::make(child.get(), childAttribute, LayoutRelation::equal, parent.get(),
                                                           parentAttribute, 1, constant)});
    }

    std::shared_ptr<View> parent;
    std::shared_ptr<View> child;
};

// Opposite pins on an axis set the size as well as the position: top 0 and bottom 460 give a
// height of 460. When the parent shrinks to 300 high, the margin is worked out anew as 300 - 20 =
// 280.
TEST_F(EdgePins, EdgesAndTheBottomMarginPlaceTheChild) {
    pin(LayoutAttribute::top, LayoutAttribute::top);
    pin(LayoutAttribute::left, LayoutAttribute::left);
    pin(LayoutAttribute::right, LayoutAttribute::right);
    pin(LayoutAttribute::bottom, LayoutAttribute::bottomMargin);
    ASSERT_EQ(parent->constraints().size(), 4u) << "pins to the superview live on the superview";
    parent->layoutIfNeeded();
    EXPECT_EQ(child->frame(), (Rect{0, 0, 320, 460}));
    // A later size change is followed on the next layout.
    parent->setFrame(Rect{0, 0, 400, 300});
    parent->layoutIfNeeded();
    EXPECT_EQ(child->frame(), (Rect{0, 0, 400, 280}));
}

TEST_F(EdgePins, ConstantsInsetAndTheParentFirstOrderIsUnderstood) {
    pin(LayoutAttribute::leading, LayoutAttribute::leading, 10);
    // With the parent first, the equation reads parent trailing = child trailing + 10, so the
    // child ends at 320 - 10 = 310. From a leading edge of 10 that leaves a width of 300.
    LayoutConstraint::activate({LayoutConstraint::make(parent.get(), LayoutAttribute::trailing, LayoutRelation::equal,
                                                       child.get(), LayoutAttribute::trailing, 1, 10)});
    pin(LayoutAttribute::centerY, LayoutAttribute::centerY);
    // A fixed height has no second item. Together with the centre at 480 / 2 = 240 it gives y =
    // 240 - 25 = 215.
    LayoutConstraint::activate({LayoutConstraint::make(child.get(), LayoutAttribute::height, LayoutRelation::equal, 50)});
    parent->layoutIfNeeded();
    EXPECT_EQ(child->frame(), (Rect{10, 215, 300, 50}));
}

// A single horizontal pin moves the child without stretching it, so the width stays 30 and x
// becomes 274.
TEST_F(EdgePins, LeadingFollowsTheLayoutDirection) {
    parent->setSemanticContentAttribute(SemanticContentAttribute::forceRightToLeft);
    child->setSemanticContentAttribute(SemanticContentAttribute::forceRightToLeft);
    pin(LayoutAttribute::leading, LayoutAttribute::leadingMargin);
    parent->layoutIfNeeded();
    // Right to left, the leading edge is the right one: the child's right sits on the margin.
    EXPECT_EQ(child->frame(), (Rect{320 - 16 - 30, 2, 30, 40}));
}

// A constant on a leading or trailing pin counts towards the trailing side, which is leftwards in
// a right-to-left layout: an inset stays an inset in both directions.
TEST_F(EdgePins, LeadingAndTrailingConstantsInsetTheChildInBothDirections) {
    struct Case {
        SemanticContentAttribute direction;
        bool parentFirst;  // the parent is the constraint's first item
        Rect expected;
    };
    // Left to right, the child runs from 10 to 320 - 16 - 64 = 240. Right to left, it runs from 16
    // + 64 = 80 to 320 - 10 = 310. Both are 230 wide, which is the 320 - 10 - 80 in the table.
    const Case cases[] = {
        {SemanticContentAttribute::forceLeftToRight, false, {10, 2, 320 - 10 - 80, 40}},
        {SemanticContentAttribute::forceRightToLeft, false, {80, 2, 320 - 10 - 80, 40}},
        {SemanticContentAttribute::forceLeftToRight, true, {10, 2, 320 - 10 - 80, 40}},
        {SemanticContentAttribute::forceRightToLeft, true, {80, 2, 320 - 10 - 80, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.direction)) + (c.parentFirst ? " parent first" : " child first"));
        // Replaces both views, so that the pins and direction of the previous case do not carry
        // over into this one.
        SetUp();
        parent->setSemanticContentAttribute(c.direction);
        child->setSemanticContentAttribute(c.direction);
        if (c.parentFirst) {
            // The same two pins with the items swapped, which turns the signs round: parent
            // leading = child leading - 10 puts the child 10 inside, and parent margin = child
            // trailing + 64 puts it 64 inside.
            LayoutConstraint::activate(
                {LayoutConstraint::make(parent.get(), LayoutAttribute::leading, LayoutRelation::equal, child.get(),
                                        LayoutAttribute::leading, 1, -10),
                 LayoutConstraint::make(parent.get(), LayoutAttribute::trailingMargin, LayoutRelation::equal, child.get(),
                                        LayoutAttribute::trailing, 1, 64)});
        } else {
            pin(LayoutAttribute::leading, LayoutAttribute::leading, 10);
            pin(LayoutAttribute::trailing, LayoutAttribute::trailingMargin, -64);
        }
        parent->layoutIfNeeded();
        EXPECT_EQ(child->frame(), c.expected);
    }
}

// Four constraints compete and one decides. The inactive pin would give y = 100, the unequal one x
// = 100, the weak one y = 300; the result keeps x = 1 and takes y = 5 from the strong pin.
TEST_F(EdgePins, InactiveUnequalAndLowerPriorityPinsDoNotMoveTheChild) {
    auto inactive = LayoutConstraint::make(child.get(), LayoutAttribute::top, LayoutRelation::equal, parent.get(),
                                           LayoutAttribute::top, 1, 100);
    // Active, and not met by the child's x of 1, yet the child stays put: layout here moves views
    // for equalities.
    auto unequal = LayoutConstraint::make(child.get(), LayoutAttribute::left, LayoutRelation::greaterThanOrEqual,
                                          parent.get(), LayoutAttribute::left, 1, 100);
    LayoutConstraint::activate({unequal});
    auto weak = LayoutConstraint::make(child.get(), LayoutAttribute::top, LayoutRelation::equal, parent.get(),
                                       LayoutAttribute::top, 1, 300);
    weak->setPriority(LayoutPriority::defaultLow);
    auto strong = LayoutConstraint::make(child.get(), LayoutAttribute::top, LayoutRelation::equal, parent.get(),
                                         LayoutAttribute::top, 1, 5);
    LayoutConstraint::activate({strong, weak});
    parent->layoutIfNeeded();
    EXPECT_FALSE(inactive->isActive());
    EXPECT_EQ(child->frame(), (Rect{1, 5, 30, 40}));

    // Taking the strong pin away leaves the weak one installed, and it now decides although its
    // priority is low.
    strong->setActive(false);
    EXPECT_EQ(strong->installedOn(), nullptr);
    parent->layoutIfNeeded();
    EXPECT_EQ(child->frame().origin.y, 300);
    // A constant changed later is applied on the next layout.
    weak->setConstant(7);
    parent->layoutIfNeeded();
    EXPECT_EQ(child->frame().origin.y, 7);
}

// The two views have no common ancestor, so there is no view to install the constraint on.
// Activation leaves it inactive and reports one fault, which carries the identifier so that the
// constraint can be found.
TEST_F(EdgePins, AConstraintBetweenUnrelatedViewsIsAFaultNotACrash) {
    uitest::UITestEnvironment ui;
    auto stranger = std::make_shared<View>();
    auto c = LayoutConstraint::make(child.get(), LayoutAttribute::top, LayoutRelation::equal, stranger.get(),
                                    LayoutAttribute::top);
    c->setIdentifier("orphan");
    c->setActive(true);
    EXPECT_FALSE(c->isActive());
    ASSERT_EQ(ui.faults().size(), 1u);
    EXPECT_NE(ui.faults()[0].find("orphan"), std::string::npos);
}

TEST_F(EdgePins, RemovingTheChildTakesItsConstraintsAlong) {
    pin(LayoutAttribute::top, LayoutAttribute::top);
    // Taken before the removal, because afterwards the list is empty and `front()` would have no
    // element to return.
    auto c = parent->constraints().front();
    child->removeFromSuperview();
    EXPECT_TRUE(parent->constraints().empty());
    EXPECT_FALSE(c->isActive());
}

// Three items share 300 less two gaps of 10, so they are 280 / 3 wide and the second starts one
// width and one gap in. With one hidden, a single gap remains: (300 - 10) / 2 = 145, and the last
// item starts at 155. The items' own 10 x 10 size plays no part.
TEST(StackViewLayout, ArrangedViewsShareTheAxisAndHiddenOnesLeaveNoGap) {
    auto stack = std::make_shared<StackView>();
    stack->setFrame(Rect{0, 0, 300, 50});
    stack->setDistribution(StackViewDistribution::fillEqually);
    stack->setSpacing(10);
    std::vector<std::shared_ptr<View>> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(std::make_shared<View>(Rect{0, 0, 10, 10}));
        stack->addArrangedSubview(items.back());
    }
    stack->layoutIfNeeded();
    EXPECT_THAT(items[1]->frame(), RectNear(Rect{(280.0 / 3) + 10, 0, 280.0 / 3, 50}));
    items[1]->setHidden(true);
    stack->layoutIfNeeded();
    EXPECT_EQ(items[2]->frame(), (Rect{155, 0, 145, 50}));
}

}  // namespace
