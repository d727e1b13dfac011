/*
 * Checks which view a point in the window reaches, and that taps at that point end up at the right
 * control, recogniser or bar item. The first fixture stacks a plain view over a button; its tests
 * change, remove or transform views, then ask the window for the hit view or tap it and read a
 * counter. Coordinate conversion is tested here too, since hit testing depends on the same frames,
 * bounds and transforms. The last fixture taps navigation and tab bars in both layout directions.
 */
#include "GeometryMatchers.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/InnerShadowView.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace platform;

namespace {

// One way to make a view let touches through, with the name used for the test.
struct Blocker {
    const char* name;
    std::function<void(View&)> apply;
};

// Serves both plain and parameterised tests. The plain ones must not call GetParam, as they have
// no parameter.
class HitTesting : public ::testing::TestWithParam<Blocker> {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        ui.show(screen);
        below = std::make_shared<Button>(Rect{20, 20, 100, 100});
        below->addHandler(ControlEvents::touchUpInside, [this](Control&) { ++taps; });
        over = std::make_shared<View>(Rect{0, 0, 200, 200});
        screen->view()->addSubview(below);
        // Added after the button and so in front of it. The point (50, 50) used below lies inside
        // both.
        screen->view()->addSubview(over);
    }

    uitest::UITestEnvironment ui;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<Button> below;
    std::shared_ptr<View> over;
    int taps = 0;
};

TEST_F(HitTesting, AnOpaqueViewOnTopTakesTheTap) {
    EXPECT_EQ(ui.window().hitTest({50, 50}), over.get());
    // The plain view is hit but does nothing with the tap, and the button beneath it does not get
    // it instead.
    EXPECT_FALSE(uitest::tapAt(ui.window(), {50, 50}));
    EXPECT_EQ(taps, 0);
}

TEST_P(HitTesting, TheTapPassesThroughAViewThatTakesNoTouches) {
    GetParam().apply(*over);
    EXPECT_EQ(ui.window().hitTest({50, 50}), below.get());
    EXPECT_TRUE(uitest::tapAt(ui.window(), {50, 50}));
    EXPECT_EQ(taps, 1);
}

// An alpha of 0.009 is just under the limit: a test further down shows that 0.01 still takes
// touches.
INSTANTIATE_TEST_SUITE_P(Blockers, HitTesting,
                         ::testing::Values(Blocker{"hidden", [](View& v) { v.setHidden(true); }},
                                           Blocker{"transparent", [](View& v) { v.setAlpha(0.009); }},
                                           Blocker{"noInteraction", [](View& v) { v.setUserInteractionEnabled(false); }}),
                         [](const auto& blocker) { return std::string(blocker.param.name); });

TEST_F(HitTesting, AnInnerShadowOverTheScreenLetsTheTapReachTheButton) {
    over->removeFromSuperview();
    auto shadow = std::make_shared<InnerShadowView>(screen->view()->bounds());
    shadow->setShadowEdges(ShadowEdges::bottom);
    screen->view()->addSubview(shadow);
    // Even when something makes it take touches again.
    shadow->setUserInteractionEnabled(true);
    // The shadow covers the whole screen and has interaction enabled, so the tap gets through
    // because of the view's own hit testing and not because of that flag.
    EXPECT_TRUE(uitest::tapAt(ui.window(), {50, 50}));
    EXPECT_EQ(taps, 1);
}

TEST_F(HitTesting, AlmostTransparentViewsStillTakeTouches) {
    over->setAlpha(0.01);
    EXPECT_EQ(ui.window().hitTest({50, 50}), over.get());
}

TEST_F(HitTesting, ADisabledOrHiddenAncestorHidesItsWholeSubtree) {
    over->removeFromSuperview();
    auto container = std::make_shared<View>(Rect{0, 0, 300, 300});
    auto inner = std::make_shared<View>(Rect{0, 0, 300, 300});
    container->addSubview(inner);
    screen->view()->addSubview(container);
    // Set on the container alone, yet the inner view is skipped as well and the button behind is
    // hit. Switching it back on shows that the inner view would otherwise be in front.
    container->setUserInteractionEnabled(false);
    EXPECT_EQ(ui.window().hitTest({50, 50}), below.get());
    container->setUserInteractionEnabled(true);
    EXPECT_EQ(ui.window().hitTest({50, 50}), inner.get());
}

