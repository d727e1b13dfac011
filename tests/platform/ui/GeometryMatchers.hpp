/*
 * Gives googletest text for rectangles, points and insets, and gmock a matcher for rectangles that
 * come out of floating-point arithmetic. The printers live in the namespace of the printed types
 * because googletest finds them through argument-dependent lookup.
 */
#pragma once
// Readable printing and near comparison of the plane's values in the UI tests.
#include "platform/graphics/Geometry.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <ostream>

namespace platform {
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << "}";
}
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const EdgeInsets& e, std::ostream* os) {
    *os << "{top " << e.top << ", left " << e.left << ", bottom " << e.bottom << ", right " << e.right << "}";
}
}  // namespace platform

namespace uitests {
// Each of the four numbers must differ by less than 1e-9; a NaN therefore fails to match.
MATCHER_P(RectNear, expected, "is within 1e-9 of " + ::testing::PrintToString(expected)) {
    const platform::Rect& e = expected;
    return std::abs(arg.origin.x - e.origin.x) < 1e-9 && std::abs(arg.origin.y - e.origin.y) < 1e-9 &&
           std::abs(arg.size.width - e.size.width) < 1e-9 && std::abs(arg.size.height - e.size.height) < 1e-9;
}
}  // namespace uitests
