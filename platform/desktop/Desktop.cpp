#include "platform/desktop/Desktop.hpp"

#include "platform/desktop/RunLoop.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"

#include <gtk/gtk.h>

#include <cstdlib>

namespace platform::desktop {

bool initializeDesktop() {
    if (!isMainThread()) fatalError("initializeDesktop called off the main thread");
    static const bool initialized = [] {
        // The machines this runs on (CI, Xvfb) have no GL: GTK's GL renderers would fail or fall
        // back noisily, and WebKit would try to composite with GL. Cairo draws everything in
        // software. A renderer chosen in the environment is kept.
        ::setenv("GSK_RENDERER", "cairo", /*overwrite=*/0);
        if (!::gtk_init_check()) return false;
        attachMainQueueToMainLoop();
        return true;
    }();
    return initialized;
}

}  // namespace platform::desktop
