#pragma once
// Classes by name, so that a nib or storyboard builder can make a custom subclass it knows only by
// name ("EditableField", "BoldLabel"). A class registers a factory once, usually through a
// `ClassRegistration` object at namespace scope in its own source file.
//
// Thread: registration may happen during static initialisation; everything else is main queue
// only. Ownership: the registry lives for the process.
//
//   static const platform::ClassRegistration<EditableField> registration("EditableField");
#include "platform/ui/Responder.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Responder>()>;
    using Entries = std::map<std::string, Factory, std::less<>>;

    static void registerClass(std::string name, Factory factory);
    template <class T>
    static void registerClass(std::string name) {
        registerClass(std::move(name), [] { return std::static_pointer_cast<Responder>(std::make_shared<T>()); });
    }
    static bool isRegistered(std::string_view name);
    // A new object of the class, or null (reported as a packaging fault) for an unknown name.
    static std::shared_ptr<Responder> make(std::string_view name);

    // The test environment keeps the registrations of the process and drops what a test added.
    static Entries snapshotForTesting();
    static void restoreForTesting(Entries entries);
};

template <class T>
struct ClassRegistration {
    explicit ClassRegistration(std::string name) { ClassRegistry::registerClass<T>(std::move(name)); }
};

}  // namespace platform
