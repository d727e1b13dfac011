// Where a tab bar controller puts the selected tab's view and its bar, with the bar shown and
// hidden, on phone and pad screens with and without safe-area insets.
#include "GeometryMatchers.hpp"

#include "platform/foundation/Device.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;
using uitests::RectNear;

namespace {

struct ScreenCase {
    const char* name;
    Size size;
    EdgeInsets insets;
    DeviceIdiom idiom;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class TabBarLayout : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override {
        const ScreenCase& c = GetParam();
        setDeviceInfoForTesting(DeviceInfo{c.name, "16.0", c.idiom, false});
        Screen::main().setBounds(Rect{{0, 0}, c.size});
        Screen::main().setSafeAreaInsets(c.insets);
        ui.window().transitionToSize(c.size);

        first = std::make_shared<ViewController>();
        second = std::make_shared<ViewController>();
        // What the input screen keeps at its bottom edge: a keypad that follows that edge.
        keypad = std::make_shared<View>(Rect{0, 0, c.size.width, 216});
        keypad->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleTopMargin);
        first->view()->setFrame(Rect{{0, 0}, c.size});
        keypad->setFrame(Rect{0, c.size.height - 216, c.size.width, 216});
        first->view()->addSubview(keypad);
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({first, second});
        ui.show(tabs);
    }

    // What the input screen does around its keypad: the bar's visibility, then a layout at once.
    void setBarHidden(bool hidden) {
        tabs->tabBar().setHidden(hidden);
        tabs->view()->setNeedsLayout();
        tabs->view()->layoutIfNeeded();
    }

    double width() const { return GetParam().size.width; }
    double height() const { return GetParam().size.height; }
    EdgeInsets insets() const { return GetParam().insets; }
    double barTop() const { return height() - TabBarController::barHeight - insets().bottom; }

    // With the bar on show the tab ends at the bar, which takes the bottom inset.
    void expectBarShown(ViewController& tab) {
        EXPECT_THAT(tab.view()->frame(), RectNear(Rect{0, 0, width(), barTop()}));
        EXPECT_THAT(tabs->tabBar().frame(),
                    RectNear(Rect{0, barTop(), width(), TabBarController::barHeight + insets().bottom}));
        EXPECT_EQ(tab.view()->safeAreaInsets(), (EdgeInsets{insets().top, insets().left, 0, insets().right}));
    }
    // With the bar hidden the tab has the whole height and meets the bottom inset itself.
    void expectBarHidden(ViewController& tab) {
        EXPECT_THAT(tab.view()->frame(), RectNear(Rect{0, 0, width(), height()}));
        EXPECT_EQ(tab.view()->safeAreaInsets(), insets());
    }

    uitest::UITestEnvironment ui;
    std::shared_ptr<ViewController> first;
    std::shared_ptr<ViewController> second;
    std::shared_ptr<View> keypad;
    std::shared_ptr<TabBarController> tabs;
};

TEST_P(TabBarLayout, TheSelectedTabTakesTheBarsHeightWhileTheBarIsHiddenAndGivesItBack) {
    expectBarShown(*first);
    EXPECT_DOUBLE_EQ(keypad->frame().maxY(), barTop());

    setBarHidden(true);
    expectBarHidden(*first);
    EXPECT_DOUBLE_EQ(keypad->frame().maxY(), height()) << "no band under the keypad";

    setBarHidden(false);
    expectBarShown(*first);
    EXPECT_DOUBLE_EQ(keypad->frame().maxY(), barTop());
}

TEST_P(TabBarLayout, HidingOrShowingTheBarAloneLaysTheTabOutOnTheNextTurn) {
    tabs->tabBar().setHidden(true);
    ui.pump();
    expectBarHidden(*first);
    tabs->tabBar().setHidden(false);
    ui.pump();
    expectBarShown(*first);
}

TEST_P(TabBarLayout, ATabSelectedWhileTheBarIsHiddenGetsTheWholeHeight) {
    setBarHidden(true);
    tabs->setSelectedIndex(1);
    expectBarHidden(*second);
    setBarHidden(false);
    expectBarShown(*second);
    EXPECT_FALSE(first->view()->superview()) << "only the selected tab is laid out in the container";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TabBarLayout,
    ::testing::Values(ScreenCase{"phone", {375, 667}, {20, 0, 0, 0}, DeviceIdiom::phone},
                      ScreenCase{"phoneWithHomeIndicator", {390, 844}, {47, 0, 34, 0}, DeviceIdiom::phone},
                      ScreenCase{"phoneTurned", {844, 390}, {0, 47, 21, 47}, DeviceIdiom::phone},
                      ScreenCase{"pad", {1024, 1366}, {24, 0, 20, 0}, DeviceIdiom::pad}),
    [](const ::testing::TestParamInfo<ScreenCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