TEST_F(HitTesting, SubviewsOutsideTheirSuperviewsBoundsAreNotHit) {
    over->removeFromSuperview();
    auto small = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto sticking = std::make_shared<View>(Rect{0, 0, 200, 200});
    small->addSubview(sticking);
    screen->view()->addSubview(small);
    // (5, 5) is inside both views. (50, 50) is inside the larger child but outside its 10 x 10
    // parent, so the search never gets down to the child.
    EXPECT_EQ(ui.window().hitTest({5, 5}), sticking.get());
    EXPECT_EQ(ui.window().hitTest({50, 50}), below.get());
}

TEST_F(HitTesting, TransformsMoveWhatIsHitAndTheFrameFollows) {
    over->removeFromSuperview();
    // Scaled by 2 around its centre (70, 70): covers 20..120 becomes -30..170.
    below->setTransform(AffineTransform::scale(2, 2));
    EXPECT_EQ(below->frame(), (Rect{-30, -30, 200, 200}));
    EXPECT_EQ(below->bounds(), (Rect{0, 0, 100, 100}));
    EXPECT_EQ(ui.window().hitTest({160, 160}), below.get());
    // Undoes the transform: 160 is 190 points from the left edge at -30, and 190 / 2 = 95 in the
    // button's own unscaled coordinates.
    EXPECT_EQ(below->convertPointFrom({160, 160}, nullptr).x, 95);

    // Turned a quarter around its centre: a tall view becomes wide.
    auto bar = std::make_shared<Button>(Rect{200, 200, 20, 100});
    screen->view()->addSubview(bar);
    // The centre is (210, 250), so the 20 x 100 view now covers x 160 to 260 and y 240 to 260. The
    // comparisons need a tolerance because the cosine of a quarter turn is not exactly zero in
    // floating point.
    bar->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    Rect f = bar->frame();
    EXPECT_NEAR(f.origin.x, 160, 1e-9);
    EXPECT_NEAR(f.size.width, 100, 1e-9);
    EXPECT_NEAR(f.size.height, 20, 1e-9);
    EXPECT_EQ(ui.window().hitTest({170, 250}), bar.get());
    // This point was inside the view before the turn and is outside it now.
    EXPECT_NE(ui.window().hitTest({205, 205}), bar.get());
}

TEST_F(HitTesting, TheAnchorPointPlacesTheFrameAroundTheCenter) {
    // The centre stays at (70, 70) and the anchor decides which point of the view sits there, so
    // the frame moves. Setting the frame afterwards moves the centre to its top-left corner.
    below->layer().setAnchorPoint({0, 0});
    EXPECT_EQ(below->frame(), (Rect{70, 70, 100, 100})) << "the center now holds the top-left corner";
    below->setFrame(Rect{20, 20, 100, 100});
    EXPECT_EQ(below->center(), (Point{20, 20}));
}

TEST_F(HitTesting, ConvertingBetweenViewsFollowsOffsetsAndScrolling) {
    auto outer = std::make_shared<View>(Rect{10, 20, 300, 300});
    auto inner = std::make_shared<View>(Rect{5, 5, 50, 50});
    outer->addSubview(inner);
    screen->view()->addSubview(outer);
    // (1, 1) plus the offsets (5, 5) and (10, 20) is (16, 26); a null view stands for the window.
    // Relative to the button at (20, 20), that is (-4, 6).
    EXPECT_EQ(inner->convertPointTo({1, 1}, nullptr), (Point{16, 26}));
    EXPECT_EQ(inner->convertPointTo({1, 1}, below.get()), (Point{-4, 6}));
    EXPECT_EQ(inner->convertRectTo(Rect{0, 0, 10, 10}, outer.get()), (Rect{5, 5, 10, 10}));
    // The bounds origin is the scroll offset.
    outer->setBounds(Rect{0, 100, 300, 300});
    // (5, 5) less the scroll of (0, 100) plus (10, 20) is (15, -75). The next line takes the same
    // way back, as far as the outer view.
    EXPECT_EQ(inner->convertPointTo({0, 0}, nullptr), (Point{15, -75}));
    EXPECT_EQ(outer->convertPointFrom({15, -75}, nullptr), (Point{5, 5}));
}

