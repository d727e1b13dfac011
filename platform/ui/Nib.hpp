#pragma once
// Nibs, written in C++: a nib is a builder registered under a name. Instantiating it runs the
// builder with a `NibContext`, which makes the objects (custom classes by registered name),
// connects outlets by name on the owner (or on another object of the nib) and actions (control,
// event, action name, sent to the owner), and at the end calls `awakeFromNib` on every object it
// made, in the order they were made. A missing nib, class, outlet or action is a packaging fault,
// reported through the UI fault hook with the nib's name; the build carries on without it. The
// owner's required outlets that the nib left unconnected are reported too.
//
// Thread: main queue only. Ownership: the objects belong to whoever keeps them (the top-level
// objects are returned; outlets keep what they point to).
//
//   platform::Nib::registerNib("LoginView", [](platform::NibContext& nib) {
//       auto root = nib.topLevel(nib.make<platform::View>());
//       auto email = nib.make<platform::TextField>("EditableField");
//       root->addSubview(email);
//       nib.outlet("emailField", email);
//       nib.outlet("view", root);
//   });
#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/UIFault.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class NibContext {
public:
    NibContext(std::string nibName, Responder* owner) : nibName_(std::move(nibName)), owner_(owner) {}

    const std::string& nibName() const { return nibName_; }
    Responder* owner() const { return owner_; }

    // A new T, or of the registered class `className` when one is given (which must be a T).
    // An unknown or unfitting class is reported and a plain T is made in its place.
    template <class T>
    std::shared_ptr<T> make(std::string_view className = {}) {
        std::shared_ptr<T> object;
        if (!className.empty()) {
            if (!ClassRegistry::isRegistered(className)) {
                reportUIFault("nib \"" + nibName_ + "\": class \"" + std::string(className) + "\" is not registered");
            } else {
                object = std::dynamic_pointer_cast<T>(ClassRegistry::make(className));
                if (!object) {
                    reportUIFault("nib \"" + nibName_ + "\": class \"" + std::string(className) +
                                  "\" is not of the kind the nib places");
                }
            }
        }
        if (!object) object = std::make_shared<T>();
        made_.push_back(object);
        return object;
    }
    // Takes an object that the builder made itself, so that it is awoken with the others.
    template <class T>
    std::shared_ptr<T> adopt(std::shared_ptr<T> object) {
        made_.push_back(object);
        return object;
    }
    // Marks a top-level object of the nib (returned by instantiate).
    template <class T>
    std::shared_ptr<T> topLevel(std::shared_ptr<T> object) {
        if (std::find(made_.begin(), made_.end(), object) == made_.end()) made_.push_back(object);
        topLevel_.push_back(object);
        return object;
    }

    // Connects the owner's outlet `name`.
    void outlet(std::string_view name, std::shared_ptr<Responder> object);
    // Connects the outlet `name` of an object of the nib.
    void outlet(Responder& on, std::string_view name, std::shared_ptr<Responder> object);
    // Sends `action` to the owner for `events` of `control`.
    void action(Control& control, ControlEvents events, std::string action);

    const std::vector<std::shared_ptr<Responder>>& objects() const { return made_; }
    const std::vector<std::shared_ptr<Responder>>& topLevelObjects() const { return topLevel_; }

private:
    std::string nibName_;
    Responder* owner_;
    std::vector<std::shared_ptr<Responder>> made_;
    std::vector<std::shared_ptr<Responder>> topLevel_;
};

class Nib {
public:
    using Builder = std::function<void(NibContext&)>;
    using Entries = std::map<std::string, Builder, std::less<>>;

    static void registerNib(std::string name, Builder builder);
    static bool isRegistered(std::string_view name);
    // The top-level objects of the nib, or nothing (reported) when no nib has the name.
    static std::optional<std::vector<std::shared_ptr<Responder>>> instantiate(std::string_view name, Responder* owner);

    static Entries snapshotForTesting();
    static void restoreForTesting(Entries entries);
};

}  // namespace platform
