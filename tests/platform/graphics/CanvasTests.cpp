/*
 * Draws on small bitmap canvases and reads pixels back to check sizes, clips, transforms, layers,
 * images and text. A typical test builds a canvas with `make`, draws in points, takes a picture
 * with `makeImage`, then probes single pixels or the box from `inkBounds`; both are in pixels, so
 * at scale 2 the expected numbers double. The largest part is a parameterised comparison that runs
 * one drawing twice, under a rounded clip made by two different calls, and demands identical
 * images. Colour, transform and clip are state of the canvas, so the order of set, save, clip,
 * draw and restore decides the result.
 */
#include "platform/graphics/Canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

namespace {

using platform::Canvas;
using platform::Color;
using platform::ImageContentMode;
using platform::Image;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;

const Color kRed = Color::rgba(1, 0, 0);
const Color kBlue = Color::rgba(0, 0, 1);
const Color kWhite = Color::white(1);

// Defaults to a clear canvas at one pixel per point, where point and pixel coordinates are the
// same numbers. The move is needed because `*canvas` is an lvalue, so returning it plainly would
// ask for a copy.
Canvas make(Size size, double scale = 1, Canvas::Opacity opacity = Canvas::Opacity::transparent) {
    auto canvas = Canvas::begin(size, opacity, scale);
    EXPECT_TRUE(canvas);
    return std::move(*canvas);
}

// Compares the whole 32-bit value with zero, so a faint antialiased pixel with an alpha of 1 out
// of 255 already counts as not clear. This is stricter than `inkBounds`, which passes over alpha
// up to 127.
bool isClear(const Image& image, int x, int y) { return image.argbAt(x, y) == 0; }

// The bounds of the pixels whose alpha is above half, in pixels; empty when there are none.
Rect inkBounds(const Image& image, const Rect& region) {
    // The box starts inside out, with the minimums at the image's size and the maximums at -1. The
    // first inked pixel therefore sets all four sides, and an x1 still at -1 means that none was
    // found. The region must lie within the image, since its coordinates go to `argbAt` without a
    // check here.
    int x0 = image.pixelWidth(), y0 = image.pixelHeight(), x1 = -1, y1 = -1;
    // The casts drop fractions and the upper bounds are exclusive, so the region {0, 0, 40, 40}
    // visits pixels 0 to 39 both ways.
    for (int y = static_cast<int>(region.minY()); y < static_cast<int>(region.maxY()); ++y) {
        for (int x = static_cast<int>(region.minX()); x < static_cast<int>(region.maxX()); ++x) {
            if ((image.argbAt(x, y) >> 24) > 127) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) return {};
    // x1 and y1 are the last inked pixels, not one past them, hence the + 1: ink from 10 to 29 is
    // 20 pixels wide.
    return {double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
}

// One side that is too long is enough for a refusal, however small the other is. At the small end,
// 0.25 points at scale 3 come to 0.75 of a pixel, which has to count as one pixel and not be cut
// down to none.
TEST(Canvas, RefusesEmptyOrHugeSizesAndBadScales) {
    EXPECT_FALSE(Canvas::begin({0, 10}));
    EXPECT_FALSE(Canvas::begin({10, 10}, Canvas::Opacity::transparent, 0));
    EXPECT_FALSE(Canvas::begin({10, 10}, Canvas::Opacity::transparent, -1));
    EXPECT_FALSE(Canvas::begin({20000, 1}));
    EXPECT_TRUE(Canvas::begin({0.25, 0.25}, Canvas::Opacity::transparent, 3)) << "a fraction of a point is a pixel";
}

// Ten by five points at scale 2 give 20 by 10 pixels, and the image divides by its scale again to
// report its size in points. An opaque canvas starts with alpha 255 and zero colour, which is why
// its untouched pixel is 0xFF000000 and not 0.
TEST(Canvas, StartsClearOrOpaqueBlackAndTakesItsScale) {
    Image clear = make({10, 5}, 2).makeImage();
    EXPECT_EQ(clear.pixelWidth(), 20);
    EXPECT_EQ(clear.pixelHeight(), 10);
    EXPECT_EQ(clear.scale(), 2);
    EXPECT_EQ(clear.size(), (Size{10, 5}));
    EXPECT_TRUE(isClear(clear, 5, 5));
    Image opaque = make({4, 4}, 1, Canvas::Opacity::opaque).makeImage();
    EXPECT_EQ(opaque.argbAt(2, 2), 0xFF000000u);
}

TEST(Canvas, FillsARectInPointsAtTheScale) {
    Canvas canvas = make({20, 20}, 2);
    canvas.setFillColor(kRed);
    // At scale 2 this covers pixels 10 to 29 across and 10 to 19 down. The probes below take the
    // first and last pixel inside and the neighbours at 30 and 9, so an error of one pixel shows.
    canvas.fillRect({5, 5, 10, 5});
    Image image = canvas.makeImage();
    EXPECT_EQ(inkBounds(image, {0, 0, 40, 40}), (Rect{10, 10, 20, 10}));
    EXPECT_TRUE(image.pixel(10, 10).isClose(kRed));
    EXPECT_TRUE(image.pixel(29, 19).isClose(kRed));
    EXPECT_TRUE(isClear(image, 30, 19));
    EXPECT_TRUE(isClear(image, 9, 10));
}

TEST(Canvas, ARoundedRectClipsItsCorners) {
    Canvas canvas = make({100, 60});
    canvas.setFillColor(kBlue);
    // The arc of the top left corner has its centre at (25, 25). The middle of pixel (11, 11) is
    // about 19.1 points from it, beyond the radius of 15, so it is clear; the middle of pixel (16,
    // 16) is about 12 away and is filled.
    canvas.fillPath(Path::roundedRect({10, 10, 80, 40}, 15));
    Image image = canvas.makeImage();
    EXPECT_TRUE(image.pixel(50, 30).isClose(kBlue)) << "inside";
    EXPECT_TRUE(image.pixel(50, 11).isClose(kBlue)) << "the top edge between the corners";
    EXPECT_TRUE(image.pixel(11, 30).isClose(kBlue)) << "the left edge between the corners";
    EXPECT_TRUE(isClear(image, 11, 11)) << "the corner is cut";
    EXPECT_TRUE(isClear(image, 88, 48));
    EXPECT_TRUE(isClear(image, 5, 30)) << "outside";
    EXPECT_TRUE(image.pixel(16, 16).isClose(kBlue)) << "inside the corner's arc";
    // A radius larger than half the side makes a capsule, not a bow tie.
    Canvas capsule = make({100, 60});
    capsule.setFillColor(kBlue);
    // The radius has to come down to 20, half of the shorter side, which puts the left arc's
    // centre at (30, 30). The middle of pixel (12, 30) is then some 17.5 points away and filled,
    // while that of (14, 12) is over 23 away and clear.
    capsule.fillPath(Path::roundedRect({10, 10, 80, 40}, 500));
    Image pill = capsule.makeImage();
    EXPECT_TRUE(pill.pixel(50, 30).isClose(kBlue));
    EXPECT_TRUE(pill.pixel(12, 30).isClose(kBlue));
    EXPECT_TRUE(isClear(pill, 14, 12));
}

// clipRoundedRect gives the pixels of clipping to the rounded path, whatever is drawn under it and
// wherever: sweeps of fills, strokes, texts and images over the whole clip and past it (clear of
// the corners, into them, over the edges), clips and layers inside it, at scales that put its
// edges between pixels.
struct RoundedClipCase {
    // Becomes the last part of the test's name through the function at the end of the suite, so it
    // has to be unique and made of characters that GoogleTest accepts in a name: letters and
    // digits, without spaces.
    std::string name;
    double scale;
    Rect clip;
    double radius;
    // Runs twice, on two fresh canvases, and must draw the same both times: a random value or a
    // counter kept between calls would show up as differing pixels. It starts with the clip
    // already set and inside a save that the caller restores.
    std::function<void(Canvas&)> draw;
};

// Positions every `step` points over the clip and a little past it.
template <class Each>
void sweep(const Rect& area, double step, Each each) {
    // The index counts on from row to row, so it depends on the area and the step alone and gives
    // both drawings the same colours. For kClip with a step of 1.3, x runs from 2.3 to just under
    // 62.3 and y from 0.6 to just under 44.6.
    int i = 0;
    for (double y = area.minY() - 5; y < area.maxY() + 5; y += step) {
        for (double x = area.minX() - 5; x < area.maxX() + 5; x += step) each(Point{x, y}, i++);
    }
}

// The three remainders repeat together only after 7 * 5 * 3 = 105 indices, so neighbouring shapes
// differ in colour. Index 8 gives red 1/6, green 3/4 and blue 1. With an alpha below 1,
// overlapping shapes mix, and a pixel keeps a trace of what was drawn under the last shape.
Color tone(int i, double alpha) { return Color::rgba((i % 7) / 6.0, (i % 5) / 4.0, (i % 3) / 2.0, alpha); }

class RoundedClipPixels : public testing::TestWithParam<RoundedClipCase> {};

TEST_P(RoundedClipPixels, AreThoseOfClippingToItsPath) {
    const RoundedClipCase& c = GetParam();
    // Both drawings go through this one lambda, so the call that sets the clip is the only
    // difference between them.
    auto draw = [&](bool rounded) {
        Canvas canvas = make({80, 60}, c.scale);
        // A light background under the clip lets the antialiased edge blend with something, and
        // makes parts that are wrongly cut or wrongly drawn stand out from it.
        canvas.setFillColor(Color::white(0.9));
        canvas.fillRect({0, 0, 80, 60});
        canvas.save();
        if (rounded) {
            canvas.clipRoundedRect(c.clip, c.radius);
        } else {
            canvas.clip(Path::roundedRect(c.clip, c.radius));
        }
        c.draw(canvas);
        canvas.restore();
        // Drawn after the clip ends: not cut.
        canvas.setFillColor(kRed);
        canvas.fillRect({0, 0, 4, 4});
        return canvas.makeImage();
    };
    // The path clip is the reference and `clipRoundedRect` is what gets measured against it.
    Image expected = draw(false), actual = draw(true);
    // Has to stop the test on a mismatch, because the loop below reads both images with the width
    // and height of the first.
    ASSERT_EQ(expected.argb().size(), actual.argb().size());
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < expected.pixelHeight(); ++y) {
        for (int x = 0; x < expected.pixelWidth(); ++x) {
            // Compares the raw values with no tolerance: a difference of one step in a single
            // channel counts. The first such pixel is kept for the message, since a bare count
            // would not tell whether a corner, an edge or the inside went wrong.
            if (expected.argbAt(x, y) == actual.argbAt(x, y)) continue;
            if (differing++ == 0) firstX = x, firstY = y;
        }
    }
    EXPECT_EQ(differing, 0) << "first at pixel " << firstX << "," << firstY;
    // At scale 2 the last square covers pixels 0 to 7, outside the clips of these cases. It is red
    // only if `restore` lifted the clip. Checking one image is enough, as the other was just found
    // to be equal.
    EXPECT_TRUE(expected.pixel(1, 1).isClose(kRed));
}

// The fractions keep the edges off the pixel grid. At scale 2 the left edge falls at 14.6 and the
// top at 11.2, so the clip's sides cover their pixels partly and the blending along them gets
// compared too.
const Rect kClip{7.3, 5.6, 50, 34};

INSTANTIATE_TEST_SUITE_P(
    Canvas, RoundedClipPixels,
    testing::Values(
        RoundedClipCase{"SquaresSweptOverIt", 2, kClip, 9,
                        [](Canvas& canvas) {
                            // The step is less than half the side of a square, so a point inside
                            // is painted several times over. A small error in edge coverage thus
                            // adds up instead of being lost in one rounding.
                            sweep(kClip, 1.3, [&](Point p, int i) {
                                canvas.setFillColor(tone(i, 0.4));
                                canvas.fillRect({p.x, p.y, 3, 3});
                            });
                        }},
        RoundedClipCase{"CirclesSweptOverItAtAThirdOfAPoint", 3, kClip.offsetBy(0.37, 0.61), 12,
                        [](Canvas& canvas) {
                            sweep(kClip, 1.7, [&](Point p, int i) {
                                canvas.setFillColor(tone(i, 0.5));
                                canvas.fillPath(Path::ellipse({p.x, p.y, 2.5, 2.5}));
                            });
                        }},
        RoundedClipCase{"ThickStrokesWithMitersAndSquareCaps", 2, kClip, 10,
                        [](Canvas& canvas) {
                            canvas.setLineWidth(2.5);
                            canvas.setLineCap(platform::LineCap::square);
                            sweep(kClip, 3.1, [&](Point p, int i) {
                                canvas.setStrokeColor(tone(i, 0.6));
                                Path spike;
                                // The two legs meet in a tip of about 23 degrees, and the square
                                // caps reach 1.25 points, half the line width, past the open ends.
                                // Ink therefore lands outside the box of the three points, which
                                // matters if a drawing is judged clear of the corners by its
                                // points alone.
                                spike.moveTo(p).lineTo({p.x + 3, p.y + 0.6}).lineTo({p.x, p.y + 1.2});
                                canvas.strokePath(spike);
                            });
                        }},
        RoundedClipCase{"TextSweptOverIt", 2, kClip, 9,
                        [](Canvas& canvas) {
                            // Laid out once and drawn at many positions, so the sweep varies where
                            // the glyphs fall on the pixel grid and not how the text is measured.
                            platform::TextLayout text("Wg", platform::Font::systemFont(7));
                            sweep(kClip, 2.3, [&](Point p, int i) { canvas.drawText(text, p, tone(i, 0.8)); });
                        }},
        RoundedClipCase{"LargeTightTextAtAThirdOfAPoint", 3, kClip.offsetBy(0.37, 0.61), 12,
                        [](Canvas& canvas) {
                            platform::TextLayout text("AVAWff", platform::Font::boldSystemFont(15));
                            sweep(kClip, 4.3, [&](Point p, int i) { canvas.drawText(text, p, tone(i, 0.7)); });
                        }},
        RoundedClipCase{"ALineOfTextInTheMiddleAndOneAcrossTheTop", 2, kClip, 9,
                        [](Canvas& canvas) {
                            // The rect starts 10 points below the clip's top and ends 10 above its
                            // bottom, beyond the reach of the 9-point corners, so it meets the
                            // straight sides only. The second text does the opposite: its rect
                            // starts above and left of the clip and runs past the right side,
                            // across both top corners.
                            canvas.drawText("Go 12", {kClip.minX(), kClip.minY() + 10, kClip.width(), 14},
                                            platform::Font::systemFont(13), kBlue,
                                            {.alignment = platform::TextAlignment::center});
                            canvas.drawText("Top of the card", {kClip.minX() - 2, kClip.minY() - 4, 60, 14},
                                            platform::Font::boldSystemFont(12), kRed);
                        }},
        RoundedClipCase{"ImagesSweptOverItAndOneFillingIt", 2, kClip, 9,
                        [](Canvas& canvas) {
                            Image dot = *Image::withColor(Color::rgba(0.2, 0.6, 0.3, 0.7), {4, 4}, 2);
                            // The 4-point image goes into squares of 3.5 points, so it is
                            // resampled as well as clipped.
                            sweep(kClip, 2.9, [&](Point p, int) { canvas.drawImage(dot, {p.x, p.y, 3.5, 3.5}); });
                            // Filling 50 x 34 from 10 x 5 takes the larger factor, 6.8, and gives
                            // 68 x 34. The 9 points too many on either side are cut to the rect,
                            // and that cut has to work together with the rounded one.
                            canvas.drawImage(*Image::withColor(kBlue.withAlpha(0.3), {10, 5}), kClip,
                                             ImageContentMode::aspectFill);
                        }},
        RoundedClipCase{"ClearedSquares", 2, kClip, 9,
                        [](Canvas& canvas) {
                            // Clearing is bound by the clip like painting is. Squares across the
                            // edge must leave the background outside it as it was, and the partly
                            // covered pixels have to come out the same for both kinds of clip.
                            sweep(kClip, 4.3, [&](Point p, int) { canvas.clearRect({p.x, p.y, 2, 2}); });
                        }},
        RoundedClipCase{"RoundedAndCurvedClipsInsideIt", 2, kClip, 9,
                        [](Canvas& canvas) {
                            canvas.save();
                            // In this inset and the next the two amounts have opposite signs, so
                            // each shape reaches past the outer clip one way and falls short of it
                            // the other. The clips cross instead of nesting, and the result must
                            // be their common part.
                            canvas.clipRoundedRect(kClip.insetBy(-3, 4), 6);
                            canvas.clip(Path::ellipse(kClip.insetBy(2, -2)));
                            sweep(kClip, 1.9, [&](Point p, int i) {
                                canvas.setFillColor(tone(i, 0.5));
                                canvas.fillRect({p.x, p.y, 2.5, 2.5});
                            });
                            canvas.restore();
                            canvas.save();
                            canvas.clip(Rect{kClip.minX() + 3, kClip.minY(), 30, 40});
                            // This rounded rect spans x from 27.3 to 67.3, but the plain clip
                            // before it ends at 40.3, so its right corners are cut off. Its top,
                            // at 1.6, lies above the outer clip's 5.6. What remains is a shape
                            // with some round and some straight corners.
                            canvas.clipRoundedRect({kClip.minX() + 20, kClip.minY() - 4, 40, 30}, 8);
                            sweep(kClip, 2.1, [&](Point p, int i) {
                                canvas.setFillColor(tone(i + 3, 0.5));
                                canvas.fillRect({p.x, p.y, 2.5, 2.5});
                            });
                            canvas.restore();
                            // Both inner clips are gone by now, so this sweep shows whether the
                            // outer rounded clip came back whole after being narrowed twice.
                            sweep(kClip, 3.7, [&](Point p, int i) {
                                canvas.setFillColor(tone(i + 1, 0.5));
                                canvas.fillRect({p.x, p.y, 2, 2});
                            });
                        }},
        RoundedClipCase{"ATurnedTransformAndATurnedClip", 2, kClip, 9,
                        [](Canvas& canvas) {
                            canvas.save();
                            // Moving there, turning and moving back makes (30, 20) the fixed point
                            // of the turn, which keeps the sweep over the clip. The case's own
                            // clip was set before the turn and stays upright, while the one set
                            // further down is turned by the same 0.4 radians, about 23 degrees.
                            canvas.translate(30, 20);
                            canvas.rotate(0.4);
                            canvas.translate(-30, -20);
                            sweep(kClip, 2.3, [&](Point p, int i) {
                                canvas.setFillColor(tone(i, 0.5));
                                canvas.fillRect({p.x, p.y, 2.5, 2.5});
                            });
                            platform::TextLayout text("Wg", platform::Font::systemFont(7));
                            sweep(kClip, 3.1, [&](Point p, int i) { canvas.drawText(text, p, tone(i, 0.8)); });
                            canvas.clipRoundedRect(kClip.insetBy(8, 6), 5);
                            canvas.setFillColor(kBlue.withAlpha(0.5));
                            canvas.fillRect(kClip);
                            canvas.restore();
                        }},
        RoundedClipCase{"TransparencyLayersInsideIt", 2, kClip, 9,
                        [](Canvas& canvas) {
                            // Opacities multiply through nested layers: the opaque red drawn in
                            // the inner layer at 0.5 reaches the canvas at 0.5 * 0.6 = 0.3. The
                            // outer clip applies as well, and must not take effect twice on its
                            // partly covered edge pixels.
                            canvas.beginTransparencyLayer(0.6);
                            sweep(kClip, 2.2, [&](Point p, int i) {
                                canvas.setFillColor(tone(i, 0.7));
                                canvas.fillRect({p.x, p.y, 3, 3});
                            });
                            platform::TextLayout text("Wg", platform::Font::systemFont(7));
                            sweep(kClip, 2.9, [&](Point p, int i) { canvas.drawText(text, p, tone(i, 0.8)); });
                            canvas.save();
                            canvas.clipRoundedRect(kClip.insetBy(5, 5), 7);
                            canvas.beginTransparencyLayer(0.5);
                            canvas.setFillColor(kRed);
                            canvas.fillRect(kClip);
                            canvas.endTransparencyLayer();
                            // The layer's save closes with it, and its clip with it.
                            canvas.endTransparencyLayer();
                            canvas.setFillColor(kBlue.withAlpha(0.3));
                            canvas.fillRect(kClip.insetBy(-4, -4));
                        }},
        RoundedClipCase{"ACapsule", 2, {10.25, 10.25, 40, 16}, 100,
                        [](Canvas& canvas) {
                            sweep(kClip, 1.5, [&](Point p, int i) {
                                canvas.setFillColor(tone(i, 0.4));
                                canvas.fillRect({p.x, p.y, 3, 3});
                            });
                        }}),
    [](const testing::TestParamInfo<RoundedClipCase>& param) { return param.param.name; });

TEST(Canvas, StrokesWithTheLineWidthAndEvenOddLeavesAHole) {
    Canvas canvas = make({60, 60});
    canvas.setStrokeColor(kRed);
    canvas.setLineWidth(4);
    // The outline has a radius of 20 and the line is 4 wide, so ink lies between 18 and 22 points
    // from the centre (30, 30). The middle of pixel (30, 10) is about 19.5 away, that of (30, 5)
    // about 24.5.
    canvas.strokePath(Path::ellipse({10, 10, 40, 40}));
    Image ring = canvas.makeImage();
    EXPECT_TRUE(ring.pixel(30, 10).isClose(kRed)) << "on the outline";
    EXPECT_TRUE(isClear(ring, 30, 30)) << "a stroke does not fill";
    EXPECT_TRUE(isClear(ring, 30, 5));

    Canvas donut = make({60, 60});
    donut.setFillColor(kRed);
    Path path = Path::rect({0, 0, 60, 60});
    path.append(Path::rect({20, 20, 20, 20}));
    // A point in the inner square lies inside two outlines. Even-odd counts two and leaves it
    // empty; non-zero adds up the turns, gets 2 and fills it. The same path serves both canvases,
    // so the rule alone makes the difference.
    donut.fillPath(path, platform::FillRule::evenOdd);
    Image holed = donut.makeImage();
    EXPECT_TRUE(holed.pixel(5, 5).isClose(kRed));
    EXPECT_TRUE(isClear(holed, 30, 30));
    Canvas solid = make({60, 60});
    solid.setFillColor(kRed);
    solid.fillPath(path, platform::FillRule::nonZero);
    EXPECT_TRUE(solid.makeImage().pixel(30, 30).isClose(kRed)) << "both squares turn the same way";
}

TEST(Canvas, ArcsRunClockwiseAsSeenOnTheScreen) {
    // A clockwise half circle from the left to the right goes over the top (y points down).
    Canvas canvas = make({40, 40});
    canvas.setFillColor(kRed);
    Path half;
    // Starting at the centre adds a line to the arc's start at (5, 20), and closing adds one back
    // from its end at (35, 20). Both lie on the diameter, so the path encloses just the half disc.
    half.moveTo({20, 20}).arc({20, 20}, 15, std::numbers::pi, 0, true).close();
    canvas.fillPath(half);
    Image image = canvas.makeImage();
    EXPECT_TRUE(image.pixel(20, 10).isClose(kRed));
    EXPECT_TRUE(isClear(image, 20, 30));
    Canvas other = make({40, 40});
    other.setFillColor(kRed);
    Path under;
    // Same start and end angles with the last flag turned round, so the arc takes the other way
    // and fills the lower half.
    under.moveTo({20, 20}).arc({20, 20}, 15, std::numbers::pi, 0, false).close();
    other.fillPath(under);
    Image below = other.makeImage();
    EXPECT_TRUE(below.pixel(20, 30).isClose(kRed));
    EXPECT_TRUE(isClear(below, 20, 10));
}

TEST(Canvas, ClipSaveAndRestore) {
    Canvas canvas = make({40, 40});
    // Set before the save, so that red is the colour `restore` has to bring back after blue was
    // set inside.
    canvas.setFillColor(kRed);
    canvas.save();
    canvas.clip(Rect{0, 0, 20, 40});
    canvas.setFillColor(kBlue);
    canvas.fillRect({0, 0, 40, 20});
    canvas.restore();
    // Reaches across the full width on purpose of the last check: pixel (30, 30) lies right of the
    // old clip and is red only when clip and colour were both restored.
    canvas.fillRect({0, 20, 40, 20});
    canvas.restore();  // without a save: nothing happens
    Image image = canvas.makeImage();
    EXPECT_TRUE(image.pixel(10, 10).isClose(kBlue));
    EXPECT_TRUE(isClear(image, 30, 10)) << "cut by the clip";
    EXPECT_TRUE(image.pixel(30, 30).isClose(kRed)) << "the clip and the colour came back with restore";
}

TEST(Canvas, TransformsMoveWhatIsDrawn) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*apply)(Canvas&);
        Rect expected;  // where a 10 x 10 square at the origin lands, in pixels
    } cases[] = {
        {"translate", [](Canvas& c) { c.translate(20, 5); }, {20, 5, 10, 10}},
        {"scale", [](Canvas& c) { c.scaleBy(2, 3); }, {0, 0, 20, 30}},
        {"rotate a quarter", [](Canvas& c) { c.translate(40, 0); c.rotate(std::numbers::pi / 2); }, {30, 0, 10, 10}},
        {"concat", [](Canvas& c) { c.concat(platform::AffineTransform::translation(5, 7)); }, {5, 7, 10, 10}},
        {"not invertible", [](Canvas& c) { c.concat(platform::AffineTransform::scale(0, 1)); }, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        Canvas canvas = make({50, 50});
        // Later calls act first on the points drawn. In the quarter turn a point (x, y) goes to
        // (-y, x) and is then moved by 40, so the square lands on x 30 to 40 and y 0 to 10. A
        // scale of 0 would flatten the plane and cannot be undone, so it is left out and the
        // square stays where it was.
        c.apply(canvas);
        canvas.setFillColor(kRed);
        canvas.fillRect({0, 0, 10, 10});
        EXPECT_EQ(inkBounds(canvas.makeImage(), {0, 0, 50, 50}), c.expected) << c.name;
    }
    Canvas canvas = make({10, 10}, 2);
    canvas.translate(3, 4);
    EXPECT_EQ(canvas.currentTransform(), platform::AffineTransform::translation(3, 4))
        << "the transform is in points, without the scale";
}