TEST_F(HitTesting, ATapRecogniserTakesTheTapUnlessAControlIsUnderTheFinger) {
    int recognised = 0;
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addHandler([&](GestureRecognizer&) { ++recognised; });
    over->removeFromSuperview();
    screen->view()->addGestureRecognizer(tap);
    // Well away from the button, so the recogniser on the screen's view takes the tap.
    EXPECT_TRUE(uitest::tapAt(ui.window(), {300, 300}));
    EXPECT_EQ(recognised, 1);
    // On the button, the control wins: its counter rises and the recogniser's does not.
    EXPECT_TRUE(uitest::tapAt(ui.window(), {50, 50}));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(recognised, 1);
    tap->setEnabled(false);
    EXPECT_FALSE(uitest::tapAt(ui.window(), {300, 300}));
}


// The bars draw their items themselves; a finger in the window on one of them acts as on the
// device, in both layout directions.
class DoneScreen : public ViewController {
public:
    // Registers the method under the name that the bar item uses to find it.
    DoneScreen() { defineAction("done", &DoneScreen::done); }
    void done() { ++taps; }
    int taps = 0;
};

// The parameter is true for right to left.
class BarTaps : public ::testing::TestWithParam<bool> {
protected:
    // The layout direction is kept in the shared application object and would otherwise carry over
    // into later tests.
    void TearDown() override { Application::shared().setLayoutDirectionForLanguage("en"); }
};

TEST_P(BarTaps, TheWindowsTapsReachTheNavigationBarsItemsTheBackButtonAndTheTabs) {
    const bool rtl = GetParam();
    uitest::UITestEnvironment ui;
    // Set before the controllers and their bars are created, so that they are laid out in this
    // direction from the start.
    Application::shared().setLayoutDirectionForLanguage(rtl ? "he" : "en");
    auto first = std::make_shared<ViewController>();
    first->setTitle("First");
    auto second = std::make_shared<DoneScreen>();
    second->setTitle("Second");
    second->navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>("Done", BarButtonItemStyle::plain, second.get(), "done"));
    auto navigation = std::make_shared<NavigationController>(first);
    auto other = std::make_shared<ViewController>();
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({navigation, other});
    ui.show(tabs);
    navigation->pushViewController(second, false);
    // Lets pending work run before the positions of the bars are read and tapped.
    ui.pump();

    const double width = ui.window().bounds().width();
    // Converted to window coordinates, because the taps below are given in those.
    const Rect bar = navigation->navigationBar().convertRectTo(navigation->navigationBar().bounds(), nullptr);
    // The trailing item (at the right, or at the left when mirrored), then the back button at the
    // leading edge.
    const double trailing = rtl ? 30 : width - 30;
    // Both points are measured inwards from the edges of the window, and mirroring swaps the
    // sides.
    const double leading = rtl ? width - 20 : 20;
    EXPECT_TRUE(uitest::tapAt(ui.window(), {trailing, bar.midY()}));
    EXPECT_EQ(second->taps, 1);
    EXPECT_FALSE(uitest::tapAt(ui.window(), {width / 2, bar.midY()})) << "the title takes no tap";
    EXPECT_TRUE(uitest::tapAt(ui.window(), {leading, bar.midY()}));
    // Lets the pop settle before the top controller is checked.
    ui.pump();
    EXPECT_EQ(navigation->topViewController(), first.get());

    // The second tab: the right half, or the left one when mirrored.
    const Rect tabBar = tabs->tabBar().convertRectTo(tabs->tabBar().bounds(), nullptr);
    // Two tabs share the width, so their middles are at one quarter and three quarters of it.
    EXPECT_TRUE(uitest::tapAt(ui.window(), {rtl ? width / 4 : width * 3 / 4, tabBar.midY()}));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

// Runs the test once per direction and names each run after it.
INSTANTIATE_TEST_SUITE_P(Directions, BarTaps, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "rightToLeft" : "leftToRight"; });

}  // namespace
