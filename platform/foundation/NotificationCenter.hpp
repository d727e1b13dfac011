#pragma once
// Broadcasts named events inside the process: observers register a callback for a name, and
// post() hands every observer of that name a Notification. Used for the system's change
// announcements (sign-in state, reachability, notebook updates).
//
// Thread: any. Delivery runs on the posting thread, synchronously and in registration order,
// unless the observer gave a queue; then it runs later on that queue. No lock is held while an
// observer runs, so an observer may post, add observers or remove any observer, itself included.
// A post sees the observers registered when it starts; one added during the post is not called.
//
// What removeObserver guarantees: once it returns, the observer is never called again, neither by
// later posts nor by deliveries still waiting on its queue nor by a post in flight on another
// thread that has not reached it yet. A call that has already begun on another thread may still
// be running; the callback object stays alive until that call returns, but anything it refers to
// must be kept alive by the callback itself (capture a shared_ptr) if the remover may destroy it.
//
// Ownership: defaultCenter() lives for the whole process. The caller owns its ObserverToken;
// ScopedObserver removes the observer when it goes away.
//
//   auto token = platform::NotificationCenter::defaultCenter().addObserver("LoginChanged",
//       [](const platform::Notification& n) { refresh(); }, &mainQueue);
//   platform::NotificationCenter::defaultCenter().post("LoginChanged");
#include "platform/foundation/Executor.hpp"

#include <nlohmann/json.hpp>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    // The sender or payload object; whatever the poster chose (a Boolean, a text, a pointer).
    std::any object;
    // Always a JSON object (empty when the poster gave none).
    nlohmann::json userInfo = nlohmann::json::object();
};

// Names one registration. A default-constructed token names none.
class ObserverToken {
public:
    ObserverToken() = default;
    explicit operator bool() const { return id_ != 0; }
    bool operator==(const ObserverToken&) const = default;

private:
    friend class NotificationCenter;
    explicit ObserverToken(std::uint64_t id) : id_(id) {}
    std::uint64_t id_ = 0;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Calls `callback` for every later post of `name`: on the posting thread, or on `queue` when
    // one is given (the queue must outlive the registration).
    ObserverToken addObserver(std::string name, Callback callback, Executor* queue = nullptr);
    // Ends a registration (see the guarantee above). An unknown or empty token is ignored.
    void removeObserver(ObserverToken token);

    void post(std::string name, std::any object = {}, nlohmann::json userInfo = nlohmann::json::object());
    void post(Notification notification);

private:
    struct Observer;

    std::mutex mutex_;
    std::uint64_t lastId_ = 0;  // guarded by mutex_
    // Guarded by mutex_: observers by name in registration order, and each by its id.
    std::unordered_map<std::string, std::vector<std::shared_ptr<Observer>>> byName_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Observer>> byId_;
};

// Removes its observer when it goes away. Move-only; the center must outlive it.
class ScopedObserver {
public:
    ScopedObserver() = default;
    ScopedObserver(NotificationCenter& center, ObserverToken token) : center_(&center), token_(token) {}
    ~ScopedObserver() { reset(); }
    ScopedObserver(ScopedObserver&& other) noexcept;
    ScopedObserver& operator=(ScopedObserver&& other) noexcept;
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;

    // Removes the observer now (if any).
    void reset();
    ObserverToken token() const { return token_; }

private:
    NotificationCenter* center_ = nullptr;
    ObserverToken token_;
};

}  // namespace platform