TEST(Canvas, AlphaAndTransparencyLayers) {
    Canvas canvas = make({30, 10});
    canvas.setAlpha(0.5);
    canvas.setFillColor(kRed);
    canvas.fillRect({0, 0, 10, 10});
    // Back to full alpha before the layer opens, so that the layer's 0.5 alone fades the blue
    // squares.
    canvas.setAlpha(1);
    // Two overlapping squares in a layer at 0.5: the overlap is not darker than the rest.
    canvas.beginTransparencyLayer(0.5);
    canvas.setFillColor(kBlue);
    canvas.fillRect({10, 0, 15, 10});
    // The squares share x from 15 to 25. Drawn one by one at 0.5 they would reach an alpha of 0.75
    // there; the layer first joins them at full strength and fades the result once, so pixel 20
    // matches pixel 12.
    canvas.fillRect({15, 0, 15, 10});
    canvas.endTransparencyLayer();
    Image image = canvas.makeImage();
    EXPECT_NEAR(image.pixel(5, 5).alpha, 0.5, 0.01);
    EXPECT_NEAR(image.pixel(12, 5).alpha, 0.5, 0.01);
    EXPECT_NEAR(image.pixel(20, 5).alpha, 0.5, 0.01);
}

TEST(Canvas, ClearRectMakesPixelsClear) {
    Canvas canvas = make({20, 20});
    canvas.setFillColor(kRed);
    canvas.fillRect({0, 0, 20, 20});
    // Takes pixels 5 to 9 both ways back to zero, whatever fill colour is set. Filling with a
    // clear colour could not do this, since blending nothing over red leaves red.
    canvas.clearRect({5, 5, 5, 5});
    Image image = canvas.makeImage();
    EXPECT_TRUE(isClear(image, 7, 7));
    EXPECT_TRUE(image.pixel(12, 12).isClose(kRed));
}

