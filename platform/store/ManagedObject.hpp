#pragma once
// One stored object (a row of its entity), standing in for the platform's managed object. It
// belongs to the context that made it; the context's identity map makes one row one object.
// An app class may derive from it to stand for an entity (see ManagedObjectModel::setObjectFactory).
//
// Threads: reading attributes is safe from any thread: loaded values sit in a cache behind a
// mutex, and an attribute that was not loaded (a fault: the fetch named other properties, or
// asked for no values) is loaded through the context's queue, waiting for it. Writing values and
// every relationship call run on the context's queue (inline when already there, else the
// caller waits); group several changes in ManagedObjectContext::performAndWait so that they
// happen together. Ownership: shared (std::shared_ptr); the context keeps objects with unsaved
// changes alive, and an object never keeps its context alive.
//
//   auto note = context.insertNewObject("Note");
//   note->setValue("title", std::string("x"));   note->addRelated("tags", tag);
#include "platform/foundation/Value.hpp"
#include "platform/store/ManagedObjectModel.hpp"

#include <atomic>
#include <compare>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace detail {
class ContextCore;
}

// Names an object across threads and contexts' lifetimes: its entity and its key in the store.
struct ManagedObjectID {
    std::string entityName;
    std::int64_t primaryKey = 0;

    auto operator<=>(const ManagedObjectID&) const = default;
};

// What the store hands to the constructor of an object it makes; only the store can create one.
class ManagedObjectConstruction {
private:
    friend class detail::ContextCore;
    friend class ManagedObject;
    ManagedObjectConstruction(std::weak_ptr<detail::ContextCore> context, std::shared_ptr<const ManagedObjectModel> model,
                              std::size_t entity, std::int64_t primaryKey)
        : context_(std::move(context)), model_(std::move(model)), entity_(entity), primaryKey_(primaryKey) {}

    std::weak_ptr<detail::ContextCore> context_;
    std::shared_ptr<const ManagedObjectModel> model_;
    std::size_t entity_;
    std::int64_t primaryKey_;
};

class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    explicit ManagedObject(const ManagedObjectConstruction& construction);
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *entity_; }
    ManagedObjectID objectID() const { return ManagedObjectID{entity_->name, primaryKey_}; }
    // True once the object was deleted from its context (saved or not).
    bool isDeleted() const { return deleted_.load(std::memory_order_acquire); }

    // The attribute's value; null when it has none. An unknown key stops the process.
    Value value(std::string_view key) const;
    // Sets an attribute: null, or a value of its type (a Boolean also takes an integer, an
    // integer a Boolean, a double an integer). An unknown key or another kind stops the process.
    // Does nothing on a deleted object.
    void setValue(std::string_view key, Value value);
    // Whether the attribute is in memory; false means the next read loads it (tests use this).
    bool isLoaded(std::string_view key) const;

    // The objects of a to-many relationship, in the store's order (no sorting is promised). An
    // unknown relationship stops the process.
    std::vector<std::shared_ptr<ManagedObject>> relatedObjects(std::string_view relationship) const;
    // Adds `object` to the relationship and this object to the inverse; adding twice keeps one.
    void addRelated(std::string_view relationship, const std::shared_ptr<ManagedObject>& object);
    void removeRelated(std::string_view relationship, const std::shared_ptr<ManagedObject>& object);

private:
    friend class detail::ContextCore;

    struct RelationshipState {
        bool loaded = false;
        std::set<std::int64_t> keys;
    };

    std::size_t requireAttribute(std::string_view key) const;
    std::size_t requireRelationship(std::string_view key) const;

    std::weak_ptr<detail::ContextCore> context_;
    std::shared_ptr<const ManagedObjectModel> model_;
    const EntityDescription* entity_;
    std::size_t entityIndex_;
    std::int64_t primaryKey_;

    mutable std::mutex mutex_;
    mutable std::vector<Value> values_;  // guarded by mutex_; one per attribute
    mutable std::uint64_t loaded_ = 0;   // guarded by mutex_; bit a: values_[a] is current
    std::uint64_t changed_ = 0;          // guarded by mutex_; attributes changed since the last commit
    std::atomic<bool> deleted_{false};

    // Context queue only.
    std::vector<RelationshipState> relationships_;
    bool pendingWrite_ = false;  // an insert or update of it waits to be written
    bool inserted_ = false;      // its insert is not committed yet
};

using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

}  // namespace platform
