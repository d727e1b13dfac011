// The desktop window on a real display (Xvfb): a person's clicks and keys reach the kit, it
// draws only after a change, and closing it terminates the application through its life cycle.
#include "platform/desktop/RunLoop.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"

#include "DesktopWindowTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using desktoptests::waitFor;
using ::testing::ElementsAre;

// Drives a live window through the X server and checks what comes out at the other end: control
// actions, typed text, gesture states, drawing counts and the end of the main loop. The fixture
// hands over a window that is mapped and has drawn once, with a white root view that the tests add
// their views to. Fake clicks and keys are merely queued when the helpers return, so a test sends
// them and then runs the loop with `waitFor` until the result shows. Points are the kit's; the
// window's scale turns them into pixels.
class DesktopWindowTests : public desktoptests::DesktopWindowTest {};

TEST_F(DesktopWindowTests, TheWindowHasTheIdiomsSizeAndShowsTheKeyWindow) {
    EXPECT_EQ(desktop->contentSize(), (platform::Size{390, 844}));
    EXPECT_EQ(platform::Screen::main().bounds().size, (platform::Size{390, 844})) << "the kit's screen is the window";
    EXPECT_GT(desktop->scale(), 0);
    EXPECT_LE(desktop->scale(), 1);
    // The drawing area is the content size times the scale, rounded to whole pixels, hence the
    // tolerance of 1: at scale 0.5 it is 195 by 422.
    EXPECT_NEAR(gtk_widget_get_width(desktop->drawingArea()), 390 * desktop->scale(), 1);
    EXPECT_NEAR(gtk_widget_get_height(desktop->drawingArea()), 844 * desktop->scale(), 1);
}

TEST_F(DesktopWindowTests, AClickOnAButtonFiresItsActionAndKeysTypeIntoTheFieldClicked) {
    auto button = std::make_shared<platform::Button>(platform::Rect{40, 100, 200, 50});
    int taps = 0;
    button->addHandler(platform::ControlEvents::touchUpInside, [&](platform::Control&) { ++taps; });
    auto field = std::make_shared<platform::TextField>(platform::Rect{40, 300, 300, 40});
    std::vector<std::string> changes;
    int returns = 0;
    field->addHandler(platform::ControlEvents::editingChanged, [&](platform::Control&) { changes.push_back(field->text()); });
    field->addHandler(platform::ControlEvents::editingDidEndOnExit, [&](platform::Control&) { ++returns; });
    root->view()->addSubview(button);
    root->view()->addSubview(field);

    // The middle of the button, which spans 40 to 240 across and 100 to 150 down.
    ASSERT_TRUE(click({140, 125})) << "no X display to click on";
    ASSERT_TRUE(waitFor([&] { return taps == 1; }, 5s)) << "the click never reached the button";

    ASSERT_TRUE(click({60, 320}));
    // Keys go to the first responder, so none may be sent before the field has become it.
    ASSERT_TRUE(waitFor([&] { return field->isFirstResponder(); }, 5s));
    EXPECT_EQ(taps, 1);
    for (KeySym key : {XK_h, XK_i, XK_BackSpace, XK_o}) ASSERT_TRUE(pressKey(key));
    // `pressKey` sends a key code, which carries no shift of its own; without the flag the key
    // would type its unshifted character.
    ASSERT_TRUE(pressKey(XK_exclam, true));
    ASSERT_TRUE(pressKey(XK_Return));
    // Return is the last key sent and X keeps the order of events, so once it has arrived the
    // earlier keys have been handled too.
    ASSERT_TRUE(waitFor([&] { return returns == 1; }, 5s)) << "typed so far: " << field->text();
    EXPECT_EQ(field->text(), "ho!");
    // Backspace reports a change like any other key, which gives the second "h"; Return ends the
    // editing and adds no entry.
    EXPECT_THAT(changes, ElementsAre("h", "hi", "h", "ho", "ho!"));
}

