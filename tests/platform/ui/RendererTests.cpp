/*
 * Checks the renderer one feature at a time. Each test builds a view or a small tree of views,
 * often on a white page, draws it into an image with picture or snapshot, and reads the result as
 * single pixel colours or as the box around the ink that differs from a background. At scale 1 a
 * point is a pixel, so expected values follow from the frames by hand. Where a change must show,
 * the same tree is drawn again after it. Two parameterised suites run one check over several
 * contents and content modes.
 */
#include "RendererPixels.hpp"

#include "platform/graphics/Canvas.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/InnerShadowView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>

using namespace platform;
using namespace renderertest;

namespace {

std::shared_ptr<View> box(Rect frame, std::optional<Color> color) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(color);
    return v;
}

// A white 100 x 100 root to draw on.
std::shared_ptr<View> page(Size size = {100, 100}) { return box(Rect{{0, 0}, size}, white); }

// A blue 40 x 40 card at (20, 20) casting an opaque shadow of `radius`, moved by `offset`.
std::shared_ptr<View> shadowedCard(double radius, Size offset) {
    auto card = box(Rect{20, 20, 40, 40}, blue);
    card->layer().setShadowOpacity(1);
    card->layer().setShadowRadius(radius);
    card->layer().setShadowOffset(offset);
    return card;
}

TEST(Renderer, AFilledRectangleFillsItsFrameAndNothingOutside) {
    auto root = box(Rect{0, 0, 100, 100}, std::nullopt);
    root->addSubview(box(Rect{10, 20, 30, 40}, red));
    Image image = picture(*root);
    EXPECT_TRUE(near(at(image, 10, 20), red));
    EXPECT_TRUE(near(at(image, 39, 59), red));
    // The view covers x 10 to 39 and y 20 to 59, so the first four points lie one pixel beyond
    // each of its sides.
    for (Point outside : {Point{9, 30}, Point{40, 30}, Point{20, 19}, Point{20, 60}, Point{80, 80}}) {
        EXPECT_TRUE(near(at(image, outside.x, outside.y), clear)) << outside.x << "," << outside.y;
    }
    EXPECT_EQ(inkBox(image, clear), (Rect{10, 20, 30, 40}));
}

TEST(Renderer, ARootIsDrawnAtItsBoundsNotItsFrame) {
    // The picture is 40 wide with red in both corners although the frame starts at (50, 50): the
    // root's origin is left out, otherwise the view would be shifted out of its own picture.
    auto root = box(Rect{50, 50, 40, 40}, red);
    Image image = picture(*root);
    EXPECT_EQ(image.pixelWidth(), 40);
    EXPECT_TRUE(near(at(image, 0, 0), red));
    EXPECT_TRUE(near(at(image, 39, 39), red));
}

TEST(Renderer, ARoundedCornerIsClippedWithItsSubviews) {
    auto root = page();
    auto card = box(Rect{10, 10, 80, 80}, blue);
    card->setCornerRadius(20);  // clips to bounds as well
    card->addSubview(box(Rect{0, 0, 80, 80}, green));
    root->addSubview(card);
    Image image = picture(*root);
    // The corner's arc is centred at (30, 30). The middle of this pixel is 18.5 x 1.41 = 26 points
    // away, more than the radius of 20.
    EXPECT_TRUE(near(at(image, 11, 11), white)) << "the corner is cut off";
    EXPECT_TRUE(near(at(image, 88, 88), white));
    EXPECT_TRUE(near(at(image, 50, 50), green)) << "the centre is filled by the subview";
    EXPECT_TRUE(near(at(image, 50, 11), green)) << "the straight edge is not cut";
}

// Content that reaches into a rounded view's corners is cut by the curve, whoever draws it (a
// label's text, a button's title, an image), at the scales the screens draw at; everywhere else
// in the bounds the clip changes nothing. Each content is first drawn with the clip off, to show
// that it does reach the corner.
struct CornerContent {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and must be unique in the suite.
    const char* name;
    double scale;
    std::function<std::shared_ptr<View>(Rect bounds)> make;
};

class RendererRoundedCorners : public testing::TestWithParam<CornerContent> {};

// A label of full blocks (solid ink) reaching past the bounds on every side.
std::shared_ptr<View> blocksOverTheBounds(Rect b) {
    // For bounds of 80 x 60 the label is 180 x 100 and starts at (-50, -20), so the clip and not
    // the label's own frame is what cuts the blocks.
    auto label = std::make_shared<Label>(b.insetBy(-50, -20));
    label->setText("\u2588\u2588\u2588");
    label->setTextAlignment(TextAlignment::center);
    label->setFont(Font::boldSystemFont(60));
    label->setTextColor(blue);
    return label;
}