TEST(Canvas, ValuesThatAreNotFiniteAreLeftOutAndDrawingGoesOn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Canvas canvas = make({20, 20});
    canvas.setFillColor(kRed);
    canvas.fillRect({nan, 0, 5, 5});
    canvas.fillRect({0, 0, inf, 5});
    Path bad;
    bad.moveTo({0, 0}).arc({10, 10}, nan, 0, 1);
    canvas.strokePath(bad);
    // The next three calls would spoil everything drawn later if they were accepted: two are not
    // finite and the third flattens x to nothing. The identity check at the end shows that none of
    // them stayed.
    canvas.translate(nan, 0);
    canvas.rotate(inf);
    canvas.scaleBy(0, 1);
    canvas.drawText("x", {nan, 0, 10, 10}, platform::Font::systemFont(12), kRed);
    canvas.drawImage(*Image::withColor(kBlue, {2, 2}), {0, 0, nan, 5});
    canvas.save();
    // Unlike the calls above, a clip to a bad path is not simply skipped: it lets nothing through.
    // That is why the fill of the whole canvas after it still leaves pixel (2, 2) clear, and why
    // it sits between save and restore.
    canvas.clip(bad);
    canvas.fillRect({0, 0, 20, 20});
    canvas.restore();
    EXPECT_TRUE(isClear(canvas.makeImage(), 2, 2)) << "nothing was drawn so far";
    canvas.fillRect({10, 10, 5, 5});
    Image image = canvas.makeImage();
    EXPECT_TRUE(image.pixel(12, 12).isClose(kRed)) << "the canvas still draws, without a stray transform";
    EXPECT_EQ(canvas.currentTransform(), platform::AffineTransform::identity());
}