TEST_F(DesktopWindowTests, ADragScrollsTheScrollViewUnderItAndAHeldPressIsALongPress) {
    auto scroll = std::make_shared<platform::ScrollView>(platform::Rect{0, 100, 390, 500});
    scroll->setContentSize({390, 3000});
    // The content is as wide as the view and 2500 points taller, so the drag has room to scroll
    // down; without bouncing the offset stays within that range.
    scroll->setBounces(false);
    root->view()->addSubview(scroll);
    std::vector<platform::GestureRecognizerState> states;
    scroll->panGestureRecognizer()->addHandler([&](platform::GestureRecognizer& g) { states.push_back(g.state()); });

    ASSERT_TRUE(drag({200, 550}, {200, 350}, 10));
    ASSERT_TRUE(waitFor([&] { return !states.empty() && states.back() == platform::GestureRecognizerState::ended; }, 5s));
    EXPECT_EQ(states.front(), platform::GestureRecognizerState::began);
    // The pointer went up from 550 to 350, so the offset grows by 200. The tolerance is two window
    // pixels in points, which is 4 points at scale 0.5.
    EXPECT_NEAR(scroll->contentOffset().y, 200, 2 / desktop->scale()) << "the content followed the pointer";

    // Starts at 650, below the scroll view's end at 600, so the pan recognizer has no part in
    // these presses.
    auto held = std::make_shared<platform::View>(platform::Rect{20, 650, 100, 100});
    auto press = std::make_shared<platform::LongPressGestureRecognizer>();
    press->setMinimumPressDuration(0.2);
    int pressed = 0;
    press->addHandler([&](platform::GestureRecognizer& g) {
        // Handlers run for other states too; counting `began` gives one per long press.
        if (g.state() == platform::GestureRecognizerState::began) ++pressed;
    });
    held->addGestureRecognizer(press);
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    int taps = 0;
    tap->addHandler([&](platform::GestureRecognizer&) { ++taps; });
    held->addGestureRecognizer(tap);
    root->view()->addSubview(held);
    ASSERT_TRUE(pressDown({70, 700}));
    // An EXPECT, so that the release below runs even if the wait fails. Returning here would leave
    // the button down on the X server, which outlives this test.
    EXPECT_TRUE(waitFor([&] { return pressed == 1; }, 5s)) << "held past the minimum";
    release();
    // Press and release go out back to back, well under the 0.2 seconds of the long press, so this
    // one can be a tap.
    ASSERT_TRUE(click({70, 700}));
    ASSERT_TRUE(waitFor([&] { return taps == 1; }, 5s));
    EXPECT_EQ(pressed, 1) << "the long press was no tap, and the click no long press";
}

TEST_F(DesktopWindowTests, APadWindowFitsTheMonitorAndItsScaleAppliesToDrawingAndInputAlike) {
    // The idiom has to be in place before a desktop window is built, as its content size comes
    // from it, so the fixture's phone window goes first. `resetKit` in TearDown undoes the device
    // change.
    desktop.reset();
    platform::DeviceInfo device = platform::currentDevice();
    device.idiom = platform::DeviceIdiom::pad;
    platform::setDeviceInfoForTesting(device);
    desktop.emplace();
    EXPECT_EQ(desktop->contentSize(), (platform::Size{1024, 1366}));
    // Made after the new desktop window, when the screen's bounds are already the pad's.
    auto pad = std::make_shared<platform::Window>(platform::Screen::main().bounds());
    EXPECT_EQ(pad->bounds().size, (platform::Size{1024, 1366}));
    auto screen = std::make_shared<platform::ViewController>();
    auto corner = std::make_shared<platform::Button>(platform::Rect{900, 1300, 100, 50});
    int taps = 0;
    corner->addHandler(platform::ControlEvents::touchUpInside, [&](platform::Control&) { ++taps; });
    screen->view()->addSubview(corner);
    pad->setRootViewController(screen);
    pad->makeKeyAndVisible();
    desktop->present();
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(desktop->drawingArea()) && desktop->drawCount() > 0; }));

    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_display_get_default(),
                                                             gtk_native_get_surface(GTK_NATIVE(desktop->widget())));
    ASSERT_NE(monitor, nullptr);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const double s = desktop->scale();
    EXPECT_LE(s, 1);
    // A monitor 768 pixels high, for example, needs a scale of at most 768 / 1366, about 0.56,
    // which makes the area about 576 wide.
    EXPECT_LE(gtk_widget_get_height(desktop->drawingArea()), area.height) << "the whole pad shows on the monitor";
    EXPECT_NEAR(gtk_widget_get_width(desktop->drawingArea()) / double(gtk_widget_get_height(desktop->drawingArea())),
                1024.0 / 1366, 0.01)
        << "with its aspect";
    // The middle of the button. At scale 0.5 the pointer is at about pixel (475, 662); input not
    // divided by the scale again would land far from the button's corner.
    ASSERT_TRUE(click({950, 1325}));
    EXPECT_TRUE(waitFor([&] { return taps == 1; }, 5s)) << "the click lands on the button through the scale";
}

