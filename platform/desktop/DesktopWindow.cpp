/*
 * Shows the kit's key window in a fixed-size GTK window and sends pointer and keyboard input back
 * to it. One State, whose address is handed to the GTK callbacks, holds the widgets, the scale and
 * a record of what was last shown. A source on the GLib main loop compares that record with the
 * key window; when they differ, update() lays out, records, places the web widgets and queues a
 * draw, and the draw function renders the picture later. Input takes the reverse path, from widget
 * units through toPoints() to the touches. Window pictures are gathered separately, in a
 * Composition shared by the pages' callbacks.
 */
#include "platform/desktop/DesktopWindow.hpp"

#include "platform/desktop/MainThreadCheck.hpp"
#include "platform/desktop/RunLoop.hpp"
#include "platform/desktop/WebViewLayer.hpp"
#include "platform/desktop/WindowGeometry.hpp"
#include "platform/desktop/WindowInput.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/graphics/Canvas.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/WebViewBase.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform::desktop {
namespace {

// Room left on the monitor around the window for its title bar and the desktop's panels.
constexpr double monitorMarginWidth = 16;
constexpr double monitorMarginHeight = 96;

// Looks at the first monitor in the display's list, and gives an empty Size when there is no
// display or no monitor.
Size monitorSize() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0) return {};
    auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    // The list model hands out a reference of its own with the item, so it is dropped once the
    // geometry has been copied.
    g_object_unref(monitor);
    return {double(geometry.width), double(geometry.height)};
}

