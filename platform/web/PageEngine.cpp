#include "platform/web/PageEngine.hpp"

#include "platform/ui/UIThread.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

namespace platform::web {
namespace {
PageEngineFactory& installedFactory() {
    static auto* factory = new PageEngineFactory();  // lives for the process, like the registries
    return *factory;
}
}  // namespace

void setPageEngineFactory(PageEngineFactory factory) {
    requireMainThread("setPageEngineFactory");
    installedFactory() = std::move(factory);
}

std::unique_ptr<PageEngine> makePageEngine() {
    requireMainThread("makePageEngine");
    if (const PageEngineFactory& factory = installedFactory()) {
        if (auto engine = factory()) return engine;
    }
    return std::make_unique<ScriptedPageEngine>();
}

}  // namespace platform::web
