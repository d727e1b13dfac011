#pragma once
// The layer of the desktop window that holds the web views' WebKit widgets over the drawing
// area. Each widget sits in a clip box of its own: the box covers the part of the view that its
// scrolling and clipping ancestors let through, and the widget is placed in it at the view's
// frame (scaled like the drawing), so a page scrolled half out of its scroll view is cut where
// the scroll view ends. A widget whose view is hidden, transparent or cut away is hidden; one
// whose view left the window (or is gone) is taken out of the layer.
//
// Thread: main thread only. Ownership: the layer owns its clip boxes and holds a reference on
// each widget it shows while it shows it; the engines own the widgets.
#include "platform/desktop/WindowGeometry.hpp"

#include <map>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace platform {
class Window;
class WebViewBase;
}  // namespace platform

namespace platform::desktop {

// The web views of `window`'s tree, in drawing order, with where each appears.
struct PlacedWebView {
    WebViewBase* view;
    ViewPlacement placement;
};
std::vector<PlacedWebView> webViewsOf(const Window& window);

class WebViewLayer {
public:
    // `stage` is the GtkFixed that holds the drawing area; the boxes go over it.
    explicit WebViewLayer(GtkWidget* stage);
    ~WebViewLayer();
    WebViewLayer(const WebViewLayer&) = delete;
    WebViewLayer& operator=(const WebViewLayer&) = delete;

    // Places the widgets of `window`'s web views at `scale` widget units a point; takes out
    // every other widget (all of them when `window` is null).
    void update(const Window* window, double scale);

    // The clip box that holds `widget`, or null when the layer does not show it.
    GtkWidget* clipBoxOf(GtkWidget* widget) const;

private:
    GtkWidget* stage_;
    std::map<GtkWidget*, GtkWidget*> boxes_;  // WebKit widget -> its clip box
};

}  // namespace platform::desktop