// GTK gives event times in milliseconds, so 12500 becomes 12.5 seconds. An event without a time
// reports GDK_CURRENT_TIME, and the steady clock stands in so that the touch still gets a usable
// time.
double eventSeconds(GtkEventController* controller) {
    guint32 time = gtk_event_controller_get_current_event_time(controller);
    if (time != GDK_CURRENT_TIME) return double(time) / 1000.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Held through a unique_ptr, so its address stays the same for the life of the window; the signal
// handlers and the draw function receive that address as their data. It is freed after the
// destructor's body, so it is still there while the widgets are taken down.
struct DesktopWindow::State {
    GtkWidget* window = nullptr;
    GtkWidget* stage = nullptr;
    GtkWidget* area = nullptr;
    GtkIMContext* im = nullptr;
    std::unique_ptr<WebViewLayer> webLayer;
    Size content{};
    double scale = 1;
    std::uint64_t draws = 0;
    bool closed = false;
    PointerTouches touches;
    Point dragStart{};  // widget units

    // What the window showed last: the key window and its change counter.
    WeakResponder shownWindow;
    std::uint64_t shownChanges = 0;
    // Needed for the first update when there is no key window: the empty shownWindow would then
    // equal the null key window and nothing would seem to have changed.
    bool everUpdated = false;
    GSource* updateSource = nullptr;

    // True before the first update, when another window has become key, or when the key window's
    // counter has moved, such as 7 now against 6 shown. update() stores the new values, which
    // makes this false again.
    bool needsUpdate() const {
        Window* key = Window::keyWindow();
        if (!everUpdated || shownWindow.get() != key) return true;
        return key && key->changeCount() != shownChanges;
    }

    // With a scale of 0.5, the widget position (110, 180) is the point (220, 360).
    Point toPoints(double x, double y) const { return {x / scale, y / scale}; }

    DesktopWindow* owner = nullptr;

    static void onDragBegin(GtkGestureDrag* gesture, double x, double y, void* state);
    static void onDragUpdate(GtkGestureDrag* gesture, double dx, double dy, void* state);
    static void onDragEnd(GtkGestureDrag* gesture, double dx, double dy, void* state);
    static void onDragCancel(GtkGesture* gesture, GdkEventSequence* sequence, void* state);
    static void onCommit(GtkIMContext* context, const char* text, void*);
    static int onKeyPressed(GtkEventControllerKey* controller, unsigned keyval, unsigned keycode, int modifiers, void*);
    static void onFocusEnter(GtkEventControllerFocus* controller, void* im);
    static void onFocusLeave(GtkEventControllerFocus* controller, void* im);
    static int onCloseRequest(GtkWindow* window, void* state);
};

namespace {

// The GSource must stay the first member: GLib allocates the whole struct, passes around a pointer
// to that member, and the callbacks cast it back. GLib runs no constructors on this memory, so the
// other members are plain pointers, set right after g_source_new.
struct UpdateSource {
    GSource source;
    DesktopWindow* owner;
    bool (*needsUpdate)(DesktopWindow*);
};

}  // namespace

// --- Event handlers (GTK signals; main thread)

void DesktopWindow::State::onDragBegin(GtkGestureDrag* gesture, double x, double y, void* data) {
    auto* state = static_cast<State*>(data);
    // A press brings the keyboard back to the drawing area, for instance after a web view's widget
    // had the focus.
    gtk_widget_grab_focus(state->area);
    state->dragStart = {x, y};
    if (Window* key = Window::keyWindow()) {
        state->touches.press(*key, state->toPoints(x, y), eventSeconds(GTK_EVENT_CONTROLLER(gesture)));
    }
}

// GTK reports the distance from the press, not a position, so the stored start is added before
// scaling. A start of (100, 200) moved by (10, -20) is (110, 180) in widget units.
void DesktopWindow::State::onDragUpdate(GtkGestureDrag* gesture, double dx, double dy, void* data) {
    auto* state = static_cast<State*>(data);
    if (Window* key = Window::keyWindow()) {
        state->touches.move(*key, state->toPoints(state->dragStart.x + dx, state->dragStart.y + dy),
                            eventSeconds(GTK_EVENT_CONTROLLER(gesture)));
    }
}

void DesktopWindow::State::onDragEnd(GtkGestureDrag* gesture, double dx, double dy, void* data) {
    auto* state = static_cast<State*>(data);
    if (Window* key = Window::keyWindow()) {
        state->touches.release(*key, state->toPoints(state->dragStart.x + dx, state->dragStart.y + dy),
                               eventSeconds(GTK_EVENT_CONTROLLER(gesture)));
    } else {
        // The key window can go away during a drag; with no window to release on, the touch is
        // ended as cancelled so that it does not stay down.
        state->touches.cancel();
    }
}

void DesktopWindow::State::onDragCancel(GtkGesture*, GdkEventSequence*, void* data) { static_cast<State*>(data)->touches.cancel(); }

void DesktopWindow::State::onCommit(GtkIMContext*, const char* text, void*) {
    if (Window* key = Window::keyWindow()) insertText(*key, text ? text : "");
}

// The result tells GTK whether the key was used; FALSE lets it travel on to other handlers.
// Without a key window no key is used.
int DesktopWindow::State::onKeyPressed(GtkEventControllerKey*, unsigned keyval, unsigned, int, void*) {
    Window* key = Window::keyWindow();
    if (!key) return FALSE;
    switch (keyval) {
    case GDK_KEY_BackSpace: return deleteBackward(*key);
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return pressReturn(*key);
    default: return FALSE;
    }
}

void DesktopWindow::State::onFocusEnter(GtkEventControllerFocus*, void* im) { gtk_im_context_focus_in(GTK_IM_CONTEXT(im)); }
void DesktopWindow::State::onFocusLeave(GtkEventControllerFocus*, void* im) { gtk_im_context_focus_out(GTK_IM_CONTEXT(im)); }

// Goes through the same close() as a call from code. Returning TRUE stops GTK's default handler,
// which would destroy the window.
int DesktopWindow::State::onCloseRequest(GtkWindow*, void* data) {
    static_cast<State*>(data)->owner->close();
    return TRUE;  // the window stays until its owner goes; close() hid it
}

// --- Construction

DesktopWindow::DesktopWindow(const std::string& title) : state_(std::make_unique<State>()) {
    requireMainThread("DesktopWindow");
    State& s = *state_;
    s.owner = this;
    s.content = windowSizeForIdiom(Application::shared().userInterfaceIdiom());
    Size monitor = monitorSize();
    s.scale = scaleToFit(s.content, {monitor.width - monitorMarginWidth, monitor.height - monitorMarginHeight});
    Screen::main().setBounds(Rect{{0, 0}, s.content});
    // The size is rounded to whole widget units. On a 1366 x 768 monitor the room is 1350 x 672,
    // so a 390 x 844 phone at a scale of 672/844 (about 0.796) gets a 311 x 672 area.
    const int width = int(std::lround(s.content.width * s.scale));
    const int height = int(std::lround(s.content.height * s.scale));

    s.window = gtk_window_new();
    g_object_ref(s.window);  // kept until the destructor, whatever GTK does on closing
    gtk_window_set_title(GTK_WINDOW(s.window), title.c_str());
    // The scale is worked out once, here, and the area's size follows from it, so the user must
    // not be able to resize the window.
    gtk_window_set_resizable(GTK_WINDOW(s.window), FALSE);
    s.stage = gtk_fixed_new();
    gtk_window_set_child(GTK_WINDOW(s.window), s.stage);
    s.area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(s.area), width);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(s.area), height);
    gtk_widget_set_size_request(s.area, width, height);
    // A drawing area does not take focus by default; without this the focus grabs would fail and
    // the key controllers would hear nothing.
    gtk_widget_set_focusable(s.area, TRUE);
    gtk_widget_set_can_focus(s.area, TRUE);
    // Put in before the web layer adds any widget, so the area lies beneath them.
    gtk_fixed_put(GTK_FIXED(s.stage), s.area, 0, 0);
    s.webLayer = std::make_unique<WebViewLayer>(s.stage);

    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(s.area),
        [](GtkDrawingArea* area, cairo_t* cr, int, int, gpointer data) {
            auto* state = static_cast<State*>(data);
            // Counted before the key window is looked up, so a paint that shows just the black
            // background counts too.
            ++state->draws;
            // What is behind a window on the device.
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
            Window* key = Window::keyWindow();
            if (!key) return;
            double factor = gtk_widget_get_scale_factor(GTK_WIDGET(area));
            // Rendered at the monitor's real pixels: with a scale of 1 and a factor of 2, a point
            // covers two pixels each way, which keeps text sharp.
            auto picture = snapshot(*key, state->scale * factor);
            if (!picture) return;
            // The renderer's pixels are premultiplied ARGB32, cairo's own format. GTK records the
            // drawing and reads the surface later, so cairo gets pixels of its own.
            cairo_surface_t* surface =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture->pixelWidth(), picture->pixelHeight());
            // On failure cairo returns an error surface rather than null, and it still has to be
            // destroyed. The frame then stays black.
            if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(surface);
                return;
            }
            // Cairo requires a flush before its pixels are written directly, and
            // cairo_surface_mark_dirty afterwards so that it notices the change.
            cairo_surface_flush(surface);
            unsigned char* target = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            const auto& pixels = picture->argb();
            // Copied row by row because the two sides step differently: the picture's rows follow
            // each other at pixelWidth() pixels, while cairo's start every `stride` bytes.
            for (int y = 0; y < picture->pixelHeight(); ++y) {
                std::memcpy(target + std::size_t(y) * stride, pixels.data() + std::size_t(y) * picture->pixelWidth(),
                            std::size_t(picture->pixelWidth()) * 4);
            }
            cairo_surface_mark_dirty(surface);
            // Lets cairo count the surface in widget units again: 780 pixels at a factor of 2
            // cover 390 units. Without it the picture would be drawn twice too large.
            cairo_surface_set_device_scale(surface, factor, factor);
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_paint(cr);
            // Drops this function's reference; the recorded drawing keeps its own for as long as
            // it needs the surface.
            cairo_surface_destroy(surface);
        },
        &s, nullptr);

    // Pointer: one drag gesture sees the press, every move and the release.
    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    g_signal_connect(drag, "drag-begin", G_CALLBACK(State::onDragBegin), &s);
    g_signal_connect(drag, "drag-update", G_CALLBACK(State::onDragUpdate), &s);
    g_signal_connect(drag, "drag-end", G_CALLBACK(State::onDragEnd), &s);
    g_signal_connect(drag, "cancel", G_CALLBACK(State::onDragCancel), &s);
    // The widget takes ownership of the controller, here and for the two below, so the destructor
    // does not release them.
    gtk_widget_add_controller(s.area, GTK_EVENT_CONTROLLER(drag));

    // Keys: text through the input method; backspace and return as keys.
    s.im = gtk_im_multicontext_new();
    gtk_im_context_set_client_widget(s.im, s.area);
    g_signal_connect(s.im, "commit", G_CALLBACK(State::onCommit), nullptr);
    GtkEventController* keys = gtk_event_controller_key_new();
    // Key events pass through the input method first. What it turns into text arrives at onCommit,
    // and the keys it leaves alone reach onKeyPressed.
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), s.im);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(State::onKeyPressed), nullptr);
    gtk_widget_add_controller(s.area, keys);
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(State::onFocusEnter), s.im);
    g_signal_connect(focus, "leave", G_CALLBACK(State::onFocusLeave), s.im);
    gtk_widget_add_controller(s.area, focus);

    g_signal_connect(s.window, "close-request", G_CALLBACK(State::onCloseRequest), &s);

    // After each turn of the GLib main loop (outermost only: a nested wait, such as a
    // synchronous script evaluation, is inside the app's own work), bring the window up to date
    // when the key window changed.
    static GSourceFuncs funcs = {
        [](GSource* source, gint* timeout) -> gboolean {
            *timeout = -1;
            // Asked before the loop sleeps: a true answer keeps it awake, so a change made by the
            // previous dispatch is shown without waiting for another event. The depth is 0 on the
            // outermost loop and at least 1 inside a callback that runs a nested one.
            auto* update = reinterpret_cast<UpdateSource*>(source);
            return g_main_depth() == 0 && update->needsUpdate(update->owner);
        },
        [](GSource* source) -> gboolean {
            // The same test after the poll, for a change that came about since the first one.
            auto* update = reinterpret_cast<UpdateSource*>(source);
            return g_main_depth() == 0 && update->needsUpdate(update->owner);
        },
        [](GSource* source, GSourceFunc, gpointer) -> gboolean {
            // update() must record the window and counter it showed; otherwise this source would
            // be ready on every turn and the loop would never rest.
            reinterpret_cast<UpdateSource*>(source)->owner->update();
            return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr, nullptr};
    GSource* source = g_source_new(&funcs, sizeof(UpdateSource));
    auto* update = reinterpret_cast<UpdateSource*>(source);
    update->owner = this;
    // Converts to a plain function pointer, and being written inside a member it may read the
    // private state_, which UpdateSource itself cannot.
    update->needsUpdate = [](DesktopWindow* owner) { return owner->state_->needsUpdate(); };
    g_source_set_name(source, "desktop window update");
    // After the main queue's source (default priority) and GTK's events, before GTK paints.
    g_source_set_priority(source, G_PRIORITY_DEFAULT + 10);
    g_source_attach(source, nullptr);
    // Attaching took a reference for the main context; the one from g_source_new is kept here for
    // the destructor to release.
    s.updateSource = source;
}