TEST(ImageRect, PlacesTheImageForEachMode) {
    Rect bounds{0, 0, 100, 50};
    Size wide{40, 10};
    EXPECT_EQ(platform::imageRect(ImageContentMode::scaleToFill, wide, bounds), bounds);
    // The factors are 100 / 40 = 2.5 and 50 / 10 = 5. Fitting takes the smaller one, giving 100 x
    // 25 with 12.5 above and below. Filling takes the larger, giving 200 x 50 with 50 hanging over
    // at each side.
    EXPECT_EQ(platform::imageRect(ImageContentMode::aspectFit, wide, bounds), (Rect{0, 12.5, 100, 25}));
    EXPECT_EQ(platform::imageRect(ImageContentMode::aspectFill, wide, bounds), (Rect{-50, 0, 200, 50}));
    EXPECT_EQ(platform::imageRect(ImageContentMode::center, wide, bounds), (Rect{30, 20, 40, 10}));
    // An image without a size has no aspect ratio to keep and would mean dividing by zero, so the
    // bounds come back unchanged.
    EXPECT_EQ(platform::imageRect(ImageContentMode::aspectFit, {0, 0}, bounds), bounds);
}

TEST(Canvas, DrawsAnImageAspectFitWithLetterboxBands) {
    Canvas canvas = make({100, 50}, 1, Canvas::Opacity::opaque);
    canvas.setFillColor(kWhite);
    canvas.fillRect({0, 0, 100, 50});
    Image tall = *Image::withColor(kRed, {10, 20}, 2);  // 10 x 20 points
    canvas.drawImage(tall, {0, 0, 100, 50}, ImageContentMode::aspectFit);
    Image image = canvas.makeImage();
    // 25 x 50 points in the middle: x from 37.5 to 62.5.
    EXPECT_TRUE(image.pixel(50, 25).isClose(kRed));
    // The image's edges run through the middle of pixels 37 and 62, which come out mixed, so the
    // probes stay a pixel or more clear of them.
    EXPECT_TRUE(image.pixel(39, 1).isClose(kRed));
    EXPECT_TRUE(image.pixel(61, 48).isClose(kRed));
    EXPECT_TRUE(image.pixel(36, 25).isClose(kWhite)) << "left band";
    EXPECT_TRUE(image.pixel(64, 25).isClose(kWhite)) << "right band";
    EXPECT_TRUE(image.pixel(2, 2).isClose(kWhite));
}

