#include "platform/foundation/NotificationCenter.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace platform {

struct NotificationCenter::Observer {
    std::uint64_t id = 0;
    std::string name;
    Callback callback;
    Executor* queue = nullptr;
    // Set by removeObserver; every delivery checks it right before calling.
    std::atomic<bool> removed{false};

    void deliver(const Notification& notification) const {
        if (!removed.load(std::memory_order_acquire)) callback(notification);
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers and queued deliveries may still reach it while statics go away.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string name, Callback callback, Executor* queue) {
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->callback = std::move(callback);
    observer->queue = queue;
    std::lock_guard lock(mutex_);
    observer->id = ++lastId_;
    byName_[observer->name].push_back(observer);
    byId_.emplace(observer->id, observer);
    return ObserverToken(observer->id);
}

void NotificationCenter::removeObserver(ObserverToken token) {
    if (!token) return;
    // Declared before the lock: if this holds the last reference, the callback (and whatever it
    // captured, which may itself remove observers) is destroyed after the lock is released.
    std::shared_ptr<Observer> observer;
    std::lock_guard lock(mutex_);
    auto found = byId_.find(token.id_);
    if (found == byId_.end()) return;
    observer = std::move(found->second);
    byId_.erase(found);
    observer->removed.store(true, std::memory_order_release);
    auto named = byName_.find(observer->name);
    if (named == byName_.end()) return;
    auto& list = named->second;
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
    if (list.empty()) byName_.erase(named);
}

void NotificationCenter::post(std::string name, std::any object, nlohmann::json userInfo) {
    if (!userInfo.is_object()) userInfo = nlohmann::json::object();
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(Notification notification) {
    if (!notification.userInfo.is_object()) notification.userInfo = nlohmann::json::object();
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard lock(mutex_);
        auto named = byName_.find(notification.name);
        if (named == byName_.end()) return;
        observers = named->second;
    }
    // Shared, so that queued deliveries need no copy of the object and user info each.
    auto shared = std::make_shared<const Notification>(std::move(notification));
    for (const auto& observer : observers) {
        if (observer->queue == nullptr) {
            observer->deliver(*shared);
        } else if (!observer->removed.load(std::memory_order_acquire)) {
            observer->queue->execute([observer, shared] { observer->deliver(*shared); });
        }
    }
}

ScopedObserver::ScopedObserver(ScopedObserver&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), token_(std::exchange(other.token_, ObserverToken())) {}

ScopedObserver& ScopedObserver::operator=(ScopedObserver&& other) noexcept {
    if (this != &other) {
        reset();
        center_ = std::exchange(other.center_, nullptr);
        token_ = std::exchange(other.token_, ObserverToken());
    }
    return *this;
}

void ScopedObserver::reset() {
    if (center_ != nullptr && token_) center_->removeObserver(token_);
    center_ = nullptr;
    token_ = ObserverToken();
}

}  // namespace platform