// The order matters: the source goes first so that no update reaches a half-dismantled window, and
// the web layer and input method let go of the stage and the area before the window takes those
// widgets with it. Destruction alone neither terminates the application nor ends the main loop;
// close() does that.
DesktopWindow::~DesktopWindow() {
    State& s = *state_;
    g_source_destroy(s.updateSource);
    g_source_unref(s.updateSource);
    s.touches.cancel();
    s.webLayer.reset();
    gtk_im_context_set_client_widget(s.im, nullptr);
    g_object_unref(s.im);
    // Drops GTK's own hold on the window; the next line releases the reference taken in the
    // constructor.
    gtk_window_destroy(GTK_WINDOW(s.window));
    g_object_unref(s.window);
}

// --- Showing

void DesktopWindow::present() {
    requireMainThread("DesktopWindow::present");
    // Updated before it is shown, so that the window comes up with its content laid out and the
    // web widgets in place.
    update();
    gtk_window_present(GTK_WINDOW(state_->window));
    gtk_widget_grab_focus(state_->area);
}

void DesktopWindow::close() {
    requireMainThread("DesktopWindow::close");
    State& s = *state_;
    if (s.closed) return;
    // Set before the application is told, so a close() called again from its termination handlers
    // returns at once. The loop is asked to end last, after the life cycle has run.
    s.closed = true;
    s.touches.cancel();
    gtk_widget_set_visible(s.window, FALSE);
    Application::shared().simulateTerminate();
    quitDesktopMainLoop();
}

