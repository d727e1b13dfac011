/*
 * Keeps one process-wide table from nib name to builder and turns a name into live objects. The
 * context records what the builder makes; waking those objects and checking the owner's outlets
 * wait until the builder has returned.
 */
#include "platform/ui/Nib.hpp"

#include "platform/ui/UIThread.hpp"

namespace platform {
namespace {
Nib::Entries& nibEntries() {
    // The table is not deleted, so it also stays usable while other statics are being destroyed at
    // exit.
    static Nib::Entries* table = new Nib::Entries();  // used during static initialisation
    return *table;
}
}  // namespace

void NibContext::outlet(std::string_view name, std::shared_ptr<Responder> object) {
    if (!owner_) {
        reportUIFault("nib \"" + nibName_ + "\" connects outlet \"" + std::string(name) + "\" but has no owner");
        return;
    }
    outlet(*owner_, name, std::move(object));
}

void NibContext::outlet(Responder& on, std::string_view name, std::shared_ptr<Responder> object) {
    if (!on.hasOutlet(name)) {
        reportUIFault("nib \"" + nibName_ + "\": outlet \"" + std::string(name) + "\" does not exist on its object");
        return;
    }
    if (!on.connectOutlet(name, std::move(object))) {
        reportUIFault("nib \"" + nibName_ + "\": outlet \"" + std::string(name) + "\" cannot hold the object given");
    }
}

void NibContext::action(Control& control, ControlEvents events, std::string name) {
    if (!owner_ || !owner_->respondsTo(name)) {
        reportUIFault("nib \"" + nibName_ + "\": action \"" + name + "\" does not exist on its owner");
    }
    control.addTarget(owner_, std::move(name), events);
}

// Registering a name a second time replaces its earlier builder.
void Nib::registerNib(std::string name, Builder builder) { nibEntries()[std::move(name)] = std::move(builder); }

bool Nib::isRegistered(std::string_view name) { return nibEntries().find(name) != nibEntries().end(); }

std::optional<std::vector<std::shared_ptr<Responder>>> Nib::instantiate(std::string_view name, Responder* owner) {
    requireMainThread("Nib::instantiate");
    auto found = nibEntries().find(name);
    if (found == nibEntries().end()) {
        reportUIFault("nib \"" + std::string(name) + "\" is not in the bundle");
        return std::nullopt;
    }
    // The builder is copied out of the table, so one that registers its own name again does not
    // replace the function being run.
    Builder builder = found->second;
    NibContext context{std::string(name), owner};
    builder(context);
    // Waking waits until the whole builder has run, so an object finds the outlets connected there
    // already in place.
    for (auto& object : context.objects()) object->awakeFromNib();
    if (owner) {
        for (const std::string& missing : owner->unconnectedRequiredOutlets()) {
            reportUIFault("nib \"" + std::string(name) + "\" left outlet \"" + missing + "\" of its owner unconnected");
        }
    }
    // Made objects that are not top-level and that nothing else holds die with `context` here.
    return context.topLevelObjects();
}

Nib::Entries Nib::snapshotForTesting() { return nibEntries(); }

void Nib::restoreForTesting(Entries saved) { nibEntries() = std::move(saved); }

}  // namespace platform