TEST_P(RendererRoundedCorners, CutWhatReachesIntoThem) {
    const CornerContent& c = GetParam();
    constexpr double radius = 18;
    auto root = page();
    auto card = box(Rect{10, 10, 80, 60}, std::nullopt);
    card->setCornerRadius(radius);
    card->addSubview(c.make(card->bounds()));
    root->addSubview(card);
    // setCornerRadius has switched clipping on, so it is switched off for the first picture and on
    // again for the second.
    card->setClipsToBounds(false);
    Image open = picture(*root, c.scale);
    card->setClipsToBounds(true);
    Image cut = picture(*root, c.scale);
    // Outside the arc of the top left corner, and of the bottom right one.
    for (Point corner : {Point{11.5, 11.5}, Point{88.5, 68.5}}) {
        // Without this check a content that never came near the corner would pass the next line,
        // since the page is white there anyway.
        ASSERT_FALSE(near(at(open, corner.x, corner.y), white)) << "the content reaches " << corner.x << "," << corner.y;
        EXPECT_TRUE(near(at(cut, corner.x, corner.y), white)) << corner.x << "," << corner.y;
    }
    int differing = 0;
    // Walks the card in pixels. At scale 2, y runs from 20 to 139, and pixel 56 is 56 / 2 - 10 =
    // 18 points into the card, the first position outside the leading corner square.
    for (int y = int(10 * c.scale); y < int(70 * c.scale); ++y) {
        for (int x = int(10 * c.scale); x < int(90 * c.scale); ++x) {
            double px = x / c.scale - 10, py = y / c.scale - 10;
            // The whole 18 x 18 square at each corner is left out, because the smoothed edge of
            // the curve may change pixels on both sides of it. Elsewhere the two pictures are
            // compared exactly, without a tolerance.
            bool inCorner = (px < radius || px >= 80 - radius) && (py < radius || py >= 60 - radius);
            if (!inCorner && open.argbAt(x, y) != cut.argbAt(x, y)) ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "pixels changed away from the corners";
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererRoundedCorners,
    testing::Values(
        CornerContent{"LargeLabelText", 1,
                      blocksOverTheBounds},
        CornerContent{"LargeLabelTextAtTwice", 2,
                      blocksOverTheBounds},
        CornerContent{"AButtonsTitle", 2,
                      [](Rect b) {
                          auto button = Button::make(ButtonType::custom);
                          // The button is 10 points larger than the card on each side and its
                          // title is laid out at once, so the blocks are in place when the card is
                          // drawn.
                          button->setFrame(b.insetBy(-10, -10));
                          button->setTitle("\u2588\u2588\u2588\u2588", ControlState::normal);
                          button->setTitleColor(red, ControlState::normal);
                          button->setFont(Font::boldSystemFont(90));
                          button->layoutIfNeeded();
                          return std::static_pointer_cast<View>(button);
                      }},
        CornerContent{"AnImageFillingIt", 2,
                      [](Rect b) {
                          auto image = std::make_shared<ImageView>(b);
                          // A 10 x 5 image filling 80 x 60 is scaled by the larger of 8 and 12,
                          // giving 120 x 60; 20 points overflow at the left and at the right.
                          image->setImage(std::make_shared<const Image>(*Image::withColor(green, {10, 5})));
                          image->setContentMode(ContentMode::scaleAspectFill);
                          return std::static_pointer_cast<View>(image);
                      }}),
    [](const testing::TestParamInfo<CornerContent>& param) { return std::string(param.param.name); });

TEST(Renderer, ACornerRadiusWithoutClippingRoundsTheBackgroundOnly) {
    auto root = page();
    auto card = box(Rect{10, 10, 80, 80}, blue);
    // The radius is set on the layer and not through the view's setCornerRadius, which would turn
    // clipping on as well.
    card->layer().setCornerRadius(20);
    card->addSubview(box(Rect{0, 0, 10, 10}, green));
    root->addSubview(card);
    Image image = picture(*root);
    EXPECT_TRUE(near(at(image, 11, 11), green)) << "the subview is not clipped";
    EXPECT_TRUE(near(at(image, 88, 88), white)) << "the background's corner is round";
    EXPECT_TRUE(near(at(image, 50, 50), blue));
}

TEST(Renderer, ABorderLiesOnTheEdgeInsideTheBounds) {
    auto root = page();
    auto framed = box(Rect{20, 20, 60, 60}, white);
    framed->setBorderWidth(3);
    framed->setBorderColor(red);
    // This child covers the whole framed view, so red at the edges shows that the border is drawn
    // after the subviews.
    framed->addSubview(box(Rect{0, 0, 60, 60}, blue));
    root->addSubview(framed);
    Image image = picture(*root);
    // The view spans pixels 20 to 79, so a border of 3 takes 20 to 22 and 77 to 79 in each
    // direction.
    for (Point edge : {Point{20, 50}, Point{22, 50}, Point{79, 50}, Point{50, 20}, Point{50, 79}}) {
        EXPECT_TRUE(near(at(image, edge.x, edge.y), red)) << edge.x << "," << edge.y;
    }
    EXPECT_TRUE(near(at(image, 19, 50), white)) << "nothing outside the bounds";
    EXPECT_TRUE(near(at(image, 24, 50), blue)) << "the border is over the subviews, and only its width";
}

TEST(Renderer, AHiddenViewAndEverythingInItIsNotDrawn) {
    auto root = page();
    auto parent = box(Rect{10, 10, 50, 50}, red);
    parent->addSubview(box(Rect{5, 5, 10, 10}, green));
    root->addSubview(parent);
    parent->setHidden(true);
    EXPECT_FALSE(inkBox(picture(*root), white));

    parent->setHidden(false);
    parent->subviews()[0]->setHidden(true);
    Image image = picture(*root);
    // The hidden child would cover 15 to 24, so red at (20, 20) is the parent showing where the
    // child was.
    EXPECT_TRUE(near(at(image, 20, 20), red)) << "only the hidden child is left out";
}

TEST(Renderer, AlphaHalvesTheColourAndAppliesToAGroupAsAWhole) {
    auto root = page();
    auto leaf = box(Rect{0, 0, 50, 50}, red);
    leaf->setAlpha(0.5);
    root->addSubview(leaf);
    // Two opaque children overlapping under one half-transparent parent: the overlap shows the
    // top child only, at half strength, not the two blended over each other.
    auto group = box(Rect{50, 50, 50, 50}, std::nullopt);
    group->addSubview(box(Rect{0, 0, 40, 40}, red));
    group->addSubview(box(Rect{10, 10, 40, 40}, blue));
    group->setAlpha(0.5);
    root->addSubview(group);
    Image image = picture(*root);
    EXPECT_TRUE(near(at(image, 25, 25), Color::rgba(1, 0.5, 0.5)));
    // Point (75, 75) is (25, 25) in the group, where both children lie. Blending them one by one
    // would give (0.5, 0.25, 0.75) there; drawing the group opaque first and fading the result
    // gives half blue over white.
    EXPECT_TRUE(near(at(image, 75, 75), Color::rgba(0.5, 0.5, 1))) << "the group's overlap";
    EXPECT_TRUE(near(at(image, 55, 55), Color::rgba(1, 0.5, 0.5)));
}

TEST(Renderer, ATransformTurnsTheViewAroundItsCentre) {
    auto root = page();
    auto bar = box(Rect{30, 45, 40, 10}, red);
    // Turned a quarter around its centre (50, 50), the 40 x 10 bar covers x 45 to 55 and y 30 to
    // 70. The first point below was outside the bar before the turn and the second one inside.
    bar->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    root->addSubview(bar);
    Image image = picture(*root);
    EXPECT_TRUE(near(at(image, 50, 32), red)) << "now upright";
    EXPECT_TRUE(near(at(image, 33, 50), white));
}

struct ContentModeCase {
    const char* name;
    ContentMode mode;
    Rect expectedInk;  // of a 10 x 10 image in a 100 x 50 view at the origin
};

class RendererContentModes : public ::testing::TestWithParam<ContentModeCase> {};

// The expected boxes follow from the sizes 100 x 50 and 10 x 10. Fit scales by the smaller of 10
// and 5, giving 50 x 50 and a left gap of (100 - 50) / 2 = 25. Fill scales by 10, giving 100 x
// 100, half of which is clipped. Centre keeps the size and starts at (90 / 2, 40 / 2) = (45, 20).
TEST_P(RendererContentModes, AnImageIsPlacedByItsContentMode) {
    auto root = box(Rect{0, 0, 100, 50}, std::nullopt);
    auto view = std::make_shared<ImageView>(Rect{0, 0, 100, 50});
    view->setImage(std::make_shared<const Image>(*Image::withColor(red, {10, 10})));
    view->setContentMode(GetParam().mode);
    view->setClipsToBounds(true);
    root->addSubview(view);
    Image image = picture(*root);
    EXPECT_EQ(inkBox(image, clear), GetParam().expectedInk);
    auto ink = GetParam().expectedInk;
    EXPECT_TRUE(near(at(image, ink.midX(), ink.midY()), red));
}

// Aspect fit leaves bars on both sides of a square image in a wide view; aspect fill covers the
// view, its overflow clipped.
INSTANTIATE_TEST_SUITE_P(Renderer, RendererContentModes,
                         ::testing::Values(ContentModeCase{"scaleAspectFit", ContentMode::scaleAspectFit, {25, 0, 50, 50}},
                                           ContentModeCase{"scaleAspectFill", ContentMode::scaleAspectFill, {0, 0, 100, 50}},
                                           ContentModeCase{"scaleToFill", ContentMode::scaleToFill, {0, 0, 100, 50}},
                                           ContentModeCase{"center", ContentMode::center, {45, 20, 10, 10}},
                                           ContentModeCase{"topLeft", ContentMode::topLeft, {0, 0, 10, 10}},
                                           ContentModeCase{"bottomRight", ContentMode::bottomRight, {90, 40, 10, 10}},
                                           ContentModeCase{"top", ContentMode::top, {45, 0, 10, 10}}),
                         [](const auto& entry) { return std::string(entry.param.name); });

TEST(Renderer, AScrollViewsOffsetMovesItsContentAndClipsIt) {
    auto root = page({100, 200});
    auto scroll = std::make_shared<ScrollView>(Rect{0, 50, 100, 100});
    scroll->setContentSize({100, 300});
    scroll->addSubview(box(Rect{0, 0, 100, 40}, red));
    scroll->addSubview(box(Rect{0, 120, 100, 60}, green));
    root->addSubview(scroll);
    // Content y lands at y + 50 - 30. The first block, 0 to 40, goes to 20 to 60 and shows from
    // 50; the second, 120 to 180, goes to 140 to 200 and shows up to 150.
    scroll->setContentOffset({0, 30});
    Image image = picture(*root);
    EXPECT_TRUE(near(at(image, 50, 55), red)) << "the first block, moved up by the offset";
    EXPECT_TRUE(near(at(image, 50, 61), white)) << "it ends 30 points higher";
    EXPECT_TRUE(near(at(image, 50, 141), green)) << "the second block starts at 120 - 30";
    EXPECT_TRUE(near(at(image, 50, 45), white)) << "nothing above the scroll view";
    EXPECT_TRUE(near(at(image, 50, 155), white)) << "the rest of the second block is clipped";
}

TEST(Renderer, ALayersShadowFallsOutsideByItsOffsetUnlessTheLayerClips) {
    for (bool clips : {false, true}) {
        auto root = page();
        // The card ends at 60 and its shadow at 66, so (63, 63) is in the shadow alone. A radius
        // of 0 keeps the shadow's edge sharp.
        auto card = shadowedCard(0, {6, 6});
        card->setClipsToBounds(clips);
        root->addSubview(card);
        Image image = picture(*root);
        EXPECT_TRUE(near(at(image, 40, 40), blue));
        Color beyond = at(image, 63, 63);
        // One comparison covers both runs: black is expected without clipping and must be missing
        // with it, since a layer that clips to its bounds cuts its own shadow too.
        EXPECT_EQ(near(beyond, Color::black(), 0.05), !clips) << "clips " << clips;
        EXPECT_TRUE(near(at(image, 18, 40), white)) << "not on the other side";
    }
}

TEST(Renderer, AViewsAlphaAppliesToItsShadowToo) {
    auto root = page();
    auto card = shadowedCard(0, {6, 6});
    card->setAlpha(0.5);
    root->addSubview(card);
    EXPECT_TRUE(near(at(picture(*root), 63, 63), Color::white(0.5), 0.03));
}

TEST(Renderer, AClippingViewStillDrawsWhatAnEmptySizedContainerHoldsInsideIt) {
    auto root = page();
    auto clip = box(Rect{0, 0, 100, 100}, std::nullopt);
    clip->setClipsToBounds(true);
    auto container = std::make_shared<View>(Rect{120, 10, 0, 0});  // outside, and of no size
    // In the clipping view the child starts at 120 - 100 = 20, so it is visible although its
    // container is not. A renderer that skipped a subtree by its container's frame alone would
    // lose it.
    container->addSubview(box(Rect{-100, 0, 20, 20}, red));
    clip->addSubview(container);
    auto far = box(Rect{150, 10, 20, 20}, green);
    clip->addSubview(far);
    root->addSubview(clip);
    Image image = picture(*root);
    EXPECT_TRUE(near(at(image, 30, 20), red)) << "the container's child lies inside";
}

TEST(Renderer, ABlurredShadowFadesAwayFromTheEdge) {
    auto root = page();
    auto card = shadowedCard(6, {0, 0});
    root->addSubview(card);
    Image image = picture(*root);
    // The card ends at x = 60, so these pixels are 1 and 5 points outside it. The one checked at
    // 80 is 20 points away, beyond the reach of a blur of 6.
    double nearEdge = at(image, 61, 40).red, fartherOut = at(image, 65, 40).red;
    EXPECT_LT(nearEdge, fartherOut) << "darker close to the card";
    EXPECT_LT(nearEdge, 0.9);
    EXPECT_TRUE(near(at(image, 80, 40), white));
}

TEST(Renderer, TextInkLiesInsideItsLabelsFrameAndIsAbsentWithoutText) {
    // A line count of 0 means no limit. The frame in the loop is 150 x 40, smaller than the longer
    // texts need, so the check covers cut, wrapped and overflowing text.
    struct Case {
        std::string text;
        int lines;
        TextAlignment alignment;
    };
    for (const Case& c : {Case{"Solve for x", 1, TextAlignment::left},
                          Case{"A text that is far too long for its label and is cut", 1, TextAlignment::center},
                          Case{"Two lines of text wrap inside the frame of the label", 2, TextAlignment::right},
                          Case{"Without a line limit this text needs more lines than the label is high, and what "
                               "does not fit is cut at its frame",
                               0, TextAlignment::left},
                          Case{"", 1, TextAlignment::left}}) {
        auto root = page({200, 100});
        Rect frame{20, 30, 150, 40};
        auto label = std::make_shared<Label>(frame);
        label->setText(c.text);
        label->setNumberOfLines(c.lines);
        label->setTextAlignment(c.alignment);
        root->addSubview(label);
        auto ink = inkBox(picture(*root), white);
        if (c.text.empty()) {
            EXPECT_FALSE(ink);
            continue;
        }
        ASSERT_TRUE(ink) << c.text;
        EXPECT_TRUE(contains(frame, *ink)) << c.text;
        EXPECT_GT(ink->width(), 40) << c.text;
    }
}

TEST(Renderer, ALabelDrawnAgainAfterAChangeShowsTheChange) {
    auto root = page({200, 40});
    auto label = std::make_shared<Label>(Rect{0, 0, 200, 40});
    label->setText("iii");
    root->addSubview(label);
    // Each change is followed by a drawing of the same label, so a text layout kept from the
    // drawing before would show up as the old width.
    double narrow = inkBox(picture(*root), white)->width();
    label->setText("WWWWWW");
    double wide = inkBox(picture(*root), white)->width();
    EXPECT_GT(wide, narrow * 3) << "the new text, not the layout drawn before";
    label->setFont(Font::systemFont(8));
    EXPECT_LT(inkBox(picture(*root), white)->width(), wide * 0.7) << "the new font";
    label->setFrame(Rect{0, 0, 30, 40});
    EXPECT_LE(inkBox(picture(*root), white)->maxX(), 30) << "the new width";
}

TEST(Renderer, ALabelThatAdjustsItsFontShrinksATooWideTextToItsWidthDownToTheMinimum) {
    auto root = page({300, 40});
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 40});
    label->setText("A text too wide for the label");
    root->addSubview(label);
    auto cut = inkBox(picture(*root), white);
    label->setAdjustsFontSizeToFitWidth(true);
    auto shrunk = inkBox(picture(*root), white);
    ASSERT_TRUE(cut && shrunk);
    EXPECT_LT(shrunk->height(), cut->height() * 0.8) << "a smaller font";
    EXPECT_LE(shrunk->maxX(), 100);
    EXPECT_GT(shrunk->width(), 90) << "as wide as the label";
    // Now the font may shrink to 0.9 of its size at the least. That is not enough for this text,
    // so its letters are higher than before and its end is cut.
    label->setMinimumScaleFactor(0.9);
    auto limited = inkBox(picture(*root), white);
    EXPECT_GT(limited->height(), shrunk->height()) << "no smaller than the minimum; the rest is cut";
    EXPECT_LE(limited->maxX(), 100);
}

