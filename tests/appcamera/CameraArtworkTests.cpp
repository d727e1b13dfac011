/*
 * Draws the camera screen's artwork into memory and drives two of its views without a device. The
 * style kit tests render onto a fresh canvas and compare single pixels, with tolerances that leave
 * room for blending at the edges. The button test sends touches by hand and watches the pressed
 * state, the redraw flag and the handlers. The overlay tests set a frame before calling
 * displayBoxes, since box positions are fractions of it, then read the box views, the animation
 * log or the callback count. Time there passes through ui.advance, so waits of whole seconds cost
 * nothing.
 */
#include "Classes/Camera/CameraControls.hpp"
#include "Classes/Camera/CameraStyleKitClass.hpp"
#include "Classes/Camera/OverlayView.hpp"

#include "platform/graphics/Canvas.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

using namespace norvalix;
using namespace std::chrono_literals;

namespace {

// The canvas and the frame share one side, so pixel coordinates in the tests are also positions in
// the drawing.
platform::Image drawShutter(double side) {
    auto canvas = platform::Canvas::begin({side, side});
    CameraStyleKitClass::drawCameraShutterWithFrame(*canvas, {0, 0, side, side});
    return canvas->makeImage();
}

TEST(CameraStyleKitTest, TheShutterIsAGreyDiscInAWhiteRingAboutNinetyThreePointsAcross) {
    const platform::Image shutter = drawShutter(100);
    EXPECT_EQ(shutter.pixel(0, 0).alpha, 0);  // the corner stays clear
    const platform::Color inside = shutter.pixel(50, 50);
    EXPECT_NEAR(inside.red, 0.812, 0.02);
    EXPECT_NEAR(inside.alpha, 0.62 * 0.62, 0.02);  // the fill's alpha under the group opacity
    // A shutter 93 across in a canvas of 100 starts about 3.5 from the edge, so row 4 already lies
    // in the ring.
    const platform::Color ring = shutter.pixel(50, 4);
    EXPECT_NEAR(ring.red, 1, 0.02);
    EXPECT_NEAR(ring.alpha, 0.62, 0.03);
    // Across the middle row, from the first to the last pixel that shows the ring.
    int first = -1, last = -1;
    for (int x = 0; x < 100; ++x) {
        // The threshold sits below both the ring's alpha (0.62) and the disc's (about 0.38), yet
        // above a faint edge pixel.
        if (shutter.pixel(x, 50).alpha > 0.3) {
            if (first < 0) first = x;
            last = x;
        }
    }
    EXPECT_NEAR(last - first + 1, 93, 3);
}

TEST(CameraStyleKitTest, TheLaunchLabelWithoutATranslationIsItsKey) {
    EXPECT_EQ(CameraStyleKitClass::launchCameraLabel(), "LAUNCH_CAMERA");
}

TEST(CameraStyleKitTest, ThePressedLaunchButtonIsBlueWhereTheNormalOneIsWhite) {
    auto draw = [](bool pressed) {
        auto canvas = platform::Canvas::begin({200, 60});
        CameraStyleKitClass::drawLaunchCameraWithFrame(*canvas, {0, 0, 200, 60}, pressed);
        return canvas->makeImage().pixel(15, 30);  // inside the box, left of the label
    };
    const platform::Color normal = draw(false), pressed = draw(true);
    EXPECT_NEAR(normal.blue, 1, 0.01);
    EXPECT_NEAR(normal.red, 1, 0.01);
    EXPECT_LT(pressed.red, 0.85);
    EXPECT_GT(pressed.blue, pressed.red);
}

TEST(LaunchCameraButtonTest, ATouchThatEndsOutsideStillReturnsToUnpressed) {
    platform::uitest::UITestEnvironment ui;
    auto button = std::make_shared<LaunchCameraButton>(platform::Rect{0, 0, 200, 60});
    int inside = 0, outside = 0;
    button->addHandler(platform::ControlEvents::touchUpInside, [&](platform::Control&) { ++inside; });
    button->addHandler(platform::ControlEvents::touchUpOutside, [&](platform::Control&) { ++outside; });
    // Cleared before each touch step, so that a set flag can come only from that step and not from
    // creation or the press before it.
    button->clearNeedsDisplay();
    button->touchesBegan();
    EXPECT_TRUE(button->isPressed());
    EXPECT_TRUE(button->needsDisplay());
    button->clearNeedsDisplay();
    button->touchesEnded(false);
    EXPECT_FALSE(button->isPressed());
    EXPECT_TRUE(button->needsDisplay());
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(outside, 1);
}

TEST(OverlayViewTest, ABoxTakesItsFractionsOfTheTruncatedFrame) {
    platform::uitest::UITestEnvironment ui;
    auto overlay = std::make_shared<OverlayView>();
    overlay->setFrame({0, 0, 200.7, 100.2});
    // Truncated to 200 by 100, the frame gives x = 0.1 * 200 = 20, y = 0.2 * 100 = 20, width 0.2 *
    // 200 = 40 and height 0.2 * 100 = 20. Untruncated, x would be 20.07 and the comparison would
    // fail.
    overlay->displayBoxes({{{"xmin", 0.1}, {"xmax", 0.3}, {"ymin", 0.2}, {"ymax", 0.4}}}, {});
    ASSERT_EQ(overlay->boxViews().size(), 1u);
    const auto& box = overlay->boxViews()[0];
    // Removes any scaling the entry animation has put on the box, so that frame() gives the
    // laid-out rectangle.
    box->setTransform(platform::AffineTransform::identity());
    EXPECT_EQ(box->frame(), (platform::Rect{20, 20, 40, 20}));
    EXPECT_EQ(box->borderWidth(), 2);
}

struct CallbackCase {
    int boxes;
    std::chrono::milliseconds after;
};

class OverlayCallbackTest : public ::testing::TestWithParam<CallbackCase> {};

TEST_P(OverlayCallbackTest, TheCallbackComesAfterWholeSeconds) {
    platform::uitest::UITestEnvironment ui;
    auto overlay = std::make_shared<OverlayView>();
    overlay->setFrame({0, 0, 200, 100});
    std::vector<OverlayView::Box> boxes;
    for (int i = 0; i < GetParam().boxes; ++i) {
        const double x = 0.01 * (GetParam().boxes - i);  // given in falling order
        boxes.push_back({{"xmin", x}, {"xmax", x + 0.01}, {"ymin", 0}, {"ymax", 0.1}});
    }
    platform::View::resetAnimationLogForTesting();
    int calls = 0;
    overlay->displayBoxes(boxes, [&] { ++calls; });
    // Stopping one millisecond short pins the moment from both sides: not yet called here, called
    // once after the next step.
    ui.advance(GetParam().after - 1ms);
    EXPECT_EQ(calls, 0);
    ui.advance(1ms);
    EXPECT_EQ(calls, 1);
    // Sorted by xmax: the boxes are shown from left to right.
    for (std::size_t i = 1; i < overlay->boxViews().size(); ++i) {
        EXPECT_LT(overlay->boxViews()[i - 1]->center().x, overlay->boxViews()[i]->center().x);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, OverlayCallbackTest,
                         ::testing::Values(CallbackCase{0, 1000ms}, CallbackCase{3, 1000ms},
                                           CallbackCase{19, 1000ms}, CallbackCase{20, 2000ms}));

TEST(OverlayViewTest, BoxesSpringInOneAfterAnotherAndOldOnesShrinkAway) {
    platform::uitest::UITestEnvironment ui;
    auto overlay = std::make_shared<OverlayView>();
    overlay->setFrame({0, 0, 200, 100});
    std::vector<OverlayView::Box> three(3, {{"xmin", 0}, {"xmax", 0.5}, {"ymin", 0}, {"ymax", 0.5}});
    overlay->displayBoxes(three, {});
    // Drops the first call's entries, leaving three removals followed by three entrances from the
    // second.
    platform::View::resetAnimationLogForTesting();
    overlay->displayBoxes(three, {});
    const auto& log = platform::View::animationLog();
    ASSERT_EQ(log.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(log[i].duration, 0.075);  // the old boxes
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(log[3 + i].delay, 0.04 * (i + 1));
        EXPECT_DOUBLE_EQ(log[3 + i].duration, 0.2);
        EXPECT_EQ(log[3 + i].springDamping, 0.5);
        EXPECT_EQ(log[3 + i].initialSpringVelocity, 0.5);
    }
    // Past the 75 ms removal but before the third new box's 120 ms delay ends: new boxes are
    // subviews before they start to move.
    ui.advance(100ms);
    EXPECT_EQ(overlay->subviews().size(), 3u);  // the old three are gone
}

}  // namespace