bool DesktopWindow::isClosed() const { return state_->closed; }

GtkWidget* DesktopWindow::widget() const { return state_->window; }
GtkWidget* DesktopWindow::drawingArea() const { return state_->area; }
GtkWidget* DesktopWindow::webLayer() const { return state_->stage; }
Size DesktopWindow::contentSize() const { return state_->content; }
double DesktopWindow::scale() const { return state_->scale; }
std::uint64_t DesktopWindow::drawCount() const { return state_->draws; }

void DesktopWindow::update() {
    requireMainThread("DesktopWindow::update");
    State& s = *state_;
    Window* key = Window::keyWindow();
    // The kit lays out once per turn of the main queue; what is shown is laid out first.
    if (key) key->layoutIfNeeded();
    s.everUpdated = true;
    s.shownWindow = key ? key->weak() : WeakResponder();
    // Read after the layout, since layout may itself move the counter: if it goes from 6 to 7,
    // then 7 is stored. Storing 6 would cause a needless second update on the next turn.
    s.shownChanges = key ? key->changeCount() : 0;
    s.webLayer->update(key, s.scale);
    // This only schedules the painting; the draw function looks up the key window again when it
    // runs.
    gtk_widget_queue_draw(s.area);
}

// --- Pictures

namespace {

// The pieces of one window picture, kept alive by the callbacks that share it until the last of
// them is gone. Whichever comes first, the last page's answer or the timeout, calls finish().
struct Composition {
    std::optional<Image> base;
    Size size;
    double scale = 1;
    struct Part {
        ViewPlacement placement;
        std::optional<Image> picture;
    };
    std::vector<Part> parts;
    std::size_t waiting = 0;
    bool finished = false;
    std::function<void(std::optional<Image>)> done;