TEST(Canvas, AspectFillIsCutToTheRectAndOrientationIsApplied) {
    Canvas canvas = make({60, 60});
    Image wide = *Image::withColor(kBlue, {40, 10});
    // Filling 20 x 20 from 40 x 10 takes a factor of 2 and gives 80 x 20, of which 30 points at
    // either side have to be cut away.
    canvas.drawImage(wide, {20, 20, 20, 20}, ImageContentMode::aspectFill);
    Image image = canvas.makeImage();
    EXPECT_EQ(inkBounds(image, {0, 0, 60, 60}), (Rect{20, 20, 20, 20}));

    // A 2 x 1 image, red on the left and blue on the right, shown turned clockwise: red on top.
    Image stored = *Image::fromPixels(2, 1, {platform::premultipliedARGB(kRed), platform::premultipliedARGB(kBlue)});
    Canvas turned = make({1, 2});
    // Without interpolation the two pixels keep their pure colours; smoothing could blend red and
    // blue in an image this small.
    turned.setInterpolationQuality(platform::InterpolationQuality::none);
    turned.drawImage(stored.withOrientation(platform::ImageOrientation::right), Point{0, 0});
    Image shown = turned.makeImage();
    EXPECT_TRUE(shown.pixel(0, 0).isClose(kRed));
    EXPECT_TRUE(shown.pixel(0, 1).isClose(kBlue));
}