TEST(Renderer, ALabelDrawsInItsTextColour) {
    auto root = page({200, 60});
    auto label = std::make_shared<Label>(Rect{0, 0, 200, 60});
    label->setText("\u2588\u2588\u2588");  // full blocks: solid ink
    label->setFont(Font::systemFont(40));
    label->setTextColor(red);
    root->addSubview(label);
    auto ink = inkBox(picture(*root), white);
    ASSERT_TRUE(ink);
    Image image = picture(*root);
    EXPECT_TRUE(near(at(image, ink->midX(), ink->midY()), red));
}

TEST(Renderer, AFieldShowsItsPlaceholderOnlyWhileEmpty) {
    auto root = page({200, 40});
    auto field = std::make_shared<TextField>(Rect{10, 5, 180, 30});
    field->setPlaceholder(std::string("Email"));
    root->addSubview(field);
    auto placeholder = inkBox(picture(*root), white);
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(contains(Rect{10, 5, 180, 30}, *placeholder));

    field->setText("someone@example.com");
    auto text = inkBox(picture(*root), white);
    ASSERT_TRUE(text);
    EXPECT_GT(text->width(), placeholder->width() * 2) << "the text replaced the placeholder";
}

TEST(Renderer, AFieldsTextKeepsClearOfItsBorder) {
    for (TextBorderStyle style : {TextBorderStyle::line, TextBorderStyle::bezel, TextBorderStyle::roundedRect}) {
        auto root = page({200, 40});
        auto field = std::make_shared<TextField>(Rect{10, 5, 180, 30});
        field->setBorderStyle(style);
        field->setText("Wide");
        root->addSubview(field);
        // The field starts at x = 10. Searching from 11.5 passes over the border at the edge, and
        // the text may begin no earlier than 12, two points in.
        auto ink = inkBox(picture(*root), white, Rect{11.5, 7, 170, 26});
        ASSERT_TRUE(ink) << int(style);
        EXPECT_GE(ink->minX(), 12) << int(style);
    }
}

