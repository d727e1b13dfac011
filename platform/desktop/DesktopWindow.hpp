#pragma once
// The window a person uses: a GTK 4 window that shows the UI kit's key window
// (`platform::Window::keyWindow()`) at the size of the device's screen, and turns the pointer
// and the keyboard into the kit's taps, pans, long presses and typing.
//
// - Size: the screen of the idiom (a phone 390 x 844 points, a pad 1024 x 1366), scaled down
//   to fit the monitor where it is too small; the scale applies to drawing, input and the web
//   views' widgets alike. The main screen's bounds are set to that size, so windows made after
//   this one cover it.
// - Drawing: a drawing area paints the renderer's picture of the key window. After each turn of
//   the GLib main loop (and so after each drain of the main queue) the window compares the key
//   window's change counter with the one it last showed, and only when it moved does it queue
//   a draw and place the web views' widgets again.
// - Web views: each visible web view's WebKit widget sits over the drawing area at the view's
//   frame, cut to its scrolling ancestors, with the view's effective alpha; widgets of web
//   views that leave the window are taken out. Clicks on them go to WebKit.
// - Closing the window terminates the application through its life cycle (the delegate hears
//   will-terminate), then ends the running main loop.
// - `snapshotWindow` composes the renderer's picture with each visible web view's own picture,
//   as a person sees the window.
//
// Thread: main thread only, after `initializeDesktop()`. Ownership: the object owns its GTK
// window (destroyed with it); it does not own the kit's windows, only shows the key one.
//
//   platform::desktop::DesktopWindow desktop;          // before making the app's window
//   appWindow->makeKeyAndVisible();
//   desktop.present();
//   platform::desktop::runDesktopMainLoop();            // returns when the window is closed
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace platform::desktop {

class DesktopWindow {
public:
    // A window for the application's idiom, not yet on screen. `title` is the window's title.
    explicit DesktopWindow(const std::string& title = "Norvalix");
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void present();
    // As the window's close button: terminates the application (once) and ends the main loop.
    void close();
    bool isClosed() const;

    // The GTK window, the drawing area (drawing, pointer and keys) and the layer that holds the
    // web views' widgets over it; for tests and embedding.
    GtkWidget* widget() const;
    GtkWidget* drawingArea() const;
    GtkWidget* webLayer() const;

    // The window's content in points, and widget units per point.
    Size contentSize() const;
    double scale() const;
    // Times the drawing area has painted the key window.
    std::uint64_t drawCount() const;

    // Brings the window up to date with the key window now (a draw and the web widgets), as it
    // does by itself after each turn of the main loop when the key window changed.
    void update();

    // A picture of the window as a person sees it (the renderer's picture with each visible web
    // view's page in place), at the main screen's scale. `done` runs once on the main queue;
    // nothing without a key window. A page that does not answer within a few seconds is left
    // as the renderer drew its view.
    void snapshotWindow(std::function<void(std::optional<Image>)> done);
    // The same picture written to a PNG file at `path`; `done` says whether it was written.
    void writeSnapshot(const std::string& path, std::function<void(bool)> done);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::desktop
