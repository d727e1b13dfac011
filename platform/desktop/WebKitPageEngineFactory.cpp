// The factory apart from the engine: code that makes engines directly does not need the web
// views' factory registry.
#include "platform/desktop/WebKitPageEngine.hpp"

namespace platform::desktop {

void installWebKitPageEngines() {
    web::setPageEngineFactory([]() -> std::unique_ptr<web::PageEngine> { return std::make_unique<WebKitPageEngine>(); });
}

}  // namespace platform::desktop
