#include "platform/ui/UIFault.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/ui/UIThread.hpp"

namespace platform {
namespace {
UIFaultHandler& installedHandler() {
    static UIFaultHandler handler;
    return handler;
}
}  // namespace

void reportUIFault(const std::string& message) {
    requireMainThread("reportUIFault");
    // Copied so that a handler may replace itself while it runs.
    UIFaultHandler handler = installedHandler();
    if (handler) {
        handler(message);
    } else {
        consolePrint("UI fault: " + message);
    }
}

void setUIFaultHandler(UIFaultHandler handler) { installedHandler() = std::move(handler); }

}  // namespace platform
