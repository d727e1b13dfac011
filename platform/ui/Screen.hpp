#pragma once
// The device's screen: its bounds in points, its scale (pixels per point) and the safe-area
// insets that a window on it gets. Configurable so that a test can be a phone or a tablet,
// upright or turned.
//
// Thread: main queue only. `main()` lives for the process; `resetForTesting()` gives back the
// default: a 375 x 667 phone screen at scale 2 without insets.
#include "platform/graphics/Geometry.hpp"

namespace platform {

class Screen {
public:
    static Screen& main();
    static void resetForTesting();

    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds) { bounds_ = bounds; }
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    EdgeInsets safeAreaInsets() const { return safeAreaInsets_; }
    void setSafeAreaInsets(EdgeInsets insets) { safeAreaInsets_ = insets; }

private:
    Screen() = default;
    Rect bounds_{0, 0, 375, 667};
    double scale_ = 2;
    EdgeInsets safeAreaInsets_{};
};

}  // namespace platform
