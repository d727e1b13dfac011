/*
 * Gives one stored object its attribute and relationship access by name. Names are first turned
 * into indexes through the entity, then work that needs the store goes to the ContextCore's queue,
 * reached through a weak pointer. Loaded attributes are answered from a cache under a mutex
 * without touching the queue. Once the context is gone, the cache still serves reads and takes
 * writes, while relationship calls give nothing or change nothing.
 */
#include "platform/store/ManagedObject.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/store/ContextCore.hpp"

#include <optional>

namespace platform {

namespace {

// The value in the kind the attribute stores, or nothing when it does not fit.
std::optional<Value> normalised(AttributeType type, Value value) {
    // Null fits every attribute type, so clearing a value is never a type mismatch.
    if (value.isNull()) return value;
    switch (type) {
        case AttributeType::string:
            if (value.kind() == Value::Kind::text) return value;
            break;
        case AttributeType::boolean:
            if (value.kind() == Value::Kind::boolean) return value;
            // Any non-zero integer becomes true, so 5 is stored as true and the original number is
            // lost.
            if (auto integer = value.asInteger()) return Value(*integer != 0);
            break;
        case AttributeType::integer64:
            if (value.kind() == Value::Kind::integer) return value;
            if (auto flag = value.asBool()) return Value(std::int64_t{*flag ? 1 : 0});
            break;
        case AttributeType::real:
            if (value.kind() == Value::Kind::real) return value;
            if (auto integer = value.asInteger()) return Value(static_cast<double>(*integer));
            break;
        case AttributeType::date:
            if (value.kind() == Value::Kind::date) return value;
            break;
        case AttributeType::binaryData:
            if (value.kind() == Value::Kind::data) return value;
            break;
    }
    return std::nullopt;
}

}  // namespace

// Initialisers run in the order the members are declared, so model_ must stay before entity_, and
// entity_ before the two vectors sized from it. entity_ points into the model, which the shared
// model_ keeps alive. No loaded_ bit is set yet, so every attribute starts as a fault.
ManagedObject::ManagedObject(const ManagedObjectConstruction& construction)
    : context_(construction.context_),
      model_(construction.model_),
      entity_(&model_->entities()[construction.entity_]),
      entityIndex_(construction.entity_),
      primaryKey_(construction.primaryKey_),
      values_(entity_->attributes.size()),
      relationships_(entity_->relationships.size()) {}

ManagedObject::~ManagedObject() = default;

std::size_t ManagedObject::requireAttribute(std::string_view key) const {
    std::optional<std::size_t> index = entity_->attributeIndex(key);
    if (!index) fatalError("The entity " + entity_->name + " has no attribute " + std::string(key));
    return *index;
}

std::size_t ManagedObject::requireRelationship(std::string_view key) const {
    std::optional<std::size_t> index = entity_->relationshipIndex(key);
    if (!index) fatalError("The entity " + entity_->name + " has no relationship " + std::string(key));
    return *index;
}

Value ManagedObject::value(std::string_view key) const {
    const std::size_t index = requireAttribute(key);
    // One bit stands for one attribute, so the 64-bit mask covers indexes 0 to 63; index 3 gives
    // the mask 8.
    const std::uint64_t bit = std::uint64_t{1} << index;
    {
        // The lock ends with this block. The mutex is not recursive, and holding it while waiting
        // for the queue could deadlock with work there that needs it.
        std::lock_guard lock(mutex_);
        if (loaded_ & bit) return values_[index];
    }
    // A fault: load it through the queue (no lock of ours is held meanwhile).
    if (auto core = context_.lock()) core->onQueue([&] { core->fulfillFault(*this); });
    std::lock_guard lock(mutex_);
    // The bit is checked again because the load may not have happened, for example when the
    // context is gone; the caller then gets null.
    return (loaded_ & bit) ? values_[index] : Value();
}

void ManagedObject::setValue(std::string_view key, Value value) {
    const std::size_t index = requireAttribute(key);
    const AttributeDescription& attribute = entity_->attributes[index];
    // Converted before the context is looked up, so a value of the wrong type stops the process
    // whether or not a context remains.
    std::optional<Value> stored = normalised(attribute.type, std::move(value));
    if (!stored) {
        fatalError("The value for " + entity_->name + "." + attribute.name + " is not of its type " +
                   std::string(attributeTypeName(attribute.type)));
    }
    auto core = context_.lock();
    // Without a context the value goes only into this object's cache. Nothing is logged as a
    // pending change, so it will not be saved.
    if (!core) {
        std::lock_guard lock(mutex_);
        values_[index] = std::move(*stored);
        loaded_ |= std::uint64_t{1} << index;
        return;
    }
    // Capturing by reference works because onQueue returns only after the block is done with these
    // locals.
    core->onQueue([&] { core->setValue(*this, index, std::move(*stored)); });
}

bool ManagedObject::isLoaded(std::string_view key) const {
    const std::size_t index = requireAttribute(key);
    // The answer is a snapshot: another thread may load the attribute as soon as the lock is
    // released.
    std::lock_guard lock(mutex_);
    return (loaded_ & (std::uint64_t{1} << index)) != 0;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::relatedObjects(std::string_view relationship) const {
    const std::size_t index = requireRelationship(relationship);
    std::vector<std::shared_ptr<ManagedObject>> result;
    auto core = context_.lock();
    if (!core) return result;
    // Relationship state changes only on the queue; the const is about the caller's view.
    auto& self = const_cast<ManagedObject&>(*this);
    core->onQueue([&] { result = core->relatedObjects(self, index); });
    return result;
}

void ManagedObject::addRelated(std::string_view relationship, const std::shared_ptr<ManagedObject>& object) {
    const std::size_t index = requireRelationship(relationship);
    // Checked before the context, so a null object stops the process even when the call would
    // otherwise do nothing.
    if (!object) fatalError("addRelated needs an object");
    auto core = context_.lock();
    if (!core) return;
    core->onQueue([&] { core->changeRelationship(*this, index, *object, true); });
}

void ManagedObject::removeRelated(std::string_view relationship, const std::shared_ptr<ManagedObject>& object) {
    const std::size_t index = requireRelationship(relationship);
    if (!object) fatalError("removeRelated needs an object");
    auto core = context_.lock();
    if (!core) return;
    // The same core call serves adding and removing; the last argument, false here, selects
    // removal.
    core->onQueue([&] { core->changeRelationship(*this, index, *object, false); });
}

}  // namespace platform
