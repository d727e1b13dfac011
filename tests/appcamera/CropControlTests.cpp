/*
 * Drives the crop rectangle and its overlay with simulated pans in a test window, then checks the
 * resulting frames, callbacks, touch targets and image cuts. The fixture builds a container and
 * overlay and lays them out, because the checks read frames that exist only after layout. Tests
 * that need another container size call place again, which replaces both views. The drag tests
 * expect sizes mirrored about a fixed centre, and the mapping tests carry the default rectangle
 * from view points to pixels of a turned frame, on the main queue and off it.
 */
#include "Camera Overlay/CropControlOverlay.hpp"

#include "appcamera/CameraTestImages.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

using namespace norvalix;
using platform::Point;
using platform::Rect;

namespace {

// The camera screen's crop area: a container with the overlay pinned to its edges.
class CropControlTest : public ::testing::Test {
protected:
    void SetUp() override { place({0, 0, 375, 600}); }

    // Runs once from SetUp and again in the parameterised tests, so the earlier container leaves
    // the window first. The closing layout gives the rectangle and its handles their frames before
    // a test reads or drags them.
    void place(Rect containerFrame) {
        if (container) container->removeFromSuperview();
        container = std::make_shared<platform::View>(containerFrame);
        overlay = std::make_shared<CropControlOverlay>();
        overlay->setFrame(container->bounds());
        overlay->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth |
                                     platform::AutoresizingMask::flexibleHeight);
        container->addSubview(overlay);
        ui.window().addSubview(container);
        layout();
    }
    void layout() { container->layoutIfNeeded(); }
    CropControl& control() { return *overlay->cropControl(); }
    // Corners 0 and 3 are the top left and the bottom right. The cast is to a reference, so a
    // first recognizer of another type throws std::bad_cast instead of giving null.
    platform::PanGestureRecognizer& pan(int corner) {
        return dynamic_cast<platform::PanGestureRecognizer&>(*control().corners()[corner]->gestureRecognizers()[0]);
    }
    // Drags corner `corner` from its centre to `target` (in the container), one step, then lays out.
    void dragCorner(int corner, Point target) {
        auto& handle = *control().corners()[corner];
        const Point start{40, 40};
        // The target is converted into the handle's present coordinates, so a drag works from
        // wherever earlier drags left the corner. Subtracting the start point (40, 40), the middle
        // of the 80 x 80 handle, gives the translation a pan reports.
        const Point targetInHandle = handle.convertPointFrom(target, container.get());
        // A failed ASSERT leaves only this helper; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(pan(corner).simulatePanBegan(start));
        pan(corner).simulatePanChanged({targetInHandle.x - start.x, targetInHandle.y - start.y}, {0, 0});
        layout();
    }
    platform::Size size() { return control().frame().size; }

    // Declared before the views, so it is built first and outlives the two pointers below.
    platform::uitest::UITestEnvironment ui;
    std::shared_ptr<platform::View> container;
    std::shared_ptr<CropControlOverlay> overlay;
};

TEST_F(CropControlTest, TheRectangleStarts280By140AndCentred) {
    EXPECT_EQ(control().frame(), (Rect{47.5, 230, 280, 140}));
    EXPECT_EQ(control().widthConstraint()->priority(), 750);
    // The corner lands 112.5 right of and 200 below the centre (187.5, 300), which asks for 225 x
    // 400, so the reset has a real change to undo.
    dragCorner(3, {300, 500});
    ASSERT_NE(size(), (platform::Size{280, 140}));
    control().resetCropFrame();
    layout();
    EXPECT_EQ(control().frame(), (Rect{47.5, 230, 280, 140}));
    // Each handle is centred on its corner.
    EXPECT_EQ(control().corners()[0]->frame(), (Rect{-40, -40, 80, 80}));
    EXPECT_EQ(control().corners()[3]->frame(), (Rect{240, 100, 80, 80}));
}

// The centre stays put, so the size asked for is twice the target's offset: (100, 60) asks for 200
// x 120.
struct DragCase {
    const char* name;
    double containerHeight;
    Point target;  // where the bottom-right corner is dragged to, from the container's centre
    platform::Size expected;
};