    void finish() {
        // With two pages where one answers late, the timeout finishes the picture with the other
        // alone; the late answer then brings `waiting` to 0 and calls this again, and `done` must
        // not run twice.
        if (finished) return;
        finished = true;
        auto canvas = Canvas::begin(size, Canvas::Opacity::transparent, scale);
        if (!canvas) {
            done(std::nullopt);
            return;
        }
        canvas->drawImage(*base, Point{0, 0});
        for (const Part& part : parts) {
            // Without a picture of its own, the page keeps what the base picture shows in its
            // place.
            if (!part.picture) continue;
            // Clip and alpha belong to one page; without the save and restore, the next page would
            // also be cut to this one's visible part.
            canvas->save();
            canvas->clip(part.placement.visible);
            canvas->setAlpha(part.placement.alpha);
            canvas->drawImage(*part.picture, part.placement.frame);
            canvas->restore();
        }
        done(canvas->makeImage());
    }
};

// How long a picture waits for the pages' own pictures.
constexpr auto pageSnapshotTimeout = std::chrono::seconds(5);

}  // namespace

void DesktopWindow::snapshotWindow(std::function<void(std::optional<Image>)> done) {
    requireMainThread("DesktopWindow::snapshotWindow");
    Window* key = Window::keyWindow();
    // Holds a copy of `done`, because the original moves into the composition further down.
    // Calling it moves that copy on, so it serves for one answer, and both callers return right
    // after.
    auto finishLater = [done](std::optional<Image> image) mutable {
        DispatchQueue::main().async([done = std::move(done), image = std::move(image)] { done(image); });
    };
    if (!key) {
        finishLater(std::nullopt);
        return;
    }
    key->layoutIfNeeded();
    // The screen's scale, not the window's, so the picture does not depend on how far the window
    // was shrunk to fit the monitor.
    double scale = Screen::main().scale();
    auto base = snapshot(*key, scale);
    if (!base) {
        finishLater(std::nullopt);
        return;
    }
    auto composition = std::make_shared<Composition>();
    composition->base = std::move(base);
    composition->size = key->bounds().size;
    composition->scale = scale;
    composition->done = std::move(done);
    std::vector<WebViewBase*> views;
    for (const PlacedWebView& placed : webViewsOf(*key)) {
        if (!placed.placement.shown) continue;
        // Parts and views grow together, so index i names the same page in both when its answer
        // comes in.
        composition->parts.push_back({placed.placement, std::nullopt});
        views.push_back(placed.view);
    }
    // Set in full before the first request: counted up one by one, an early answer could bring it
    // to 0 while other pages had yet to be asked.
    composition->waiting = views.size();
    if (views.empty()) {
        // Still on the main queue as work of its own, like every other answer.
        DispatchQueue::main().async([composition] { composition->finish(); });
        return;
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
        // Asks for the view's whole area, including what its ancestors hide; finish() cuts it to
        // the visible part.
        Rect bounds{{0, 0}, views[i]->bounds().size};
        views[i]->engine().snapshot(bounds, scale, [composition, i](std::optional<Image> picture, std::optional<Error>) {
            composition->parts[i].picture = std::move(picture);
            if (--composition->waiting == 0) composition->finish();
        });
    }
    // An engine that goes (or a page that never answers) must not keep the picture waiting.
    DispatchQueue::main().asyncAfter(pageSnapshotTimeout, [composition] { composition->finish(); });
}

void DesktopWindow::writeSnapshot(const std::string& path, std::function<void(bool)> done) {
    snapshotWindow([path, done = std::move(done)](std::optional<Image> picture) {
        // Without a picture, nothing is written and the answer is false.
        done(picture && writePNG(*picture, path));
    });
}

}  // namespace platform::desktop
