#pragma once
// The base of every object that takes part in events: views, view controllers, the application.
// It carries three things that the rest of the layer builds on:
// - Named actions. A class defines its actions by name (`defineAction("save", &Self::save)`);
//   controls, bar items and nibs hold a target weakly together with an action name, so a test
//   can read "the action is save" and a tap performs it by name.
// - Named outlets, which a nib builder connects on its owner by name.
// - The first-responder slot: one responder at a time holds it (the text field being edited).
//
// Thread: main queue only. Ownership: a responder is owned by whoever made it (views by their
// superview or controller, controllers by their container); `WeakResponder` refers to one without
// owning it and reads empty once it is gone.
//
//   class LoginView : public platform::ViewController {
//       LoginView() { defineAction("signIn", &LoginView::signIn); defineOutlet("email", email_); }
//   };
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

class Responder;

// A non-owning link to a responder that reads null once the responder is destroyed.
class WeakResponder {
public:
    WeakResponder() = default;
    Responder* get() const {
        auto handle = handle_.lock();
        return handle ? *handle : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const WeakResponder& other) const { return get() == other.get(); }

private:
    friend class Responder;
    explicit WeakResponder(std::weak_ptr<Responder*> handle) : handle_(std::move(handle)) {}
    std::weak_ptr<Responder*> handle_;
};

// Whether a nib must connect an outlet. A required outlet left unconnected after loading is
// reported as a packaging fault.
enum class OutletUse { required, optional };

class Responder {
public:
    using Action = std::function<void(Responder* sender)>;

    Responder();
    virtual ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    WeakResponder weak() const { return WeakResponder(handle_); }

    // The next responder up the chain (a view's controller or superview, a controller's view's
    // superview, ...). Actions without a target travel along it.
    virtual Responder* nextResponder() const { return nullptr; }

    // --- Named actions
    bool respondsTo(std::string_view action) const;
    // Runs the named action with `sender`; false (and nothing runs) when there is none.
    bool perform(std::string_view action, Responder* sender = nullptr);
    // The first responder from this one up the chain that has the action, or null.
    Responder* targetFor(std::string_view action);
    std::vector<std::string> actionNames() const;
    // Gives this responder an action from outside its class, as shared helpers add one action to
    // every screen; an action of that name that the class defines itself is kept.
    void addAction(std::string name, Action action) {
        if (!respondsTo(name)) defineAction(std::move(name), std::move(action));
    }

    // --- Outlets
    // Connects the outlet `name`; false when this object has no outlet of that name or the
    // object is of the wrong type.
    bool connectOutlet(std::string_view name, std::shared_ptr<Responder> object);
    bool hasOutlet(std::string_view name) const;
    // Required outlets that nothing has connected yet.
    std::vector<std::string> unconnectedRequiredOutlets() const;

    // Called by the nib loader on every object of a nib once all of them are made and connected.
    virtual void awakeFromNib() {}

    // --- First responder
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Takes the first-responder slot from whoever holds it (who must agree to resign).
    virtual bool becomeFirstResponder();
    // Gives the slot up; false when this responder refuses.
    virtual bool resignFirstResponder();
    // Gives the slot up whatever the responder would say (endEditing with force, or the view
    // leaving its window).
    void forceResignFirstResponder();
    bool isFirstResponder() const;
    // The responder that holds the slot, or null.
    static Responder* currentFirstResponder();

protected:
    void defineAction(std::string name, Action action);
    template <class Self>
    void defineAction(std::string name, void (Self::*method)()) {
        Self* self = static_cast<Self*>(this);
        defineAction(std::move(name), [self, method](Responder*) { (self->*method)(); });
    }
    template <class Self>
    void defineAction(std::string name, void (Self::*method)(Responder*)) {
        Self* self = static_cast<Self*>(this);
        defineAction(std::move(name), [self, method](Responder* sender) { (self->*method)(sender); });
    }

    // Declares an outlet held in `slot`; a connection of an object that is not a T is refused.
    template <class T>
    void defineOutlet(std::string name, std::shared_ptr<T>& slot, OutletUse use = OutletUse::required) {
        std::shared_ptr<T>* target = &slot;
        defineOutletSetter(std::move(name), use, [target](const std::shared_ptr<Responder>& object) {
            auto typed = std::dynamic_pointer_cast<T>(object);
            if (!typed) return false;
            *target = std::move(typed);
            return true;
        });
    }
    void defineOutletSetter(std::string name, OutletUse use,
                            std::function<bool(const std::shared_ptr<Responder>&)> setter);

    // Hooks for subclasses that react to gaining or losing the slot (text fields start and end
    // editing here).
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}

private:
    struct Outlet {
        OutletUse use = OutletUse::required;
        bool connected = false;
        std::function<bool(const std::shared_ptr<Responder>&)> setter;
    };

    std::shared_ptr<Responder*> handle_;
    std::map<std::string, Action, std::less<>> actions_;
    std::map<std::string, Outlet, std::less<>> outlets_;
};

}  // namespace platform
