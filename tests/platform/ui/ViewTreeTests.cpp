/*
 * Checks the view hierarchy: the order of subviews, lookup by tag, the hooks called as views move,
 * and the tint, safe area and size a view reports. Plain integer tags stand for the views, so an
 * order can be compared as a list of numbers. MovingView writes its hooks to a log that several
 * views share, which shows the order between views and not just within one. The tests that need a
 * window, the screen or recorded faults create a UITestEnvironment first.
 */
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;
using ::testing::ElementsAre;

namespace {

// Records its moves between superviews and windows.
class MovingView : public View {
public:
    MovingView(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    // A null argument means the view is leaving, and the log names that case apart.
    void willMoveToSuperview(View* s) override { log_.push_back(name_ + (s ? ".willMoveToSuperview" : ".willLeaveSuperview")); }
    // The did hooks get no argument and ask the view itself, so a log entry also proves that the
    // new state was in place by then.
    void didMoveToSuperview() override { log_.push_back(name_ + (superview() ? ".didMoveToSuperview" : ".didLeaveSuperview")); }
    void willMoveToWindow(Window* w) override { log_.push_back(name_ + (w ? ".willMoveToWindow" : ".willLeaveWindow")); }
    void didMoveToWindow() override { log_.push_back(name_ + (window() ? ".didMoveToWindow" : ".didLeaveWindow")); }

private:
    std::string name_;
    // A reference to the test's own log, which must outlive the view.
    std::vector<std::string>& log_;
};

std::vector<int> tags(const View& v) {
    std::vector<int> result;
    for (auto& s : v.subviews()) result.push_back(s->tag());
    return result;
}

std::shared_ptr<View> tagged(int tag) {
    auto v = std::make_shared<View>();
    v->setTag(tag);
    return v;
}

TEST(ViewTree, SubviewsKeepTheOrderTheyAreGiven) {
    View parent;
    auto one = tagged(1), two = tagged(2), three = tagged(3), four = tagged(4);
    parent.addSubview(one);
    parent.addSubview(two);
    // Index 0 is the back, and the end of the list is the front.
    parent.insertSubview(three, 0);
    EXPECT_THAT(tags(parent), ElementsAre(3, 1, 2));
    parent.insertSubviewAbove(four, three.get());
    EXPECT_THAT(tags(parent), ElementsAre(3, 4, 1, 2));
    parent.bringSubviewToFront(three.get());
    EXPECT_THAT(tags(parent), ElementsAre(4, 1, 2, 3));
    parent.sendSubviewToBack(two.get());
    EXPECT_THAT(tags(parent), ElementsAre(2, 4, 1, 3));
    // The view is already a subview, so it is moved and not listed twice: 3 is taken out of 2, 4,
    // 1, 3 and put in before 2.
    parent.insertSubviewBelow(three, two.get());
    EXPECT_THAT(tags(parent), ElementsAre(3, 2, 4, 1));
    parent.addSubview(two);
    EXPECT_THAT(tags(parent), ElementsAre(3, 4, 1, 2)) << "adding a subview again moves it to the front";
    one->removeFromSuperview();
    EXPECT_THAT(tags(parent), ElementsAre(3, 4, 2));
    EXPECT_EQ(one->superview(), nullptr);
}

TEST(ViewTree, ViewWithTagSearchesDepthFirstFromItself) {
    View root;
    root.setTag(9);
    auto a = tagged(1);
    auto deep = tagged(5);
    a->addSubview(deep);
    root.addSubview(a);
    root.addSubview(tagged(5));
    EXPECT_EQ(root.viewWithTag(9), &root);
    // Two views carry tag 5. The first subtree is searched to its end before the next sibling, so
    // the nested one wins over the direct subview; a search level by level would find the other.
    EXPECT_EQ(root.viewWithTag(5), deep.get());
    EXPECT_EQ(root.viewWithTag(7), nullptr);
}

TEST(ViewTree, AViewCannotBeAddedIntoItselfOrItsOwnSubtree) {
    uitest::UITestEnvironment ui;
    auto parent = std::make_shared<View>();
    auto child = std::make_shared<View>();
    parent->addSubview(child);
    // This would make a loop of parents. It is refused: the parent keeps no superview, and one
    // fault is recorded by the environment.
    child->addSubview(parent);
    EXPECT_EQ(parent->superview(), nullptr);
    EXPECT_EQ(ui.faults().size(), 1u);
}

TEST(ViewTree, MovesIntoAndOutOfAWindowAreTold) {
    uitest::UITestEnvironment ui;
    std::vector<std::string> log;
    auto outer = std::make_shared<MovingView>("outer", log);
    auto inner = std::make_shared<MovingView>("inner", log);
    outer->addSubview(inner);
    // There is no window yet, so just the superview hooks run, and just for the view that was
    // added.
    EXPECT_THAT(log, ElementsAre("inner.willMoveToSuperview", "inner.didMoveToSuperview"));
    log.clear();
    ui.window().addSubview(outer);
    // The superview hooks go to the moved view alone, the window hooks to its whole subtree,
    // parent before child. All the will calls come before the first did call.
    EXPECT_THAT(log, ElementsAre("outer.willMoveToSuperview", "outer.willMoveToWindow", "inner.willMoveToWindow",
                                 "outer.didMoveToSuperview", "outer.didMoveToWindow", "inner.didMoveToWindow"));
    EXPECT_EQ(inner->window(), &ui.window());
    log.clear();
    outer->removeFromSuperview();
    EXPECT_THAT(log, ElementsAre("outer.willLeaveSuperview", "outer.willLeaveWindow", "inner.willLeaveWindow",
                                 "outer.didLeaveSuperview", "outer.didLeaveWindow", "inner.didLeaveWindow"));
}

TEST(ViewTree, TheTintIsInheritedUntilAViewSetsItsOwn) {
    View parent;
    auto child = std::make_shared<View>();
    parent.addSubview(child);
    // With no tint set on the view or its parent, the system tint is the last resort.
    EXPECT_EQ(child->tintColor(), systemTintColor());
    parent.setTintColor(Color::white(1));
    // The child looks the tint up through its parent, so a colour set after it was added still
    // reaches it.
    EXPECT_EQ(child->tintColor(), Color::white(1));
    child->setTintColor(Color::black());
    EXPECT_EQ(child->tintColor(), Color::black());
}

TEST(ViewTree, SafeAreaInsetsAreTheScreensWhereAViewMeetsThem) {
    uitest::UITestEnvironment ui;
    Screen::main().setSafeAreaInsets(EdgeInsets{44, 0, 34, 0});
    auto full = std::make_shared<View>(ui.window().bounds());
    auto middle = std::make_shared<View>(Rect{0, 100, 375, 100});
    // Ends at 667, the lower edge of the window, and is just 17 high. It overlaps the bottom strip
    // by 17 but reports the full 34, so the inset is the screen's whole amount and not the
    // overlap.
    auto lower = std::make_shared<View>(Rect{0, 650, 375, 17});
    ui.window().addSubview(full);
    ui.window().addSubview(middle);
    ui.window().addSubview(lower);
    EXPECT_EQ(full->safeAreaInsets(), (EdgeInsets{44, 0, 34, 0}));
    // This view covers y 100 to 200 and touches neither the top 44 nor the strip that starts at
    // 667 - 34 = 633.
    EXPECT_EQ(middle->safeAreaInsets(), (EdgeInsets{}));
    EXPECT_EQ(lower->safeAreaInsets(), (EdgeInsets{0, 0, 34, 0}));
}

TEST(ViewTree, SizeToFitUsesTheViewsFittingSize) {
    class Fixed : public View {
    public:
        Size sizeThatFits(Size) const override { return {12, 34}; }
    };
    Fixed v;
    v.setFrame(Rect{5, 6, 100, 100});
    v.sizeToFit();
    // The size changes to the fitting one and the origin stays at 5, 6.
    EXPECT_EQ(v.frame(), (Rect{5, 6, 12, 34}));
}

}  // namespace