class CropDragTest : public CropControlTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(CropDragTest, DraggingACornerResizesAboutTheCentreWithinLimits) {
    const auto& c = GetParam();
    place({0, 0, 375, c.containerHeight});
    const Point centre{187.5, c.containerHeight / 2};
    dragCorner(3, {centre.x + c.target.x, centre.y + c.target.y});
    EXPECT_EQ(size(), c.expected);
    EXPECT_EQ(control().center(), centre);
}

// An offset of (10, 10) asks for 20 x 20 and gets the 60 x 60 minimum. In the 600 high container
// the huge drag stops at the full width of 375 and a height of 440. In the 200 high one an offset
// of 90 asks for a height of 180 but gets 60, while the width of 100 is untouched.
INSTANTIATE_TEST_SUITE_P(
    Drags, CropDragTest,
    ::testing::Values(DragCase{"toTheMinimum", 600, {10, 10}, {60, 60}},
                      DragCase{"grown", 600, {100, 60}, {200, 120}},
                      DragCase{"beyondTheSuperview", 600, {900, 900}, {375, 440}},
                      DragCase{"lowSuperview", 200, {50, 90}, {100, 60}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The first pan is deliberately not ended before the second begins, so both are under way when the
// late event of corner 0 arrives.
TEST_F(CropControlTest, ASecondCornerTakesTheDragOver) {
    dragCorner(0, {87.5, 200});  // top left: 200 x 200
    ASSERT_EQ(size(), (platform::Size{200, 200}));
    dragCorner(3, {287.5, 350});  // bottom right takes over: 200 x 100
    ASSERT_EQ(size(), (platform::Size{200, 100}));
    EXPECT_EQ(control().currentGestureRecognizer(), &pan(3));
    // The first drag's later events are ignored.
    pan(0).simulatePanChanged({-300, -300}, {0, 0});
    layout();
    EXPECT_EQ(size(), (platform::Size{200, 100}));
    pan(3).simulatePanEnded({0, 0});
    EXPECT_EQ(control().currentGestureRecognizer(), nullptr);
}

TEST_F(CropControlTest, ADragDoesNotBeginWithoutUserInteraction) {
    control().setUserInteractionEnabled(false);
    EXPECT_FALSE(pan(3).simulatePanBegan({40, 40}));
}

TEST_F(CropControlTest, OnlyTheHandlesTakeTouches) {
    struct Case {
        Point point;
        const platform::View* expected;
    };
    // The rectangle spans (47.5, 230) to (327.5, 370). Handle 3 therefore covers 287.5 to 367.5
    // across and 330 to 410 down, which takes in (340, 390) although that point lies outside the
    // rectangle.
    const Case cases[] = {
        {{187.5, 300}, nullptr},                               // inside, away from the handles
        {{340, 390}, control().corners()[3].get()},             // the outer half of a handle
        {{50, 232}, control().corners()[0].get()},              // just inside the top-left corner
        {{10, 10}, nullptr},                                    // outside everything
    };
    for (const auto& c : cases) {
        EXPECT_EQ(overlay->hitTest(c.point), c.expected) << c.point.x << "," << c.point.y;
    }
}

TEST_F(CropControlTest, TheFrameChangeIsToldAsTheBottomCentreAfterLayout) {
    std::vector<Point> told;
    overlay->draggingCallback = [&](std::optional<Point> p) { told.push_back(*p); };
    // No explicit layout follows, so the reset itself has to lead to the report. The last point
    // told is checked: half of 375 across, and 230 + 140 = 370 down.
    control().resetCropFrame();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), (Point{187.5, 370}));
}

TEST_F(CropControlTest, TheHintShowsOnlyWhenTheHostsHookAgrees) {
    struct Case {
        std::function<bool()> hook;
        std::string expected;
    };
    const Case cases[] = {{nullptr, ""}, {[] { return false; }, ""}, {[] { return true; }, "Shake to cancel!"}};
    for (const auto& c : cases) {
        // The label keeps its text between passes, so it is cleared to stop one case from
        // satisfying the next.
        overlay->statusLabel()->setText("");
        overlay->regionSelectedCallback = c.hook;
        int began = 0;
        overlay->draggingBeganCallback = [&] { ++began; };
        dragCorner(3, {300, 400});
        // Ending the pan lets the next pass begin a new drag, which is why each pass counts
        // exactly one beginning.
        pan(3).simulatePanEnded({0, 0});
        EXPECT_EQ(overlay->statusLabel()->text(), c.expected);
        EXPECT_EQ(began, 1);
    }
    EXPECT_EQ(overlay->statusLabel()->frame().minY(), control().frame().maxY() + 5);
}

// The rectangle mapped onto a 1920 x 1080 sensor frame turned for the interface orientation (by
// the numbers: 1 and 2 portrait, 3 is 0 degrees, 4 is 180 degrees), for a phone's and a pad's
// crop area, with the default rectangle centred.
struct MappingCase {
    const char* name;
    int orientation;
    platform::Size view;
    Rect expected;  // in the turned frame's pixels, after rounding out
};

// Turns 1 and -1 make the 1920 x 1080 frame 1080 x 1920, while 0 and 2 keep its shape. Other
// values leave the frame unturned.
int quarterTurns(int orientation) {
    switch (orientation) {
        case 1: return 1;   // 90
        case 2: return -1;  // -90
        case 3: return 0;
        case 4: return 2;   // 180
    }
    return 0;
}

class CropMappingTest : public CropControlTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(CropMappingTest, TheRectangleMapsOntoTheTurnedFrame) {
    const auto& c = GetParam();
    place({0, 0, c.view.width, c.view.height});
    const platform::Image sensor = cameratest::cornerPattern(1920, 1080, 4);
    auto turned = std::make_shared<const platform::Image>(sensor.rotatedQuarterTurns(quarterTurns(c.orientation)));
    auto cut = overlay->cropImage(turned, container.get());
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->pixelWidth(), c.expected.width());
    EXPECT_EQ(cut->pixelHeight(), c.expected.height());
    // The sizes alone would not show where the cut was taken, so its first and last pixels are
    // compared with those at the expected place. The maximum edges are exclusive, hence the - 1.
    EXPECT_EQ(cut->argbAt(0, 0), turned->argbAt(c.expected.minX(), c.expected.minY()));
    EXPECT_EQ(cut->argbAt(cut->pixelWidth() - 1, cut->pixelHeight() - 1),
              turned->argbAt(c.expected.maxX() - 1, c.expected.maxY() - 1));

    // Off the main queue the same cut comes from the geometry the last layout kept.
    auto queue = platform::DispatchQueue::makeSerial("images");
    ImageRef offMain;
    // sync returns after the block has run, so offMain is set before it is checked and the
    // captured locals are still alive.
    queue->sync([&] { offMain = overlay->cropImage(turned, container.get()); });
    ASSERT_TRUE(offMain);
    EXPECT_EQ(offMain->pixelWidth(), cut->pixelWidth());
    EXPECT_EQ(offMain->pixelHeight(), cut->pixelHeight());
}