TEST_F(DesktopWindowTests, ItDrawsOnlyAfterAChangeOfTheKeyWindow) {
    // Lets drawings still due from the set-up happen first, so that the count taken next is a
    // steady base.
    ASSERT_TRUE(framesPass(3));
    const auto settled = desktop->drawCount();

    // Work on the main queue that changes nothing that shows, and frames that pass: no drawing.
    bool ran = false;
    platform::DispatchQueue::main().async([&] { ran = true; });
    ASSERT_TRUE(waitFor([&] { return ran; }));
    ASSERT_TRUE(framesPass(3));
    EXPECT_EQ(desktop->drawCount(), settled);

    // Several changes in one turn of the main queue: one drawing.
    platform::DispatchQueue::main().async([&] {
        root->view()->setBackgroundColor(platform::Color::rgba(0, 0, 1));
        root->view()->setAlpha(0.9);
    });
    // Waits for more than the base, not for exactly one more, so that a surplus drawing gets
    // through to the exact check after three further frames.
    ASSERT_TRUE(waitFor([&] { return desktop->drawCount() > settled; }, 5s));
    ASSERT_TRUE(framesPass(3));
    EXPECT_EQ(desktop->drawCount(), settled + 1);

    // Another window becoming key is a change too.
    auto other = std::make_shared<platform::Window>(platform::Screen::main().bounds());
    // The first window stays alive and unchanged, so the new drawing can come from nothing but the
    // change of key window; handing the key back must cause one more.
    other->makeKeyAndVisible();
    ASSERT_TRUE(waitFor([&] { return desktop->drawCount() == settled + 2; }, 5s));
    window->makeKeyWindow();
    ASSERT_TRUE(waitFor([&] { return desktop->drawCount() == settled + 3; }, 5s));
}

// Keeps a list instead of a flag, so that a second termination would show as a second entry.
class RecordingAppDelegate : public platform::ApplicationDelegate {
public:
    void applicationWillTerminate(platform::Application&) override { calls.push_back("willTerminate"); }
    std::vector<std::string> calls;
};

// Runs the real main loop instead of `waitFor`, because the loop's own return is what is tested.
// The close request is queued as an idle callback and therefore runs inside the loop.
TEST_F(DesktopWindowTests, ClosingTheWindowTerminatesTheApplicationThenEndsTheLoop) {
    RecordingAppDelegate delegate;
    platform::Application::shared().setDelegate(&delegate);
    int notifications = 0;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::willTerminateNotification, [&](const platform::Notification&) { ++notifications; });

    // The close button, as the window manager sends it, once the loop runs.
    g_idle_add_once([](gpointer window) { gtk_window_close(GTK_WINDOW(window)); }, desktop->widget());
    bool timedOut = false;
    // Ends the loop after 5 seconds if closing does not, so that a failure is reported instead of
    // hanging the run.
    guint guard = g_timeout_add_once(
        5000, [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            platform::desktop::quitDesktopMainLoop();
        },
        &timedOut);
    platform::desktop::runDesktopMainLoop();
    // A one-shot timeout removes itself when it fires, and GLib complains about removing a source
    // that is gone, so it is removed just when it has not fired.
    if (!timedOut) g_source_remove(guard);
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
    // The delegate lives on this test's stack and the application is shared, so it must be
    // detached before the test returns.
    platform::Application::shared().setDelegate(nullptr);

    EXPECT_FALSE(timedOut) << "the loop did not end when the window closed";
    EXPECT_THAT(delegate.calls, ElementsAre("willTerminate"));
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(desktop->isClosed());
    EXPECT_FALSE(gtk_widget_get_visible(desktop->widget()));
    // Closing a window that is already closed must not run the termination again.
    desktop->close();
    EXPECT_EQ(delegate.calls.size(), 1u) << "terminated once";
}

}  // namespace