TEST(Renderer, AViewsDrawingHookDrawsOverItsBackgroundAndUnderItsSubviews) {
    class Cross : public View {
    public:
        using View::View;
        void draw(Canvas& canvas, const Rect& rect) const override {
            // draw is const, so the rectangle it receives is kept in a mutable member and checked
            // after the picture is made.
            seen = rect;
            canvas.setFillColor(red);
            // For a view of 80 x 80 the band lies at y 35 to 45, which is 45 to 55 on the page.
            // The three points checked below are in the band, above it, and in the band under the
            // green subview.
            canvas.fillRect(Rect{0, rect.midY() - 5, rect.width(), 10});
        }
        mutable Rect seen;
    };
    auto root = page();
    auto cross = std::make_shared<Cross>(Rect{10, 10, 80, 80});
    cross->setBackgroundColor(blue);
    cross->addSubview(box(Rect{0, 0, 20, 80}, green));
    root->addSubview(cross);
    Image image = picture(*root);
    EXPECT_EQ(cross->seen, (Rect{0, 0, 80, 80}));
    EXPECT_TRUE(near(at(image, 60, 50), red));
    EXPECT_TRUE(near(at(image, 60, 20), blue));
    EXPECT_TRUE(near(at(image, 15, 50), green)) << "the subview covers the drawing";
}