TEST(Canvas, DrawnTextLeavesInkInsideItsRect) {
    Canvas canvas = make({200, 80}, 2);
    Rect label{20, 10, 160, 30};
    canvas.drawText("Sign in", label, platform::Font::boldSystemFont(20), kRed);
    Image image = canvas.makeImage();
    Rect ink = inkBounds(image, {0, 0, 400, 160});
    ASSERT_FALSE(ink.isEmpty()) << "the text drew something";
    // The label's rect times the scale of 2, since the ink is measured in pixels.
    Rect labelPixels{40, 20, 320, 60};
    EXPECT_GE(ink.minX(), labelPixels.minX());
    EXPECT_GE(ink.minY(), labelPixels.minY());
    EXPECT_LE(ink.maxX(), labelPixels.maxX());
    EXPECT_LE(ink.maxY(), labelPixels.maxY());
    // The ink matches what the layout measured, at the scale.
    platform::TextLayout layout("Sign in", platform::Font::boldSystemFont(20), {.width = 160});
    // The layout uses the label's width of 160 points, so both measure the same line. A few pixels
    // of slack are needed because `inkBounds` ignores edge pixels of half alpha or less and counts
    // whole pixels.
    EXPECT_NEAR(ink.width(), layout.inkRect().width() * 2, 3);
    EXPECT_NEAR(ink.minX(), (label.minX() + layout.inkRect().minX()) * 2, 2);
}

