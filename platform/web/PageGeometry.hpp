#pragma once
// What a page may tell of its own geometry (its size, its scroll offset, a height it asks for),
// in points. A page is any script, so what it reports is taken only when it could be the geometry
// of a page shown on a screen: a finite number, a size above 0, an offset from 0, and neither
// beyond `maximumPageLength`. Anything else (no number, NaN, 1e308, -5000) is a script's
// garbage, and whoever reads the report ignores it whole.
//
// Pure functions; any thread.
//
//   if (!web::isPageSize(width) || !web::isPageSize(height)) return;  // ignored
#include <cmath>

namespace platform::web {

// The longest page a screen shows, generously: some 150 phone screens of steps.
inline constexpr double maximumPageLength = 100000;

// A width or height: above 0, at most `maximumPageLength`.
inline bool isPageSize(double points) { return std::isfinite(points) && points > 0 && points <= maximumPageLength; }

// A scroll offset along one axis: from 0 to `maximumPageLength`.
inline bool isPageOffset(double points) { return std::isfinite(points) && points >= 0 && points <= maximumPageLength; }

}  // namespace platform::web