TEST(Renderer, AnInnerShadowDarkensTheInsideOfItsEdgesOnly) {
    auto root = page();
    auto shade = std::make_shared<InnerShadowView>(Rect{10, 10, 80, 80});
    shade->setShadowEdges(ShadowEdges::top);
    shade->setShadowRadius(4);
    shade->setShadowOpacity(1);
    root->addSubview(shade);
    Image image = picture(*root);
    // The view's top edge is at y = 10, so this reads its first line of pixels; y = 18 is 8 points
    // in, twice the shadow's radius.
    EXPECT_LT(at(image, 50, 10.5).red, 0.8) << "dark along the top edge";
    EXPECT_GT(at(image, 50, 18).red, at(image, 50, 10.5).red) << "fading inwards";
    EXPECT_TRUE(near(at(image, 50, 50), white));
    EXPECT_TRUE(near(at(image, 50, 89), white)) << "not along the bottom";
    EXPECT_TRUE(near(at(image, 50, 8), white)) << "nothing outside";
}

TEST(Renderer, AnActivityIndicatorShowsWhileAnimatingOrWhenItDoesNotHide) {
    auto root = page({40, 40});
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::gray);
    spinner->setFrame(Rect{10, 10, 20, 20});
    root->addSubview(spinner);
    EXPECT_FALSE(inkBox(picture(*root), white)) << "stopped and hidden";
    spinner->startAnimating();
    auto ink = inkBox(picture(*root), white);
    ASSERT_TRUE(ink);
    EXPECT_TRUE(contains(Rect{10, 10, 20, 20}, *ink));
    spinner->stopAnimating();
    // Hiding when stopped is the default, which is why the first picture was empty; with it off a
    // stopped indicator is still drawn.
    spinner->setHidesWhenStopped(false);
    EXPECT_TRUE(inkBox(picture(*root), white));
}

