#pragma once
// Start-up of the desktop: GTK (and with it the display connection) and what GTK and WebKit
// need from the environment before they start. Everything else in platform/desktop needs this
// done first.
//
// Thread: main thread only.
//
//   if (!platform::desktop::initializeDesktop()) return 1;  // no display
//   platform::desktop::runDesktopMainLoop();
namespace platform::desktop {

// Starts GTK once; later calls return the first call's answer. False when there is no display
// to connect to (nothing of GTK may be used then). Also attaches the main queue to the GLib main
// loop (RunLoop.hpp), so main-queue work runs whenever that loop runs.
bool initializeDesktop();

}  // namespace platform::desktop
