#pragma once
// Storyboards, written in C++: a storyboard is a set of scenes by identifier (each a factory of
// its controller, which may instantiate other scenes of the same storyboard for its children),
// an initial scene, and segues by identifier on their source scene (show, show detail, present
// modally, popover, embed). Performing a segue makes the destination, calls prepareForSegue on
// the source, then shows it the segue's way. A missing storyboard, scene or segue is a packaging
// fault reported through the UI fault hook, never a crash.
//
// Thread: main queue only (registration may happen during static initialisation). Ownership: a
// storyboard object is shared by the controllers it made.
//
//   platform::StoryboardDefinition main;
//   main.initialScene = "container";
//   main.scene("container", [](platform::Storyboard&) { return std::make_shared<Container>(); })
//       .segue("toSplitVC", "split", platform::SegueKind::embed);
//   platform::Storyboard::registerStoryboard("Main", main);
#include "platform/ui/ViewController.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Storyboard;

enum class SegueKind { show, showDetail, presentModally, popoverPresentation, embed };

struct SegueDefinition {
    std::string identifier;
    std::string destinationScene;
    SegueKind kind = SegueKind::show;
    std::optional<ModalPresentationStyle> presentationStyle;
};

struct SceneDefinition {
    std::function<std::shared_ptr<ViewController>(Storyboard&)> make;
    std::vector<SegueDefinition> segues;

    SceneDefinition& segue(std::string identifier, std::string destinationScene, SegueKind kind,
                           std::optional<ModalPresentationStyle> style = std::nullopt) {
        segues.push_back(SegueDefinition{std::move(identifier), std::move(destinationScene), kind, style});
        return *this;
    }
};

struct StoryboardDefinition {
    std::string initialScene;
    std::map<std::string, SceneDefinition, std::less<>> scenes;

    SceneDefinition& scene(std::string identifier, std::function<std::shared_ptr<ViewController>(Storyboard&)> make) {
        SceneDefinition& s = scenes[std::move(identifier)];
        s.make = std::move(make);
        return s;
    }
};

class Storyboard : public std::enable_shared_from_this<Storyboard> {
public:
    using Entries = std::map<std::string, StoryboardDefinition, std::less<>>;

    static void registerStoryboard(std::string name, StoryboardDefinition definition);
    static bool isRegistered(std::string_view name);
    // The storyboard, or null (reported) when none has the name.
    static std::shared_ptr<Storyboard> named(std::string_view name);

    const std::string& name() const { return name_; }
    // Null (reported) when the storyboard has no initial scene or it cannot be made.
    std::shared_ptr<ViewController> instantiateInitialViewController();
    std::shared_ptr<ViewController> instantiateViewController(std::string_view identifier);

    // What ViewController::performSegueWithIdentifier does.
    void performSegue(ViewController& source, const std::string& identifier, Responder* sender);
    // A segue started by the user from a control of the scene: asks shouldPerformSegue first.
    bool triggerSegue(ViewController& source, const std::string& identifier, Responder* sender);

    static Entries snapshotForTesting();
    static void restoreForTesting(Entries entries);

private:
    Storyboard(std::string name, StoryboardDefinition definition)
        : name_(std::move(name)), definition_(std::move(definition)) {}
    const SegueDefinition* findSegue(const ViewController& source, const std::string& identifier) const;

    std::string name_;
    StoryboardDefinition definition_;
};

}  // namespace platform
