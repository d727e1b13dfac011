/*
 * Keeps a process-wide table of storyboard definitions and turns scenes and segues into live
 * controllers. named copies a definition into a new Storyboard, whose factories make the
 * controllers. Each controller made is stamped with its storyboard and scene identifier, and
 * findSegue later uses that identifier to look up the segues of the source. performSegue builds
 * the destination, lets the source prepare it, then shows it.
 */
#include "platform/ui/Storyboard.hpp"

#include "platform/ui/UIFault.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/View.hpp"

namespace platform {
namespace {
Storyboard::Entries& entries() {
    // Made on first use, so registration works whatever order static initialisers run in, and not
    // deleted, so it outlives static destruction.
    static Storyboard::Entries* table = new Storyboard::Entries();  // used during static initialisation
    return *table;
}
}  // namespace

// Registering a name again replaces its definition; Storyboard objects already made keep their own
// copy.
void Storyboard::registerStoryboard(std::string name, StoryboardDefinition definition) {
    entries()[std::move(name)] = std::move(definition);
}

bool Storyboard::isRegistered(std::string_view name) { return entries().find(name) != entries().end(); }

std::shared_ptr<Storyboard> Storyboard::named(std::string_view name) {
    requireMainThread("Storyboard::named");
    auto found = entries().find(name);
    if (found == entries().end()) {
        reportUIFault("storyboard \"" + std::string(name) + "\" is not in the bundle");
        return nullptr;
    }
    return std::shared_ptr<Storyboard>(new Storyboard(std::string(name), found->second));
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
    if (definition_.initialScene.empty()) {
        reportUIFault("storyboard \"" + name_ + "\" has no initial scene");
        return nullptr;
    }
    return instantiateViewController(definition_.initialScene);
}

std::shared_ptr<ViewController> Storyboard::instantiateViewController(std::string_view identifier) {
    requireMainThread("Storyboard::instantiateViewController");
    auto found = definition_.scenes.find(identifier);
    if (found == definition_.scenes.end() || !found->second.make) {
        reportUIFault("storyboard \"" + name_ + "\" has no scene \"" + std::string(identifier) + "\"");
        return nullptr;
    }
    auto controller = found->second.make(*this);
    if (!controller) {
        reportUIFault("storyboard \"" + name_ + "\": scene \"" + std::string(identifier) + "\" made no controller");
        return nullptr;
    }
    // Set after the factory returns, so the factory itself cannot rely on them. shared_from_this
    // needs this object to be held by a shared_ptr, as named arranges.
    controller->storyboard_ = shared_from_this();
    controller->storyboardIdentifier_ = std::string(identifier);
    return controller;
}

const SegueDefinition* Storyboard::findSegue(const ViewController& source, const std::string& identifier) const {
    auto scene = definition_.scenes.find(source.storyboardIdentifier());
    if (scene == definition_.scenes.end()) return nullptr;
    // With a repeated identifier the first segue added wins.
    for (const auto& s : scene->second.segues) {
        if (s.identifier == identifier) return &s;
    }
    return nullptr;
}

void Storyboard::performSegue(ViewController& source, const std::string& identifier, Responder* sender) {
    requireMainThread("Storyboard::performSegue");
    const SegueDefinition* segue = findSegue(source, identifier);
    if (!segue) {
        reportUIFault("storyboard \"" + name_ + "\": scene \"" + source.storyboardIdentifier() + "\" has no segue \"" +
                      identifier + "\"");
        return;
    }
    // A copy, so nothing below depends on the pointer while the factory and the source's own code
    // run.
    SegueDefinition definition = *segue;
    auto destination = instantiateViewController(definition.destinationScene);
    if (!destination) return;
    if (definition.presentationStyle) destination->setModalPresentationStyle(*definition.presentationStyle);
    if (definition.kind == SegueKind::popoverPresentation) {
        // Overrides a style given in the definition, and comes before the popover controller is
        // asked for. The popover is anchored only when the sender is a view.
        destination->setModalPresentationStyle(ModalPresentationStyle::popover);
        if (auto* popover = destination->popoverPresentationController()) {
            if (auto* v = dynamic_cast<View*>(sender)) {
                popover->setSourceView(v);
                popover->setSourceRect(v->bounds());
            }
        }
    }
    StoryboardSegue record{identifier, &source, destination};
    // Runs after the styles are set and before the destination is shown, so the source can still
    // change both.
    source.prepareForSegue(record, sender);
    switch (definition.kind) {
    case SegueKind::show:
        source.showViewController(destination, sender);
        break;
    case SegueKind::showDetail:
        source.showDetailViewController(destination, sender);
        break;
    case SegueKind::presentModally:
    case SegueKind::popoverPresentation:
        source.presentViewController(destination, true);
        break;
    // The child fills the container and resizes with it; didMove comes last, once its view is in
    // place.
    case SegueKind::embed: {
        source.addChildViewController(destination);
        View* container = source.view();
        View* child = destination->view();
        child->setFrame(container->bounds());
        child->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
        container->addSubview(destination->viewShared());
        destination->didMoveToParentViewController(&source);
        break;
    }
    }
}

// The result says whether the source agreed to the segue, not whether one was found.
bool Storyboard::triggerSegue(ViewController& source, const std::string& identifier, Responder* sender) {
    if (!source.shouldPerformSegueWithIdentifier(identifier, sender)) return false;
    performSegue(source, identifier, sender);
    return true;
}

Storyboard::Entries Storyboard::snapshotForTesting() { return entries(); }

// Replaces the whole table, so names registered since the snapshot are gone.
void Storyboard::restoreForTesting(Entries saved) { entries() = std::move(saved); }

}  // namespace platform
