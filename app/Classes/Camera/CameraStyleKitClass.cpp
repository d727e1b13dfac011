/*
 * Draws the camera controls as vector shapes placed by fractions of the frame they are given, so
 * the shapes scale with the view while the 3-point outlines do not. group() gives the rectangle a
 * shape keeps to, at() places points inside it, and fillGlyph() paints a finished path white. Each
 * drawing runs between a save and a restore of the canvas, so its colours, widths and transforms
 * do not leak into the next. Nothing is kept from one drawing to another.
 */
#include "Classes/Camera/CameraStyleKitClass.hpp"

#include "Classes/Utils/Localization.hpp"

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/TextLayout.hpp"

#include <cmath>
#include <numbers>

namespace norvalix {

using platform::Canvas;
using platform::Color;
using platform::FillRule;
using platform::Path;
using platform::Point;
using platform::Rect;

namespace {

// Opaque, so a glyph's translucency comes only from the transparency layer its caller has opened.
const Color kWhite = Color::rgba(1, 1, 1, 1);
const Color kMidGrey = Color::rgba(0.521, 0.521, 0.521, 1);

// The group rectangle of a drawing: edges at fractions of the frame, snapped to whole points.
Rect group(const Rect& frame, double left, double top, double right, double bottom) {
    // The edges are rounded, not the size: a 60-point width with 0.037 and 0.963 gives 2.22 and
    // 57.78, so edges at 2 and 58 and a width of 56. Only the offsets become whole; a fractional
    // frame origin stays fractional.
    const double x0 = frame.minX() + std::floor(frame.width() * left + 0.5);
    const double y0 = frame.minY() + std::floor(frame.height() * top + 0.5);
    const double x1 = frame.minX() + std::floor(frame.width() * right + 0.5);
    const double y1 = frame.minY() + std::floor(frame.height() * bottom + 0.5);
    return {x0, y0, x1 - x0, y1 - y0};
}

// A point at fractions of a rectangle.
Point at(const Rect& r, double fx, double fy) { return {r.minX() + r.width() * fx, r.minY() + r.height() * fy}; }

// Leaves its fill colour and miter limit set on the canvas, so call it between save and restore.
// Under the even-odd rule a region covered by two subpaths is left empty.
void fillGlyph(Canvas& canvas, const Path& path) {
    canvas.setMiterLimit(4);
    canvas.setFillColor(kWhite);
    canvas.fillPath(path, FillRule::evenOdd);
}

}  // namespace

void CameraStyleKitClass::drawCameraShutterWithFrame(Canvas& canvas, const Rect& frame) {
    const Rect circle = group(frame, 0.037, 0.035, 0.963, 0.965);
    canvas.save();
    // The layer fades fill and ring as one. Inside it the opaque ring hides the edge of the fill;
    // the fill, itself at 0.62, ends up at about 0.38 (0.62 x 0.62).
    canvas.beginTransparencyLayer(0.62);
    const Path oval = Path::ellipse(circle);
    canvas.setFillColor(Color::rgba(0.812, 0.812, 0.812, 0.62));
    canvas.fillPath(oval, FillRule::evenOdd);
    canvas.setStrokeColor(kWhite);
    // Half the stroke falls outside the circle. In a 60-point frame the circle spans 2 to 58, so
    // the ring reaches 0.5 and 59.5 and is not cut off.
    canvas.setLineWidth(3);
    canvas.setMiterLimit(4);
    canvas.strokePath(oval);
    canvas.endTransparencyLayer();
    canvas.restore();
}

void CameraStyleKitClass::drawCameraFlashWithFrame(Canvas& canvas, const Rect& frame) {
    const Rect g = group(frame, 0.166, 0.039, 0.831, 0.964);
    // Runs from the upper right tip down the left side to the lower left tip, then back up the
    // right side. The outline does not cross itself, so even-odd fills it whole.
    Path bolt;
    bolt.moveTo(at(g, 1.0, 0.0))
        .lineTo(at(g, 0.12, 0.56))
        .lineTo(at(g, 0.47, 0.56))
        .lineTo(at(g, 0.0, 1.0))
        .lineTo(at(g, 0.88, 0.42))
        .lineTo(at(g, 0.53, 0.42))
        .close();
    canvas.save();
    canvas.beginTransparencyLayer(0.8);
    fillGlyph(canvas, bolt);
    canvas.endTransparencyLayer();
    canvas.restore();
}

void CameraStyleKitClass::drawCameraToggleWithFrame(Canvas& canvas, const Rect& frame) {
    const Rect g = group(frame, 0.029, 0.018, 0.971, 0.982);
    constexpr double pi = std::numbers::pi;
    const Point lens = at(g, 0.5, 0.56);
    // The shorter side sizes the lens and arrows, so they stay circular in a frame that is not
    // square.
    const double r = std::min(g.width(), g.height());
    Path glyph;
    // 1: the body; 2: the viewfinder bump; 3 and 4: the lens ring (even-odd leaves it hollow).
    glyph.append(Path::roundedRect({at(g, 0.04, 0.3), {g.width() * 0.92, g.height() * 0.58}}, r * 0.06));
    // The bump ends at 0.3, exactly where the body starts. If the two overlapped, even-odd would
    // leave a gap there.
    glyph.append(Path::rect({at(g, 0.36, 0.2), {g.width() * 0.28, g.height() * 0.1}}));
    glyph.append(Path::ellipse({{lens.x - r * 0.2, lens.y - r * 0.2}, {r * 0.4, r * 0.4}}));
    // Inside the body the outer ellipse makes the second layer and this one the third, so the
    // centre of the lens is filled again and only the ring between 0.13r and 0.2r stays empty.
    glyph.append(Path::ellipse({{lens.x - r * 0.13, lens.y - r * 0.13}, {r * 0.26, r * 0.26}}));
    // 5 to 7: two curved arrows around the lens, the upper with its head.
    const double outer = r * 0.31, inner = r * 0.26;
    Path upper;
    // Out along the outer arc and back along the inner one in the opposite direction, which closes
    // into a band 0.05r wide.
    upper.arc(lens, outer, pi * 1.1, pi * 1.75, true).arc(lens, inner, pi * 1.75, pi * 1.1, false).close();
    Path head;
    // The tip is set off from the middle of the band's end, at radius 0.285r, so the head follows
    // the arc if the radii change.
    const Point tip{lens.x + std::cos(pi * 1.75) * (outer + inner) / 2 + r * 0.07,
                    lens.y + std::sin(pi * 1.75) * (outer + inner) / 2 + r * 0.02};
    head.moveTo({tip.x - r * 0.12, tip.y - r * 0.06}).lineTo(tip).lineTo({tip.x - r * 0.04, tip.y + r * 0.1}).close();
    Path lower;
    lower.arc(lens, outer, pi * 0.1, pi * 0.75, true).arc(lens, inner, pi * 0.75, pi * 0.1, false).close();
    // All parts go into one path because even-odd works within a single fill: where an arrow lies
    // over the body, it is cut out of it.
    glyph.append(upper).append(head).append(lower);
    canvas.save();
    canvas.beginTransparencyLayer(0.8);
    fillGlyph(canvas, glyph);
    canvas.endTransparencyLayer();
    canvas.restore();
}

void CameraStyleKitClass::drawCameraDismissWithFrame(Canvas& canvas, const Rect& frame) {
    const Rect g = group(frame, 0.077, 0.077, 0.923, 0.923);
    const double thickness = std::min(g.width(), g.height()) * 0.14;
    Path cross;
    cross.moveTo(at(g, 0, 0)).lineTo(at(g, 1, 1));
    cross.moveTo(at(g, 1, 0)).lineTo(at(g, 0, 1));
    canvas.save();
    canvas.beginTransparencyLayer(0.8);
    // Inset so that the rounded ends stay inside the group.
    canvas.translate(g.midX(), g.midY());
    // The arms are drawn corner to corner and then shrunk. For a 38-point group the thickness is
    // 5.32 and the shrink 0.86: an arm's end lies 16.34 from the centre on each axis, and the
    // round cap adds 2.66, which gives 19, the group's edge.
    const double shrink = (std::min(g.width(), g.height()) - thickness) / std::min(g.width(), g.height());
    canvas.scaleBy(shrink, shrink);
    // Together with the first translate this scales about the group's centre instead of the canvas
    // origin.
    canvas.translate(-g.midX(), -g.midY());
    canvas.setStrokeColor(kWhite);
    // The scale applies to the stroke too, so the width is divided by it first and comes out at
    // the intended thickness.
    canvas.setLineWidth(thickness / shrink);
    canvas.setLineCap(platform::LineCap::round);
    canvas.strokePath(cross);
    canvas.endTransparencyLayer();
    canvas.restore();
}

void CameraStyleKitClass::drawCameraFocusWithFrame(Canvas& canvas, const Rect& frame) {
    const Rect g = group(frame, 0.038, 0.038, 0.962, 0.962);
    canvas.save();
    canvas.setStrokeColor(kMidGrey);
    canvas.setLineWidth(3);
    canvas.setMiterLimit(4);
    canvas.strokeRect(g);
    // Four trapezoids, one along each side, short of the corners.
    const double o = 0.069, i = 0.124, a = 0.25, b = 0.3;
    Path band;
    band.moveTo(at(g, a, o)).lineTo(at(g, 1 - a, o)).lineTo(at(g, 1 - b, i)).lineTo(at(g, b, i)).close();
    band.moveTo(at(g, a, 1 - o)).lineTo(at(g, 1 - a, 1 - o)).lineTo(at(g, 1 - b, 1 - i)).lineTo(at(g, b, 1 - i)).close();
    band.moveTo(at(g, o, a)).lineTo(at(g, o, 1 - a)).lineTo(at(g, i, 1 - b)).lineTo(at(g, i, b)).close();
    band.moveTo(at(g, 1 - o, a)).lineTo(at(g, 1 - o, 1 - a)).lineTo(at(g, 1 - i, 1 - b)).lineTo(at(g, 1 - i, b)).close();
    fillGlyph(canvas, band);
    canvas.restore();
}

std::string CameraStyleKitClass::launchCameraLabel() { return LocalizationMacro::Localize("LAUNCH_CAMERA"); }

void CameraStyleKitClass::drawLaunchCameraWithFrame(Canvas& canvas, const Rect& frame, bool pressed) {
    // The same rounded margin is taken from top and bottom, which keeps the box centred: at height
    // 60 it is 6, so the box runs from 6 to 54 and the text from 19 to 52.
    const Rect box{frame.minX() + 9, frame.minY() + std::floor(frame.height() * 0.1 + 0.5), frame.width() - 18,
                   frame.height() - std::floor(frame.height() * 0.1 + 0.5) * 2};
    const Path rounded = Path::roundedRect(box, 8);
    const Rect textBox{frame.minX() + std::floor(frame.width() * 0.15 + 0.5),
                       frame.minY() + std::floor(frame.height() * 0.31 + 0.5),
                       frame.width() - std::floor(frame.width() * 0.15 + 0.5),
                       std::floor(frame.height() * 0.87 + 0.5) - std::floor(frame.height() * 0.31 + 0.5)};
    const std::string label = launchCameraLabel();
    const platform::Font font("HelveticaNeue-Light", 20);
    platform::TextLayoutOptions options;
    options.alignment = platform::TextAlignment::left;

    canvas.save();
    canvas.setFillColor(kWhite);
    canvas.fillPath(rounded);
    canvas.setStrokeColor(kMidGrey);
    canvas.setLineWidth(3);
    canvas.strokePath(rounded);
    canvas.drawText(label, textBox, font, Color::rgba(0.225, 0.225, 0.225, 1), options);
    // The pressed look is painted over the normal one. The blue lets some of it through, so the
    // label is drawn again in white at the same place, exactly over the dark one.
    if (pressed) {
        const Color blue = Color::rgba(0.69, 0.769, 0.871, 0.78);
        canvas.setFillColor(blue);
        canvas.fillPath(rounded);
        canvas.setStrokeColor(blue);
        canvas.strokePath(rounded);
        canvas.drawText(label, textBox, font, kWhite, options);
    }
    canvas.restore();
}

void CameraStyleKitClass::drawCameraTopBarWithFrame(Canvas& canvas, const Rect& frame) {
    canvas.save();
    canvas.beginTransparencyLayer(0.64);
    // Layer and colour both carry 0.64, so the bar covers what is behind it at about 0.41.
    canvas.setFillColor(Color::rgba(0.176, 0.478, 0.529, 0.64));
    canvas.fillRect(frame);
    canvas.endTransparencyLayer();
    canvas.restore();
}

}  // namespace norvalix
