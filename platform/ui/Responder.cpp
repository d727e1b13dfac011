/*
 * Keeps each responder's actions and outlets in maps keyed by name, and tracks which responder
 * holds the single first-responder slot. Actions run by lookup on one object, while the search for
 * a target walks the chain through nextResponder(). The slot is shared by all responders and
 * changes hands in a fixed order: the holder resigns, the slot is rewritten, then the hook runs.
 */
#include "platform/ui/Responder.hpp"

#include "platform/ui/UIThread.hpp"

namespace platform {
namespace {
WeakResponder& firstResponderSlot() {
    // Held weakly, so a holder that is destroyed leaves the slot reading null, without
    // didResignFirstResponder().
    static WeakResponder slot;
    return slot;
}
}  // namespace

Responder::Responder() : handle_(std::make_shared<Responder*>(this)) {}

// Runs after the subclass destructors, so weak links still resolve to this object while those run.
Responder::~Responder() {
    *handle_ = nullptr;
}

bool Responder::respondsTo(std::string_view action) const { return actions_.find(action) != actions_.end(); }

bool Responder::perform(std::string_view action, Responder* sender) {
    requireMainThread("Responder::perform");
    auto found = actions_.find(action);
    if (found == actions_.end()) return false;
    // A copy: the action may redefine actions or destroy what holds this responder.
    Action run = found->second;
    // The action may have destroyed this responder, so no member may be touched after this call.
    run(sender);
    return true;
}

Responder* Responder::targetFor(std::string_view action) {
    for (Responder* r = this; r; r = r->nextResponder()) {
        if (r->respondsTo(action)) return r;
    }
    return nullptr;
}

std::vector<std::string> Responder::actionNames() const {
    std::vector<std::string> names;
    for (const auto& [name, action] : actions_) names.push_back(name);
    return names;
}

void Responder::defineAction(std::string name, Action action) { actions_[std::move(name)] = std::move(action); }

void Responder::defineOutletSetter(std::string name, OutletUse use,
                                   std::function<bool(const std::shared_ptr<Responder>&)> setter) {
    // Defining a name again replaces its setter and marks the outlet unconnected.
    outlets_[std::move(name)] = Outlet{use, false, std::move(setter)};
}

bool Responder::connectOutlet(std::string_view name, std::shared_ptr<Responder> object) {
    auto found = outlets_.find(name);
    if (found == outlets_.end() || !object) return false;
    // A refused object leaves `connected` as it was, so an earlier connection still counts.
    if (!found->second.setter(object)) return false;
    found->second.connected = true;
    return true;
}

bool Responder::hasOutlet(std::string_view name) const { return outlets_.find(name) != outlets_.end(); }

std::vector<std::string> Responder::unconnectedRequiredOutlets() const {
    std::vector<std::string> missing;
    for (const auto& [name, outlet] : outlets_) {
        if (outlet.use == OutletUse::required && !outlet.connected) missing.push_back(name);
    }
    return missing;
}

bool Responder::becomeFirstResponder() {
    requireMainThread("Responder::becomeFirstResponder");
    Responder* current = firstResponderSlot().get();
    if (current == this) return true;
    // Asked before the holder resigns, so a refusal here leaves the current editing undisturbed.
    if (!canBecomeFirstResponder()) return false;
    if (current && !current->resignFirstResponder()) return false;
    firstResponderSlot() = weak();
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder() {
    requireMainThread("Responder::resignFirstResponder");
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    // Emptied before the hook, so isFirstResponder() is already false inside it.
    firstResponderSlot() = WeakResponder();
    didResignFirstResponder();
    return true;
}

// Bypasses both canResignFirstResponder() and any override of resignFirstResponder(), but the hook
// still runs.
void Responder::forceResignFirstResponder() {
    if (!isFirstResponder()) return;
    firstResponderSlot() = WeakResponder();
    didResignFirstResponder();
}

bool Responder::isFirstResponder() const { return firstResponderSlot().get() == this; }

Responder* Responder::currentFirstResponder() { return firstResponderSlot().get(); }

}  // namespace platform
