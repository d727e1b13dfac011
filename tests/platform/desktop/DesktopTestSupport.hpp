#pragma once
// What the display tests share: GTK started once per process (a display is required: the suite
// runs under `xvfb-run -a`), and a fixture that leaves no main-queue work behind.
//
//   class MyWindowTest : public desktoptests::DesktopTest {};
//   TEST_F(MyWindowTest, ...) { ASSERT_TRUE(desktoptests::waitFor([&] { return done; })); }
#include "platform/desktop/Desktop.hpp"
#include "platform/desktop/RunLoop.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace desktoptests {

// Iterates the GLib main loop (and the main queue) until `predicate` holds; bounded (generously:
// it returns as soon as the predicate holds, and a loaded machine runs pages slowly).
inline bool waitFor(const std::function<bool()>& predicate,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return platform::desktop::runUntil(predicate, timeout);
}

// A toplevel GTK window showing `child` at `width` x `height`, destroyed with the object; for
// widgets that must be on screen (snapshots, layout to a size).
class TestWindow {
public:
    TestWindow(GtkWidget* child, int width, int height) : window_(::gtk_window_new()) {
        ::gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
        ::gtk_widget_set_size_request(child, width, height);
        ::gtk_window_set_child(GTK_WINDOW(window_), child);
        ::gtk_window_present(GTK_WINDOW(window_));
    }
    ~TestWindow() {
        ::gtk_window_set_child(GTK_WINDOW(window_), nullptr);
        ::gtk_window_destroy(GTK_WINDOW(window_));
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    GtkWindow* window() const { return GTK_WINDOW(window_); }

private:
    GtkWidget* window_;
};

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No accessibility bus in the test session: keep GTK from looking for one.
        ::setenv("GTK_A11Y", "none", 0);
        ASSERT_TRUE(platform::desktop::initializeDesktop())
            << "no display: the display tests run under xvfb-run -a (scripts/test does that)";
    }
    void TearDown() override { platform::drainMain(); }
};

}  // namespace desktoptests
