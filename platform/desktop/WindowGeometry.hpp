#pragma once
// The geometry the desktop window works out from the UI kit's state: the size of a window for
// the device's idiom, the scale that fits it on the monitor, and where a view that the window
// shows with a widget of its own (a web view) appears: its frame in window coordinates, the part
// of it that its scrolling or clipping ancestors let through, and its effective opacity.
//
// Thread: main queue only (it reads views). Plain functions of the view tree; no GTK.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Application.hpp"

#include <optional>

namespace platform {
class View;
class Window;
}  // namespace platform

namespace platform::desktop {

// The size in points of the screen of a device of `idiom`: a phone 390 x 844, a pad 1024 x 1366.
Size windowSizeForIdiom(UserInterfaceIdiom idiom);

// The scale (at most 1) at which `content` fits whole into `available`, keeping its aspect; 1
// when `available` is empty (nothing known of the monitor).
double scaleToFit(Size content, Size available);

struct ViewPlacement {
    // The view's bounds in window coordinates (through transforms and scroll offsets).
    Rect frame;
    // The part of `frame` that shows: cut by the window and by every ancestor that clips (scroll
    // views, views that clip to their bounds). Empty when nothing shows.
    Rect visible;
    // The product of the alphas of the view and its ancestors.
    double alpha = 1;
    // False when the view or an ancestor is hidden or transparent, or nothing of it shows.
    bool shown = false;
};

// Where `view` appears in `window`; nothing when the view is not in that window.
std::optional<ViewPlacement> placementInWindow(const View& view, const Window& window);

}  // namespace platform::desktop