TEST(Renderer, ASwitchShowsItsStateOnTheTrack) {
    auto root = page({60, 40});
    auto toggle = std::make_shared<Switch>(Rect{5, 5, 51, 31});
    toggle->setOnTintColor(green);
    root->addSubview(toggle);
    // The thumb and the page are both white, so x = 12 cannot be told from the page while the
    // switch is off. Turning it on moves the thumb away and uncovers the tinted track there.
    EXPECT_TRUE(near(at(picture(*root), 12, 20), white)) << "off: the thumb on the left";
    toggle->setOn(true);
    Image on = picture(*root);
    EXPECT_TRUE(near(at(on, 12, 20), green)) << "on: the track in its tint";
    EXPECT_TRUE(near(at(on, 45, 20), white)) << "and the thumb on the right";
}

TEST(Renderer, ASelectedCellIsShadedUnlessItsSelectionStyleIsNone) {
    struct Case {
        bool selected;
        TableViewCellSelectionStyle style;
        bool shaded;
    };
    for (Case c : {Case{false, TableViewCellSelectionStyle::defaultStyle, false},
                   Case{true, TableViewCellSelectionStyle::defaultStyle, true},
                   Case{true, TableViewCellSelectionStyle::none, false}}) {
        auto root = page({320, 44});
        auto cell = std::make_shared<TableViewCell>();
        cell->setSelectionStyle(c.style);
        cell->setSelected(c.selected);
        root->addSubview(cell);
        EXPECT_EQ(!near(at(picture(*root), 160, 22), white), c.shaded) << c.selected << int(c.style);
    }
}

