/*
 * Records a path as a flat list of elements in call order, computing no outline. The ready-made
 * shapes are built with the same public steps a caller uses, and each step returns the path so
 * that calls chain. Order matters, because a line, curve or arc goes on from where the element
 * before it ended.
 */
#include "platform/graphics/Path.hpp"

#include <algorithm>
#include <numbers>

namespace platform {

Path Path::rect(const Rect& r) {
    Path path;
    path.moveTo({r.minX(), r.minY()}).lineTo({r.maxX(), r.minY()}).lineTo({r.maxX(), r.maxY()});
    path.lineTo({r.minX(), r.maxY()}).close();
    return path;
}

// The radius is held to half the shorter side: 30 on a 100 x 44 rectangle becomes 22, so the
// corner arcs meet and never overlap. A radius of 0 or less gives a plain rectangle.
Path Path::roundedRect(const Rect& r, double radius) {
    double rr = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    if (rr <= 0) return rect(r);
    constexpr double pi = std::numbers::pi;
    Path path;
    path.moveTo({r.minX() + rr, r.minY()});
    // The straight sides have no lineTo of their own: each arc is joined to the one before by the
    // line to its start.
    path.arc({r.maxX() - rr, r.minY() + rr}, rr, -pi / 2, 0);
    path.arc({r.maxX() - rr, r.maxY() - rr}, rr, 0, pi / 2);
    path.arc({r.minX() + rr, r.maxY() - rr}, rr, pi / 2, pi);
    path.arc({r.minX() + rr, r.minY() + rr}, rr, pi, 3 * pi / 2);
    path.close();
    return path;
}

Path Path::ellipse(const Rect& r) {
    // Four cubic quarters; k places the controls of a circle's quarter.
    constexpr double k = 0.5522847498307936;
    double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    Path path;
    // Starts at the rightmost point and runs through the bottom, clockwise on the screen. For {0,
    // 0, 100, 40} that start is (100, 20).
    path.moveTo({cx + rx, cy});
    path.curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    path.curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    path.curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    path.curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    path.close();
    return path;
}

Path& Path::moveTo(Point point) {
    elements_.push_back({Element::Kind::move, {point, {}, {}}});
    return *this;
}

Path& Path::lineTo(Point point) {
    elements_.push_back({Element::Kind::line, {point, {}, {}}});
    return *this;
}

Path& Path::curveTo(Point control1, Point control2, Point end) {
    elements_.push_back({Element::Kind::curve, {control1, control2, end}});
    return *this;
}

Path& Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Element element{Element::Kind::arc, {center, {}, {}}};
    element.radius = radius;
    element.startAngle = startAngle;
    element.endAngle = endAngle;
    element.clockwise = clockwise;
    elements_.push_back(element);
    return *this;
}

Path& Path::close() {
    elements_.push_back({Element::Kind::close, {}});
    return *this;
}

Path& Path::append(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    return *this;
}

}  // namespace platform
