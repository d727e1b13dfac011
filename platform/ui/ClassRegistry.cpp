/*
 * Maps class names to factories in one table for the process; `make` looks up a name and runs its
 * factory, so registration has to come first.
 */
#include "platform/ui/ClassRegistry.hpp"

#include "platform/ui/UIFault.hpp"

namespace platform {
namespace {
ClassRegistry::Entries& classEntries() {
    // Built on the first call, whichever source file registers first, and never deleted, so it
    // also outlives static destruction.
    static ClassRegistry::Entries* table = new ClassRegistry::Entries();  // used during static initialisation
    return *table;
}
}  // namespace

// Registering a name again replaces its factory.
void ClassRegistry::registerClass(std::string name, Factory factory) { classEntries()[std::move(name)] = std::move(factory); }

bool ClassRegistry::isRegistered(std::string_view name) { return classEntries().find(name) != classEntries().end(); }

std::shared_ptr<Responder> ClassRegistry::make(std::string_view name) {
    auto found = classEntries().find(name);
    if (found == classEntries().end()) {
        reportUIFault("class \"" + std::string(name) + "\" is not registered");
        return nullptr;
    }
    return found->second();
}

ClassRegistry::Entries ClassRegistry::snapshotForTesting() { return classEntries(); }

void ClassRegistry::restoreForTesting(Entries saved) { classEntries() = std::move(saved); }

}  // namespace platform
