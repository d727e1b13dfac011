#include "platform/desktop/WebViewLayer.hpp"

#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/WebViewBase.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <set>

// A box that shows one child at any place and scale and cuts it to its own size. Its size is
// the size request that the layer gives it; the child adds nothing to it (GtkFixed would grow
// to hold the child, which is exactly the cut we need to keep).
G_DECLARE_FINAL_TYPE(NorvalixClipBox, norvalix_clip_box, NORVALIX, CLIP_BOX, GtkWidget)

struct _NorvalixClipBox {
    GtkWidget parent;
    GtkWidget* child;
    double x, y;           // the child's top left in the box (widget units)
    double scaleX, scaleY;
    int width, height;     // the child's own size (points: the page's viewport)
};

G_DEFINE_FINAL_TYPE(NorvalixClipBox, norvalix_clip_box, GTK_TYPE_WIDGET)

namespace {

void clipBoxMeasure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimumBaseline,
                    int* naturalBaseline) {
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
}

void clipBoxAllocate(GtkWidget* widget, int, int, int) {
    auto* box = NORVALIX_CLIP_BOX(widget);
    if (!box->child || !gtk_widget_should_layout(box->child)) return;
    // GTK wants a child measured before it is allocated; it never gets less than its minimum.
    int minWidth = 0, minHeight = 0, natural = 0;
    gtk_widget_measure(box->child, GTK_ORIENTATION_HORIZONTAL, -1, &minWidth, &natural, nullptr, nullptr);
    gtk_widget_measure(box->child, GTK_ORIENTATION_VERTICAL, std::max(minWidth, box->width), &minHeight, &natural,
                       nullptr, nullptr);
    graphene_point_t origin{float(box->x), float(box->y)};
    GskTransform* transform = gsk_transform_translate(nullptr, &origin);
    transform = gsk_transform_scale(transform, float(box->scaleX), float(box->scaleY));
    gtk_widget_allocate(box->child, std::max(minWidth, box->width), std::max(minHeight, box->height), -1, transform);
}

void clipBoxDispose(GObject* object) {
    auto* box = NORVALIX_CLIP_BOX(object);
    if (box->child) {
        gtk_widget_unparent(box->child);
        box->child = nullptr;
    }
    G_OBJECT_CLASS(norvalix_clip_box_parent_class)->dispose(object);
}

}  // namespace

static void norvalix_clip_box_class_init(NorvalixClipBoxClass* klass) {
    GTK_WIDGET_CLASS(klass)->measure = clipBoxMeasure;
    GTK_WIDGET_CLASS(klass)->size_allocate = clipBoxAllocate;
    G_OBJECT_CLASS(klass)->dispose = clipBoxDispose;
}

static void norvalix_clip_box_init(NorvalixClipBox* box) {
    box->child = nullptr;
    box->x = box->y = 0;
    box->scaleX = box->scaleY = 1;
    box->width = box->height = 0;
    gtk_widget_set_overflow(GTK_WIDGET(box), GTK_OVERFLOW_HIDDEN);
}

namespace platform::desktop {
namespace {

void collect(View& view, const Window& window, std::vector<PlacedWebView>& out) {
    if (auto* web = dynamic_cast<WebViewBase*>(&view)) {
        if (auto placement = placementInWindow(*web, window)) out.push_back({web, *placement});
        // A web view's own subviews (its scroll view) hold no web views of their own.
        return;
    }
    for (auto& sub : view.subviews()) collect(*sub, window, out);
}

GtkWidget* widgetOf(const WebViewBase& view) {
    auto* engine = dynamic_cast<WebKitPageEngine*>(&view.engine());
    return engine ? engine->widget() : nullptr;
}

}  // namespace

std::vector<PlacedWebView> webViewsOf(const Window& window) {
    std::vector<PlacedWebView> out;
    for (auto& sub : window.subviews()) collect(*sub, window, out);
    return out;
}

WebViewLayer::WebViewLayer(GtkWidget* stage) : stage_(stage) {}

WebViewLayer::~WebViewLayer() { update(nullptr, 1); }

GtkWidget* WebViewLayer::clipBoxOf(GtkWidget* widget) const {
    auto it = boxes_.find(widget);
    return it == boxes_.end() ? nullptr : it->second;
}

void WebViewLayer::update(const Window* window, double scale) {
    std::set<GtkWidget*> seen;
    if (window) {
        for (const PlacedWebView& placed : webViewsOf(*window)) {
            GtkWidget* widget = widgetOf(*placed.view);
            if (!widget || seen.count(widget)) continue;
            seen.insert(widget);
            GtkWidget*& boxWidget = boxes_[widget];
            if (!boxWidget) {
                boxWidget = GTK_WIDGET(g_object_new(norvalix_clip_box_get_type(), nullptr));
                g_object_ref(widget);
                if (gtk_widget_get_parent(widget)) gtk_widget_unparent(widget);
                gtk_widget_set_parent(widget, boxWidget);
                NORVALIX_CLIP_BOX(boxWidget)->child = widget;
                gtk_fixed_put(GTK_FIXED(stage_), boxWidget, 0, 0);
            }
            auto* box = NORVALIX_CLIP_BOX(boxWidget);
            const ViewPlacement& p = placed.placement;
            Size size = placed.view->bounds().size;
            box->width = int(std::lround(size.width));
            box->height = int(std::lround(size.height));
            box->scaleX = size.width > 0 ? scale * p.frame.width() / size.width : scale;
            box->scaleY = size.height > 0 ? scale * p.frame.height() / size.height : scale;
            box->x = (p.frame.minX() - p.visible.minX()) * scale;
            box->y = (p.frame.minY() - p.visible.minY()) * scale;
            gtk_fixed_move(GTK_FIXED(stage_), boxWidget, p.visible.minX() * scale, p.visible.minY() * scale);
            gtk_widget_set_size_request(boxWidget, int(std::lround(p.visible.width() * scale)),
                                        int(std::lround(p.visible.height() * scale)));
            gtk_widget_set_opacity(boxWidget, std::clamp(p.alpha, 0.0, 1.0));
            gtk_widget_set_visible(boxWidget, p.shown);
            gtk_widget_queue_allocate(boxWidget);
        }
    }
    for (auto it = boxes_.begin(); it != boxes_.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        GtkWidget* widget = it->first;
        // Out of the box first: something else (the focus, a gesture) may still hold the box for
        // a while. The engine, if it is still there, keeps the widget.
        auto* box = NORVALIX_CLIP_BOX(it->second);
        if (box->child) {
            gtk_widget_unparent(box->child);
            box->child = nullptr;
        }
        gtk_fixed_remove(GTK_FIXED(stage_), it->second);
        g_object_unref(widget);
        it = boxes_.erase(it);
    }
}

}  // namespace platform::desktop