TEST(Renderer, ACellsAccessoryIsDrawnOnTheTrailingSideOnly) {
    struct Case {
        TableViewCellAccessoryType type;
        bool tinted;
    };
    for (Case c : {Case{TableViewCellAccessoryType::disclosureIndicator, false},
                   Case{TableViewCellAccessoryType::checkmark, true},
                   Case{TableViewCellAccessoryType::detailButton, true}}) {
        auto root = page({320, 44});
        auto cell = std::make_shared<TableViewCell>();
        cell->setAccessoryType(c.type);
        root->addSubview(cell);
        Image image = picture(*root, 2);
        auto ink = inkBox(image, white);
        ASSERT_TRUE(ink) << int(c.type);
        EXPECT_GE(ink->minX(), 320 - TableViewCell::accessoryWidth) << int(c.type);
        EXPECT_NEAR(ink->midY(), 22, 1.5) << int(c.type);
        bool tintFound = false;
        // Steps of 0.5 visit each pixel of the ink box at scale 2. One pixel in the tint is
        // enough, since an accessory's edges are blended with white.
        for (double x = ink->minX(); x < ink->maxX(); x += 0.5) {
            for (double y = ink->minY(); y < ink->maxY(); y += 0.5) tintFound |= near(at(image, x, y), systemTintColor(), 0.08);
        }
        EXPECT_EQ(tintFound, c.tinted) << int(c.type);
    }
}

TEST(Renderer, ASegmentedControlFillsItsSelectedSegmentInTheTint) {
    auto root = page({300, 30});
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"One", "Two", "Three"});
    segments->setFrame(Rect{0, 0, 300, 30});
    root->addSubview(segments);
    segments->setSelectedSegmentIndex(1);
    Image image = picture(*root);
    // Three segments share 300 points, so the second runs from 100 to 200. The points checked are
    // 5 from the top, above the titles.
    EXPECT_TRUE(near(at(image, 105, 5), systemTintColor(), 0.03)) << "the second segment";
    EXPECT_TRUE(near(at(image, 50, 5), white)) << "not the first";
    EXPECT_TRUE(near(at(image, 250, 5), white)) << "nor the third";
    auto title = inkBox(image, systemTintColor(), Rect{110, 4, 80, 22});
    ASSERT_TRUE(title) << "the selected title in white over the tint";
}

TEST(Renderer, APageControlDrawsOneDotAPageAndNoneForASinglePageThatHides) {
    auto root = page({200, 20});
    auto pages = std::make_shared<PageControl>();
    pages->setFrame(Rect{0, 0, 200, 20});
    pages->setPageIndicatorTintColor(Color::white(0.6));
    pages->setCurrentPageIndicatorTintColor(Color::black());
    root->addSubview(pages);
    pages->setNumberOfPages(3);
    pages->setCurrentPage(2);
    Image image = picture(*root);
    auto ink = inkBox(image, white);
    ASSERT_TRUE(ink);
    // Three dots of 7 points set 16 apart measure, from the first left edge to the last right
    // edge, 2 x 16 + 7 = 39.
    EXPECT_NEAR(ink->width(), 2 * 16 + 7, 1);
    // Pages count from 0, so page 2 is the last of three; half a dot in from the right is its
    // centre.
    EXPECT_TRUE(near(at(image, ink->maxX() - 3.5, 10), Color::black(), 0.1)) << "the current page is the last dot";
    pages->setNumberOfPages(1);
    pages->setHidesForSinglePage(true);
    EXPECT_FALSE(inkBox(picture(*root), white));
}

