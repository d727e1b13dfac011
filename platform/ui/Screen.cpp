/*
 * Builds the one screen on first use; a reset assigns over it, so references to it stay valid.
 */
#include "platform/ui/Screen.hpp"

#include "platform/ui/UIThread.hpp"

namespace platform {

Screen& Screen::main() {
    static Screen* screen = new Screen();  // never destroyed
    return *screen;
}

void Screen::resetForTesting() {
    requireMainThread("Screen::resetForTesting");
    main() = Screen();
}

}  // namespace platform
