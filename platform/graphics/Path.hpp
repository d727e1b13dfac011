#pragma once
// A path of lines and curves in points, to fill, stroke or clip with on a Canvas.
//
//   platform::Path path = platform::Path::roundedRect({0, 0, 100, 44}, 8);
//   canvas.fillPath(path);
//
// Angles are in radians from the positive x axis; with y pointing down, "clockwise" is as seen
// on the screen. Thread: any; a plain value.
#include "platform/graphics/Geometry.hpp"

#include <vector>

namespace platform {

enum class FillRule { nonZero, evenOdd };

class Path {
public:
    struct Element {
        enum class Kind { move, line, curve, arc, close } kind;
        Point points[3];  // move/line: [0]; curve: two controls and the end; arc: [0] = centre
        double radius = 0;
        double startAngle = 0;
        double endAngle = 0;
        bool clockwise = true;
    };

    Path() = default;
    static Path rect(const Rect& rect);
    // A rectangle with corners of `radius`, limited to half the shorter side.
    static Path roundedRect(const Rect& rect, double radius);
    static Path ellipse(const Rect& rect);

    Path& moveTo(Point point);
    Path& lineTo(Point point);
    Path& curveTo(Point control1, Point control2, Point end);
    // An arc of the circle around `center`; from the current point a line joins its start.
    Path& arc(Point center, double radius, double startAngle, double endAngle, bool clockwise = true);
    Path& close();
    Path& append(const Path& other);

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }

private:
    std::vector<Element> elements_;
};

}  // namespace platform
