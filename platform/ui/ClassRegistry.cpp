#include "platform/ui/ClassRegistry.hpp"

#include "platform/ui/UIFault.hpp"

namespace platform {
namespace {
ClassRegistry::Entries& entries() {
    static ClassRegistry::Entries* table = new ClassRegistry::Entries();  // used during static initialisation
    return *table;
}
}  // namespace

void ClassRegistry::registerClass(std::string name, Factory factory) { entries()[std::move(name)] = std::move(factory); }

bool ClassRegistry::isRegistered(std::string_view name) { return entries().find(name) != entries().end(); }

std::shared_ptr<Responder> ClassRegistry::make(std::string_view name) {
    auto found = entries().find(name);
    if (found == entries().end()) {
        reportUIFault("class \"" + std::string(name) + "\" is not registered");
        return nullptr;
    }
    return found->second();
}

ClassRegistry::Entries ClassRegistry::snapshotForTesting() { return entries(); }

void ClassRegistry::restoreForTesting(Entries saved) { entries() = std::move(saved); }

}  // namespace platform