TEST(Renderer, ATextViewsTextWrapsInsideItsInsetAndScrollsWithItsOffset) {
    auto root = page({120, 100});
    auto text = std::make_shared<TextView>(Rect{10, 10, 100, 80});
    text->setText("Several words that wrap over a number of lines in the view");
    root->addSubview(text);
    auto ink = inkBox(picture(*root), white);
    ASSERT_TRUE(ink);
    // The text starts 5 points in and 8 down and is 100 - 2 x 5 = 90 wide. The height is 80 - 8 =
    // 72, down to the view's edge, since wrapped text may run on below.
    EXPECT_TRUE(contains(Rect{10 + 5, 10 + 8, 90, 72}, *ink)) << "inside the inset and the line padding";
    EXPECT_GT(ink->height(), 30) << "several lines";
    text->setContentOffset({0, 12});
    auto scrolled = inkBox(picture(*root), white);
    ASSERT_TRUE(scrolled);
    // The text moves up by 12, but the view clips at y = 10: ink that began at 20 would go to 8
    // and is seen from 10.
    EXPECT_NEAR(scrolled->minY(), std::max(10.0, ink->minY() - 12), 1);
    EXPECT_GE(scrolled->minY(), 10) << "clipped to the view";
}

TEST(Renderer, AToolbarSpreadsItsItemsAroundAFlexibleSpace) {
    auto root = page({320, 44});
    auto toolbar = std::make_shared<Toolbar>(Rect{0, 0, 320, 44});
    toolbar->setBarTintColor(white);
    toolbar->setItems({std::make_shared<BarButtonItem>("Undo", BarButtonItemStyle::plain, nullptr, ""),
                       std::make_shared<BarButtonItem>(BarButtonSystemItem::flexibleSpace, nullptr, ""),
                       std::make_shared<BarButtonItem>(BarButtonSystemItem::add, nullptr, "")});
    root->addSubview(toolbar);
    Image image = picture(*root);
    // The three areas cover the full width side by side. They begin at y = 2 to leave out a line
    // along the bar's top edge.
    auto left = inkBox(image, white, Rect{0, 2, 100, 42});
    auto middle = inkBox(image, white, Rect{100, 2, 120, 42});
    auto right = inkBox(image, white, Rect{220, 2, 100, 42});
    ASSERT_TRUE(left && right);
    EXPECT_FALSE(middle) << "the space shows nothing";
    EXPECT_LT(left->minX(), 20);
    EXPECT_GT(right->maxX(), 300);
    EXPECT_TRUE(near(at(image, right->midX(), right->midY()), systemTintColor(), 0.1));
}

TEST(Renderer, SnapshotScaleGivesThePixelSize) {
    auto view = box(Rect{0, 0, 30, 20}, red);
    struct Case {
        double scale;
        int width, height;
    };
    for (Case c : {Case{1, 30, 20}, Case{3, 90, 60}, Case{0, 60, 40} /* the main screen's 2 */}) {
        auto image = snapshot(*view, c.scale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width) << c.scale;
        EXPECT_EQ(image->pixelHeight(), c.height) << c.scale;
        EXPECT_TRUE(near(image->pixel(c.width - 1, c.height - 1), red));
    }
    EXPECT_FALSE(snapshot(View(Rect{0, 0, 0, 10})));
}

TEST(Renderer, WritePNGRoundTripsThroughFromPNG) {
    auto root = page({20, 10});
    auto half = box(Rect{0, 0, 10, 10}, red);
    half->setAlpha(0.5);
    root->addSubview(half);
    // The page's white is taken away again so that the right half is fully clear and the left half
    // keeps an alpha of 0.5; both have to survive the file.
    root->setBackgroundColor(std::nullopt);
    Image image = picture(*root, 2);
    testsupport::TempDirectory folder;
    std::string path = (folder / "picture.png").string();
    ASSERT_TRUE(writePNG(image, path));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto read = Image::fromPNG(bytes, 2);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pixelWidth(), 40);
    EXPECT_EQ(read->pixelHeight(), 20);
    EXPECT_TRUE(near(read->pixel(5, 5), red.withAlpha(0.5)));
    EXPECT_TRUE(near(read->pixel(30, 5), clear));
    // The folder "missing" does not exist, and writePNG reports the failure by returning false.
    EXPECT_FALSE(writePNG(image, (folder / "missing" / "picture.png").string()));
}

}  // namespace
