#pragma once
// What the desktop window's display tests share: a fixture with a desktop window showing a key
// window of the kit (reset around each test), waits that count frames instead of sleeping, and
// a person's pointer and keys on the X server (XTest).
//
// The pointer and the keyboard of an X server are one for all its clients, and a window mapped
// later covers one mapped before: two of these tests at once on one display (CTest runs tests in
// parallel) would click into each other's windows. So each test holds the display's lock, a file
// lock named after the display, from before its window opens until it is gone.
#include "platform/desktop/DesktopWindow.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

#include "DesktopTestSupport.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace desktoptests {

class DesktopWindowTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(lockDisplay()) << "another test kept the display's lock";
        resetKit();
        desktop.emplace();
        window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
        root = std::make_shared<platform::ViewController>();
        root->view()->setBackgroundColor(platform::Color::white(1));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        desktop->present();
        ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(desktop->drawingArea()) && desktop->drawCount() > 0; }))
            << "the window never showed";
    }

    void TearDown() override {
        desktop.reset();
        window.reset();
        root.reset();
        resetKit();
        DesktopTest::TearDown();
        // The window is off the server before the next test may open its own.
        if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
        if (displayLock_ >= 0) ::close(displayLock_);  // releases the lock
        displayLock_ = -1;
    }

    bool lockDisplay() {
        std::string name = gdk_display_get_name(gdk_display_get_default());
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        const auto path = std::filesystem::temp_directory_path() / ("norvalix-desktop-window-display" + name + ".lock");
        displayLock_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (displayLock_ < 0) return false;
        return waitFor([&] { return ::flock(displayLock_, LOCK_EX | LOCK_NB) == 0; }, std::chrono::seconds(90));
    }

    static void resetKit() {
        if (auto* first = platform::Responder::currentFirstResponder()) first->forceResignFirstResponder();
        platform::Window::resetForTesting();
        platform::Application::resetForTesting();
        platform::Screen::resetForTesting();
        platform::resetDeviceInfoForTesting();
    }

    // Lets `frames` frames of the window pass (bounded): what should have been drawn by then has
    // been.
    bool framesPass(int frames) {
        struct Ticks {
            int left;
        } ticks{frames};
        guint id = gtk_widget_add_tick_callback(
            desktop->widget(),
            [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                auto* t = static_cast<Ticks*>(data);
                return --t->left > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            },
            &ticks, nullptr);
        bool passed = waitFor([&] { return ticks.left <= 0; }, std::chrono::seconds(5));
        if (!passed) gtk_widget_remove_tick_callback(desktop->widget(), id);
        return passed;
    }

    // A point of the kit's window (points) on the X server's root window, through the window's
    // scale and its place on the screen.
    std::optional<std::pair<int, int>> screenPoint(platform::Point point) {
        GdkDisplay* display = gdk_display_get_default();
        if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
        GtkNative* native = gtk_widget_get_native(desktop->drawingArea());
        graphene_point_t inArea{float(point.x * desktop->scale()), float(point.y * desktop->scale())};
        graphene_point_t inNative;
        if (!gtk_widget_compute_point(desktop->drawingArea(), GTK_WIDGET(native), &inArea, &inNative)) return std::nullopt;
        double sx = 0, sy = 0;
        gtk_native_get_surface_transform(native, &sx, &sy);
        Display* x = gdk_x11_display_get_xdisplay(display);
        ::Window surface = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
        int rx = 0, ry = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(x, surface, DefaultRootWindow(x), int(inNative.x + sx), int(inNative.y + sy), &rx, &ry,
                                   &child)) {
            return std::nullopt;
        }
        return std::make_pair(rx, ry);
    }

    static Display* xDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

    // A click of the first button at a point of the kit's window, as a person's mouse makes it.
    bool click(platform::Point point) {
        if (!pressDown(point)) return false;
        release();
        return true;
    }

    // A drag of the first button from `from` to `to` in `steps` moves (window points).
    bool drag(platform::Point from, platform::Point to, int steps) {
        auto start = screenPoint(from);
        if (!start) return false;
        Display* x = xDisplay();
        XTestFakeMotionEvent(x, -1, start->first, start->second, CurrentTime);
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        for (int i = 1; i <= steps; ++i) {
            double t = double(i) / steps;
            auto at = screenPoint({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            if (!at) return false;
            // Each move on the wire after the last, 10 ms apart, so the velocity has times to go by.
            XTestFakeMotionEvent(x, -1, at->first, at->second, 10);
        }
        XTestFakeButtonEvent(x, 1, False, 10);
        XFlush(x);
        return true;
    }

    // Presses the first button at `point` and keeps it down until `release()`.
    bool pressDown(platform::Point point) {
        auto at = screenPoint(point);
        if (!at) return false;
        Display* x = xDisplay();
        XTestFakeMotionEvent(x, -1, at->first, at->second, CurrentTime);
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XFlush(x);
        return true;
    }
    static void release() {
        XTestFakeButtonEvent(xDisplay(), 1, False, CurrentTime);
        XFlush(xDisplay());
    }

    // Presses and releases the key of `keysym` (with shift when `shift`).
    static bool pressKey(KeySym keysym, bool shift = false) {
        Display* x = xDisplay();
        KeyCode code = XKeysymToKeycode(x, keysym);
        if (code == 0) return false;
        KeyCode shiftCode = XKeysymToKeycode(x, XK_Shift_L);
        if (shift) XTestFakeKeyEvent(x, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(x, shiftCode, False, CurrentTime);
        XFlush(x);
        return true;
    }

    std::optional<platform::desktop::DesktopWindow> desktop;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;

private:
    int displayLock_ = -1;
};

}  // namespace desktoptests