TEST(Canvas, TextIsCutToItsRect) {
    Canvas canvas = make({100, 100});
    platform::TextLayoutOptions options;
    options.numberOfLines = 0;
    // A line of the system font at 17 points is close to 20 points high, so the rect has room for
    // about one, while the text is far too long for 60 points. What does not fit must not be
    // painted below or beside the rect.
    canvas.drawText("one two three four five six seven eight nine ten", {0, 0, 60, 20},
                    platform::Font::systemFont(17), kRed, options);
    Image image = canvas.makeImage();
    Rect ink = inkBounds(image, {0, 0, 100, 100});
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.maxY(), 20);
    EXPECT_LE(ink.maxX(), 60);
}

TEST(Canvas, RightToLeftTextDrawsAtTheRightOfItsRect) {
    Canvas canvas = make({200, 30});
    canvas.drawText("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", {0, 0, 200, 30}, platform::Font::systemFont(17), kRed);
    Rect ink = inkBounds(canvas.makeImage(), {0, 0, 200, 30});
    ASSERT_FALSE(ink.isEmpty());
    // No alignment is given, so the writing direction has to choose the side. Ink from a
    // left-aligned start would begin near 0, far below the limit of 120.
    EXPECT_GT(ink.minX(), 120);
}

// A picture with shapes, an image and text, written to /tmp for a person to look at.
TEST(Canvas, WritesAPictureOfShapesImageAndText) {
    Canvas canvas = make({240, 160}, 2, Canvas::Opacity::opaque);
    canvas.setFillColor(kWhite);
    canvas.fillRect({0, 0, 240, 160});
    canvas.setFillColor(*Color::fromHex("#DE2745"));
    canvas.fillRect({0, 0, 240, 44});
    canvas.drawText("Account", {0, 10, 240, 30}, platform::Font::preferredFont(platform::TextStyle::headline), kWhite,
                    {.alignment = platform::TextAlignment::center});
    canvas.setFillColor(*Color::fromHex("#1E88E5"));
    canvas.fillPath(Path::roundedRect({16, 60, 100, 40}, 10));
    canvas.setStrokeColor(*Color::fromHex("#4f4f4f"));
    canvas.setLineWidth(3);
    canvas.strokePath(Path::ellipse({136, 56, 48, 48}));
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 16; ++y) {
        // Dividing by 31 and 15, the last column and row, makes red and green run over the full
        // range from 0 to 1. The pixels go in row by row, the order `fromPixels` is given them.
        for (int x = 0; x < 32; ++x) pixels.push_back(platform::premultipliedARGB(Color::rgba(x / 31.0, y / 15.0, 0.6)));
    }
    canvas.drawImage(*Image::fromPixels(32, 16, pixels), {196, 56, 32, 48}, ImageContentMode::aspectFit);
    canvas.drawText("Sign in with your e-mail to keep your notebook", {16, 112, 208, 44},
                    platform::Font::preferredFont(platform::TextStyle::footnote), Color::black(), {.numberOfLines = 2});
    canvas.drawText("A single line that is far too long to fit", {16, 146, 120, 14},
                    platform::Font::preferredFont(platform::TextStyle::caption2), Color::black(), {.numberOfLines = 1});
    canvas.drawText("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D x\xC2\xB2", {140, 144, 84, 16},
                    platform::Font("DejaVu Serif", 13, platform::FontTraits::italic), *Color::fromHex("#DE2745"));
    Image image = canvas.makeImage();
    auto png = image.pngData();
    ASSERT_TRUE(png);
    // The stream is a temporary, so the file is closed at the end of this statement.
    std::ofstream("/tmp/norvalix-graphics-canvas.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    auto back = Image::fromPNG(*png, 2);
    ASSERT_TRUE(back);
    // An exact match is possible because the canvas is opaque: PNG keeps colours without
    // premultiplied alpha, and at full alpha the conversion there and back loses nothing.
    EXPECT_EQ(back->argb(), image.argb());
}

}  // namespace
