// Where the desktop window puts things: its size for the idiom, its fit on the monitor, and the
// frame, visible part and opacity of a view that it shows with a widget of its own.
#include "platform/desktop/WindowGeometry.hpp"

#include "platform/ui/ScrollView.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

namespace platform::desktop {
namespace {

// Checks the arithmetic that places content in the desktop window, without opening one. The first
// tests cover plain functions for the window's size and its scale on a monitor. The others put a
// page view in a scroll view inside a container and ask for its placement: its frame in the
// window, the part left visible, its combined opacity and whether it is shown. A placement
// describes the moment it was asked for, so the tests ask again after each change to the views.
TEST(DesktopWindowGeometry, TheWindowHasTheScreenOfItsIdiom) {
    EXPECT_EQ(windowSizeForIdiom(UserInterfaceIdiom::phone), (Size{390, 844}));
    EXPECT_EQ(windowSizeForIdiom(UserInterfaceIdiom::unspecified), (Size{390, 844}));
    EXPECT_EQ(windowSizeForIdiom(UserInterfaceIdiom::pad), (Size{1024, 1366}));
}

// `scale` is the factor expected for showing `content` within `available`. It is at most 1, and
// exactly 1 when the available size is not usable.
struct FitCase {
    Size content;
    Size available;
    double scale;
};

class FitOnMonitor : public ::testing::TestWithParam<FitCase> {};

// The smaller of the width and height ratios wins, capped at 1. For 1024 x 1366 in 1904 x 1344 the
// ratios are about 1.86 and 0.98, so the height decides.
TEST_P(FitOnMonitor, TheWholeWindowFitsWithItsAspectKeptAndIsNeverEnlarged) {
    const FitCase& c = GetParam();
    EXPECT_DOUBLE_EQ(scaleToFit(c.content, c.available), c.scale);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitOnMonitor,
                         ::testing::Values(FitCase{{390, 844}, {1904, 1344}, 1.0},          // a phone on a large monitor
                                           FitCase{{1024, 1366}, {1904, 1344}, 1344.0 / 1366},  // a pad: its height decides
                                           FitCase{{1024, 1366}, {800, 2000}, 800.0 / 1024},    // a narrow monitor: the width
                                           FitCase{{390, 844}, {624, 384}, 384.0 / 844},
                                           FitCase{{390, 844}, {0, 0}, 1.0},                  // nothing known of the monitor
                                           FitCase{{390, 844}, {-10, 300}, 1.0}));

class DesktopWindowPlacement : public ::testing::Test {
protected:
    // The offsets add up to a page at x 10 + 0 + 20 = 30 and y 100 + 50 + 100 = 250 in the window.
    // The scroll view covers y 150 to 350 there, and the expected rectangles below follow from
    // these numbers.
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        ui.show(screen);
        container = std::make_shared<View>(Rect{10, 100, 300, 400});
        scroll = std::make_shared<ScrollView>(Rect{0, 50, 300, 200});
        scroll->setContentSize({300, 1000});
        page = std::make_shared<View>(Rect{20, 100, 200, 150});
        screen->view()->addSubview(container);
        container->addSubview(scroll);
        scroll->addSubview(page);
    }

    // Being declared first, the environment is created before the views and destroyed after the
    // fixture has let go of them.
    uitest::UITestEnvironment ui;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<View> container;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<View> page;
};

TEST_F(DesktopWindowPlacement, TheFrameFollowsOffsetsAndScrollingAndIsCutByTheScrollView) {
    auto placed = placementInWindow(*page, ui.window());
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->frame, (Rect{30, 250, 200, 150}));
    EXPECT_EQ(placed->visible, (Rect{30, 250, 200, 100})) << "the scroll view ends at y 350";
    EXPECT_TRUE(placed->shown);

    // The frame moves up to 250 - 120 = 130. The scroll view starts at 150, so the top 20 points
    // are cut off and 130 of the 150 remain.
    scroll->setContentOffset({0, 120});
    placed = placementInWindow(*page, ui.window());
    EXPECT_EQ(placed->frame, (Rect{30, 130, 200, 150}));
    EXPECT_EQ(placed->visible, (Rect{30, 150, 200, 130})) << "scrolled up past the scroll view's top";

    // The frame now runs from y -150 to 0, entirely above the scroll view, so nothing of it is
    // left.
    scroll->setContentOffset({0, 400});
    placed = placementInWindow(*page, ui.window());
    EXPECT_TRUE(placed->visible.isEmpty());
    EXPECT_FALSE(placed->shown) << "scrolled out of sight";
}

TEST_F(DesktopWindowPlacement, ClippingAncestorsAndTheWindowCutItButOtherAncestorsDoNot) {
    // The container now ends at x 110 while the page runs from 30 to 230. That makes no difference
    // until clipping is turned on, and then 110 - 30 = 80 points of width remain.
    container->setFrame(Rect{10, 100, 100, 400});
    auto placed = placementInWindow(*page, ui.window());
    EXPECT_EQ(placed->visible.width(), 200) << "the container does not clip";
    container->setClipsToBounds(true);
    placed = placementInWindow(*page, ui.window());
    EXPECT_EQ(placed->visible, (Rect{30, 250, 80, 100}));

    container->setClipsToBounds(false);
    // The page now starts 80 points before the window's right edge and runs 120 past it. With the
    // container's clipping off again, the window alone cuts it there.
    container->setFrame(Rect{ui.window().bounds().width() - 100, 100, 300, 400});
    placed = placementInWindow(*page, ui.window());
    EXPECT_EQ(placed->visible.maxX(), ui.window().bounds().width()) << "cut at the window's edge";
}

TEST_F(DesktopWindowPlacement, AlphaMultipliesAndAHiddenOrTransparentAncestorHidesIt) {
    container->setAlpha(0.5);
    page->setAlpha(0.5);
    auto placed = placementInWindow(*page, ui.window());
    EXPECT_DOUBLE_EQ(placed->alpha, 0.25);
    EXPECT_TRUE(placed->shown);

    scroll->setHidden(true);
    EXPECT_FALSE(placementInWindow(*page, ui.window())->shown);
    // Each cause is undone before the next is tried, so every check sees a single reason for the
    // view to be hidden.
    scroll->setHidden(false);
    // This opacity is not zero, yet it must count as transparent, so the test for being shown
    // needs a small threshold and not a comparison with zero.
    container->setAlpha(0.005);
    EXPECT_FALSE(placementInWindow(*page, ui.window())->shown);
    container->setAlpha(1);
    page->setHidden(true);
    EXPECT_FALSE(placementInWindow(*page, ui.window())->shown);
}

TEST_F(DesktopWindowPlacement, AViewOutsideTheWindowHasNoPlacement) {
    // The page is in a window, but not in this one. The answer is no placement at all, which
    // differs from a placement that is merely not shown.
    Window other(Rect{0, 0, 100, 100});
    EXPECT_FALSE(placementInWindow(*page, other));
    // Taken out of the scroll view, the page belongs to no window, so the same question now fails
    // for the window it was in.
    page->removeFromSuperview();
    EXPECT_FALSE(placementInWindow(*page, ui.window()));
}

}  // namespace
}  // namespace platform::desktop