INSTANTIATE_TEST_SUITE_P(
    OrientationsAndIdioms, CropMappingTest,
    ::testing::Values(
        // The worked example: scale 2.88, cut (136.8, 758.4, 806.4, 403.2), rounded out.
        MappingCase{"phonePortrait", 1, {375, 600}, {136, 758, 808, 404}},
        MappingCase{"phoneUpsideDown", 2, {375, 600}, {136, 758, 808, 404}},
        // Scale 2.88, centred horizontally with the offset 96.
        MappingCase{"phoneLandscape3", 3, {600, 375}, {556, 338, 808, 404}},
        MappingCase{"phoneLandscape4", 4, {600, 375}, {556, 338, 808, 404}},
        MappingCase{"padPortrait", 1, {768, 1004}, {343, 861, 394, 198}},
        MappingCase{"padUpsideDown", 2, {768, 1004}, {343, 861, 394, 198}},
        MappingCase{"padLandscape3", 3, {1024, 748}, {757, 438, 406, 204}},
        MappingCase{"padLandscape4", 4, {1024, 748}, {757, 438, 406, 204}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CropControlTest, ARectangleOutsideTheImageGivesNothing) {
    // Seen from this view the rectangle starts at (5047.5, 5230), far beyond its 375 x 600 bounds,
    // so the mapped cut misses the 20 x 10 frame entirely.
    auto far = std::make_shared<platform::View>(Rect{-5000, -5000, 375, 600});
    ui.window().addSubview(far);
    auto frame = std::make_shared<const platform::Image>(cameratest::distinctImage(20, 10));
    EXPECT_EQ(overlay->cropImage(frame, far.get()), nullptr);
}

}  // namespace
