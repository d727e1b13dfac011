// The preparation of one camera frame for upload, as a function of the frame, the orientation,
// the crop and the limit: the steps in their order (the result is exactly what the named image
// operations give one after the other), the limit's edge, and the two failures.
#include "Classes/Camera/FramePreparation.hpp"

#include "Camera Overlay/CropControlOverlay.hpp"
#include "Classes/Camera/FrameScaler.hpp"
#include "Classes/Camera/TonalFilter.hpp"

#include "appcamera/CameraTestImages.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace norvalix;

namespace {

// A sensor frame with detail everywhere and colour to take out: a pattern of stripes and ramps.
ImageRef sensorFrame(int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] =
                0xFF000000u | (static_cast<std::uint32_t>((x * 7) & 0xFF) << 16) |
                (static_cast<std::uint32_t>((y * 3) & 0xFF) << 8) | static_cast<std::uint32_t>(((x ^ y) * 5) & 0xFF);
    return std::make_shared<const platform::Image>(*platform::Image::fromPixels(width, height, std::move(pixels)));
}

// The camera screen's crop area: a container of the given size with the overlay pinned in it.
class FramePreparationTest : public ::testing::Test {
protected:
    void place(platform::Size size, std::optional<platform::Size> crop = std::nullopt) {
        container = std::make_shared<platform::View>(platform::Rect{0, 0, size.width, size.height});
        overlay = std::make_shared<CropControlOverlay>();
        overlay->setFrame(container->bounds());
        container->addSubview(overlay);
        ui.window().addSubview(container);
        if (crop) {
            overlay->cropControl()->widthConstraint()->setConstant(crop->width);
            overlay->cropControl()->heightConstraint()->setConstant(crop->height);
        }
        container->layoutIfNeeded();
        overlay->layoutIfNeeded();
    }
    FrameCrop crop() const { return {overlay.get(), container.get()}; }

    platform::uitest::UITestEnvironment ui;
    std::shared_ptr<platform::View> container;
    std::shared_ptr<CropControlOverlay> overlay;
    TonalFilter filter;
};

// Each orientation on a phone's crop area: turned, cut, scaled when the cut is wider than 800
// (portrait: the cut is 1008 wide) or not (landscape: 760), filtered; pixel for pixel what the
// steps give one by one, with the filter applied after the scaling rather than inside it.
TEST_F(FramePreparationTest, TheStepsInTheirOrderForEachOrientation) {
    place({375, 497});
    const ImageRef frame = sensorFrame(2400, 1350);
    for (int orientation = 0; orientation <= 4; ++orientation) {
        SCOPED_TRACE(orientation);
        const PreparedFrame prepared = prepareFrame(frame, orientation, crop(), filter);
        ASSERT_EQ(prepared.outcome, PreparedFrame::Outcome::prepared);
        ASSERT_TRUE(prepared.image);

        const ImageRef turned = rotatedImage(frame, rotationDegrees(orientation));
        const ImageRef cut = overlay->cropImage(turned, container.get());
        ASSERT_TRUE(cut);
        const platform::Size size = cut->size();
        const bool scales = size.width > 800;
        EXPECT_EQ(scales, orientation <= 2) << "the portrait cuts are the wide ones here";
        const ImageRef expected = filter.apply(scales ? scaledFrame(cut, {800, size.height * 800 / size.width}) : cut);
        ASSERT_TRUE(expected);
        EXPECT_EQ(prepared.image->pixelWidth(), expected->pixelWidth());
        EXPECT_EQ(prepared.image->pixelHeight(), expected->pixelHeight());
        EXPECT_TRUE(prepared.image->argb() == expected->argb()) << "the prepared pixels differ from the steps'";
        EXPECT_EQ(prepared.rescalingPercentage.has_value(), scales);
        EXPECT_FALSE(prepared.scalingFailed);
        // Grey: the filter ran on every path.
        const std::uint32_t middle = prepared.image->argbAt(prepared.image->pixelWidth() / 2, prepared.image->pixelHeight() / 2);
        EXPECT_EQ((middle >> 16) & 0xFF, middle & 0xFF);

        // Whatever the steps do together, the turn is the right one: the quarters of a frame
        // are where the orientation puts them (the crop is the frame's middle).
        const PreparedFrame quarters =
            prepareFrame(std::make_shared<const platform::Image>(cameratest::quarterFrame(2400, 1350)), orientation,
                         crop(), filter);
        ASSERT_TRUE(quarters.image);
        cameratest::expectQuartersInCorners(*quarters.image, cameratest::quartersAfterTurnFor(orientation));
    }
}

// The limit's edge: a cut exactly 800 wide is left at its size; one 1600 by 1200 becomes 800 by
// 600, scaled by 50 percent. Orientation 3 leaves the frame as it is; the crop fills the
// container's width, so the cut is the frame's width.
TEST_F(FramePreparationTest, ACutExactlyAtTheLimitIsNotScaledAndTwiceItIsHalved) {
    place({200, 300}, platform::Size{200, 150});
    struct Case {
        int frameWidth, frameHeight;
        int width, height;
        std::optional<double> percentage;
    };
    for (const Case& c : {Case{800, 1200, 800, 600, std::nullopt}, Case{1600, 2400, 800, 600, 50.0}}) {
        SCOPED_TRACE(c.frameWidth);
        const PreparedFrame prepared = prepareFrame(sensorFrame(c.frameWidth, c.frameHeight), 3, crop(), filter);
        ASSERT_TRUE(prepared.image);
        EXPECT_EQ(prepared.image->pixelWidth(), c.width);
        EXPECT_EQ(prepared.image->pixelHeight(), c.height);
        EXPECT_EQ(prepared.rescalingPercentage, c.percentage);
    }
    // Another limit is another edge.
    const PreparedFrame narrower = prepareFrame(sensorFrame(800, 1200), 3, crop(), filter, {400});
    ASSERT_TRUE(narrower.image);
    EXPECT_EQ(narrower.image->pixelWidth(), 400);
    EXPECT_EQ(narrower.rescalingPercentage, 50.0);
}

// Nothing to turn, or a crop that gives nothing: no image, and the step that failed is named.
// Off the main queue the crop comes from the geometry the overlay kept, with the same result.
TEST_F(FramePreparationTest, AFrameWithoutPixelsOrACropWithoutAreaGivesNothing) {
    place({375, 497});
    const PreparedFrame empty = prepareFrame(nullptr, 1, crop(), filter);
    EXPECT_EQ(empty.outcome, PreparedFrame::Outcome::notRotated);
    EXPECT_EQ(empty.image, nullptr);

    auto nowhere = std::make_shared<platform::View>(platform::Rect{0, 0, 0, 0});
    ui.window().addSubview(nowhere);
    const PreparedFrame uncut = prepareFrame(sensorFrame(64, 36), 1, {overlay.get(), nowhere.get()}, filter);
    EXPECT_EQ(uncut.outcome, PreparedFrame::Outcome::notCropped);
    EXPECT_EQ(uncut.image, nullptr);
    EXPECT_EQ(prepareFrame(sensorFrame(64, 36), 1, {}, filter).outcome, PreparedFrame::Outcome::notCropped);

    const ImageRef frame = sensorFrame(960, 540);
    const PreparedFrame onMain = prepareFrame(frame, 1, crop(), filter);
    PreparedFrame offMain;
    auto queue = platform::DispatchQueue::makeSerial("images");
    queue->sync([&] { offMain = prepareFrame(frame, 1, crop(), filter); });
    ASSERT_TRUE(onMain.image && offMain.image);
    EXPECT_TRUE(onMain.image->argb() == offMain.image->argb());
}

}  // namespace
