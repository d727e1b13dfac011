#pragma once
// What a page may tell of its own geometry (its size, its scroll offset, a height it asks for),
// in points. A page is any script, so what it reports is taken only when it could be the geometry
// of a page shown on a screen: a finite number from 0 (a view not laid out yet has a page of no
// width) to `maximumPageLength`. Anything else (no number, NaN, 1e308, -5000) is a script's
// garbage, and whoever reads the report ignores it whole.
//
// Pure functions; any thread.
//
//   if (!web::isPageLength(width) || !web::isPageLength(height)) return;  // ignored
#include <cmath>

namespace platform::web {

// The longest page a screen shows, generously: some 150 phone screens of steps.
inline constexpr double maximumPageLength = 100000;

// A width, height or scroll offset that a page on a screen could have.
inline bool isPageLength(double points) { return std::isfinite(points) && points >= 0 && points <= maximumPageLength; }

}  // namespace platform::web
