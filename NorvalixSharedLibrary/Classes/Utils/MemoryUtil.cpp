#include "Classes/Utils/MemoryUtil.hpp"

#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Interfaces/INorvalixConstants.hpp"
#include "Classes/Support/IApplication.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/dispatch/MemoryPressureSource.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace norvalix {
namespace {

using platform::MemoryPressureSource;

struct Monitor {
    std::shared_ptr<MemoryPressureSource> source;
    std::shared_ptr<platform::DispatchQueue> setUpQueue;
};

// The installed monitors, kept for the rest of the process. Never destroyed, so a global-queue
// handler still running at exit finds its source intact.
struct Monitors {
    std::mutex mutex;
    std::vector<Monitor> installed;  // guarded by mutex
};

Monitors& monitors() {
    static Monitors* const instance = new Monitors;
    return *instance;
}

std::string levelText(MemoryPressureSource::Levels level) {
    switch (level) {
        case MemoryPressureSource::normal: return "normal";
        case MemoryPressureSource::warning: return "warning";
        case MemoryPressureSource::critical: return "critical";
        default: return "(no level)";  // several levels at once, or none
    }
}

}  // namespace

void MemoryUtil::installMemoryWarning(IApplication& application, const INorvalixConstants& constants) {
    if (!constants.debugMode()) return;

    Monitor monitor{MemoryPressureSource::create(MemoryPressureSource::all),
                    platform::DispatchQueue::makeSerial("test")};
    monitor.setUpQueue->async([source = monitor.source, &application] {
        // A plain pointer: the source owns its handler, so a strong one would keep it alive forever.
        MemoryPressureSource* const self = source.get();
        source->setEventHandler([self, &application] {
            application.crashReporter().logFormat("Memory warning: level %@", {levelText(self->data())});
        });
        source->resume();
    });
    {
        Monitors& all = monitors();
        std::lock_guard lock(all.mutex);
        all.installed.push_back(std::move(monitor));
    }
    application.crashReporter().logFormat("Installed memory warning", {});
}

void MemoryUtil::uninstallAllForTesting() {
    std::vector<Monitor> removed;
    {
        Monitors& all = monitors();
        std::lock_guard lock(all.mutex);
        removed.swap(all.installed);
    }
    for (Monitor& monitor : removed) {
        monitor.setUpQueue->sync([] {});  // the set-up has run: it cannot resume the source later
        monitor.source->cancel();
    }
}

}  // namespace norvalix
