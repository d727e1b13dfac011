#pragma once
// The main queue on the GLib main loop. The desktop runs GTK's loop (the default GLib main
// context) instead of the dispatch layer's own `runMain`; a GLib source woken by queued work
// drains the main queue from there, running only the work already waiting each time, exactly as
// `drainMain` defines. So every rule of the main queue holds unchanged: order, one item at a
// time, on the main thread.
//
// Thread: main thread only, except where a function says otherwise.
//
//   platform::desktop::initializeDesktop();            // attaches the main queue
//   platform::desktop::runDesktopMainLoop();           // the app: until quitDesktopMainLoop()
//   ASSERT_TRUE(platform::desktop::runUntil([&] { return done; }, 5s));   // a test
#include <chrono>
#include <functional>

namespace platform::desktop {

// Attaches the main-queue source to the default GLib main context and installs the dispatch
// layer's wake handler. Idempotent; `initializeDesktop` calls it. The source lives for the rest
// of the process.
void attachMainQueueToMainLoop();

// Runs the GLib main loop (and with it the main queue) until `quitDesktopMainLoop` is called.
void runDesktopMainLoop();
// Makes the running `runDesktopMainLoop` return once the current work is done. Any thread.
void quitDesktopMainLoop();

// Iterates the default GLib main context, which drains the main queue, until `predicate` holds
// or `timeout` of real time has passed; returns whether the predicate held. The predicate is
// checked before the first iteration, after each one, and every few milliseconds while the loop
// is idle. For tests and for waits that must keep the window alive.
bool runUntil(const std::function<bool()>& predicate,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));

// While one of these exists, the main-queue source runs no main-queue work (work still queues,
// and runs once the last hold is gone). A synchronous wait that iterates the GLib context for
// another reason (a script's result) takes one, so it never runs the app's work re-entrantly.
class MainQueueHold {
public:
    MainQueueHold();
    ~MainQueueHold();
    MainQueueHold(const MainQueueHold&) = delete;
    MainQueueHold& operator=(const MainQueueHold&) = delete;
};

// Whether a MainQueueHold exists now, so that a callback of the GLib loop must leave the app's
// work to the main queue instead of running it at once. Main thread only.
bool mainQueueIsHeld();

}  // namespace platform::desktop
