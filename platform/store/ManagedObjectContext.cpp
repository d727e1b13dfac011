/*
 * Keeps a graph of objects in memory over a SQLite store and writes their changes back in one
 * transaction. ManagedObjectContext forwards work to a shared ContextCore on its queue; the log
 * and identity maps have no lock, so they must be touched only there. Changes alter the objects at
 * once and join an ordered log. flush() writes that log into an open transaction before a fetch,
 * count or relationship read, so SQL sees unsaved changes, while save() validates, flushes and
 * commits. Attribute values load lazily, and a value already loaded is never replaced by the one
 * in the file.
 */
#include "platform/store/ManagedObjectContext.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/store/ContextCore.hpp"
#include "platform/store/Prefetch.hpp"
#include "platform/store/PredicateSql.hpp"
#include "platform/store/SqliteStore.hpp"

#include <algorithm>
#include <unordered_set>

namespace platform {

namespace detail {

namespace {

// The index must stay below 64, since shifting a 64-bit value by 64 or more is undefined.
constexpr std::uint64_t bitOf(std::size_t attribute) { return std::uint64_t{1} << attribute; }

// Mask with one bit per attribute: 3 attributes give 8 - 1 = 7, and none give 0. 64 is handled
// apart because bitOf(64) would be an undefined shift.
std::uint64_t allBits(std::size_t count) { return count >= 64 ? ~std::uint64_t{0} : bitOf(count) - 1; }

Error invalidRequest(std::string description) {
    return makeStoreError(StoreErrorCode::invalidFetchRequest, std::move(description));
}

}  // namespace

// model_ and identity_ are both built from coordinator_, so it must be declared before them.
// identity_ has one map per entity and is indexed by the entity's position in the model.
ContextCore::ContextCore(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : coordinator_(std::move(coordinator)),
      model_(coordinator_->managedObjectModel()),
      identity_(model_->entities().size()),
      worker_("store.context") {}

// The worker stops while the members its blocks may use still exist; they are destroyed only after
// this body.
ContextCore::~ContextCore() { worker_.stop(); }

// Arms one failure per kind of call; arming the same kind again before it is met replaces the
// earlier error. takeHook() hands it out once.
void ContextCore::failNext(Hook hook, Error error) {
    // An armed failure must be met by the next call, never skipped by a caller that kept an
    // earlier answer because nothing had changed.
    changeCount_.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard lock(hooksMutex_);
    switch (hook) {
        case Hook::fetch: failFetch_ = std::move(error); break;
        case Hook::count: failCount_ = std::move(error); break;
        case Hook::save: failSave_ = std::move(error); break;
    }
}

void ContextCore::setErrorHandler(std::function<void(const Error&)> handler) {
    std::lock_guard lock(hooksMutex_);
    errorHandler_ = std::move(handler);
}

// The handler is copied under the lock and called outside it, so a handler that calls
// setErrorHandler() or failNext() does not deadlock on hooksMutex_.
void ContextCore::reportError(const Error& error) {
    std::function<void(const Error&)> handler;
    {
        std::lock_guard lock(hooksMutex_);
        handler = errorHandler_;
    }
    if (handler) handler(error);
    else consolePrint("Object store: " + error.description());
}

// Log order is the order in which flush() runs the SQL, so an insert must be recorded before the
// links, updates or remove that depend on its row. The entry shares ownership of the object, which
// keeps an unsaved object alive after its callers let go of it.
void ContextCore::record(PendingOperation operation) {
    log_.push_back(std::move(operation));
    changeCount_.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<Error> ContextCore::takeHook(Hook hook) {
    std::lock_guard lock(hooksMutex_);
    std::optional<Error>& slot = hook == Hook::fetch ? failFetch_ : hook == Hook::count ? failCount_ : failSave_;
    std::optional<Error> error = std::move(slot);
    // A moved-from optional still counts as holding a value, so without the reset the same hook
    // would fire again with an emptied error.
    slot.reset();
    return error;
}

// Asks the coordinator until it has a store and then keeps it, so a store added after the context
// was made is still found. Null means there is none yet; code that uses store_ directly relies on
// an earlier successful call.
sqlite::SqliteStore* ContextCore::store() {
    if (!store_) store_ = coordinator_->sqliteStore();
    return store_.get();
}

// Finds the live object for a row, or null. The map holds weak pointers, so an entry may outlive
// its object; such an entry is dropped here and the caller makes a new object.
std::shared_ptr<ManagedObject> ContextCore::registered(std::size_t entity, std::int64_t key) {
    auto& objects = identity_[entity].objects;
    auto found = objects.find(key);
    if (found == objects.end()) return nullptr;
    std::shared_ptr<ManagedObject> object = found->second.lock();
    if (!object) objects.erase(found);
    return object;
}

// Builds an object with nothing loaded and registers it. Callers must first have tried
// registered(), or have a fresh key, because the assignment below replaces an entry and would
// leave two live objects for one row.
std::shared_ptr<ManagedObject> ContextCore::makeObject(std::size_t entity, std::int64_t key) {
    ManagedObjectConstruction construction(weak_from_this(), model_, entity, key);
    std::shared_ptr<ManagedObject> object;
    if (const ObjectFactory& factory = model_->objectFactory(entity)) object = factory(construction);
    else object = std::make_shared<ManagedObject>(construction);
    // A factory that built from other data would register an object under a key or entity that is
    // not its own, and every later lookup and write would hit the wrong row.
    if (!object || object->entityIndex_ != entity || object->primaryKey_ != key) {
        fatalError("The object factory of " + model_->entities()[entity].name + " must build from the construction it gets");
    }
    IdentityMap& map = identity_[entity];
    map.objects[key] = object;
    if (map.objects.size() >= map.sweepAt) {
        // Objects nobody holds leave expired entries; dropping them when the map has doubled
        // keeps registration amortised constant.
        std::erase_if(map.objects, [](const auto& entry) { return entry.second.expired(); });
        // The next sweep comes at twice the survivors but not below 1024: 300 survivors give 1024,
        // 1500 give 3000.
        map.sweepAt = std::max<std::size_t>(1024, map.objects.size() * 2);
    }
    return object;
}

// Keys and entity indexes mean something only within one context, so mixing objects would write
// links to the wrong rows. An object whose context is gone also fails here, since its weak pointer
// yields null.
void ContextCore::checkOwnership(const ManagedObject& object) const {
    if (object.context_.lock().get() != this) fatalError("The object belongs to another context");
}

// Makes an object whose key is taken from the store at once, so links and IDs can use it before
// the row is written. Nothing is read from the file for it: attributes start at their defaults and
// count as loaded.
std::shared_ptr<ManagedObject> ContextCore::insertNewObject(std::string_view entityName) {
    std::optional<std::size_t> entity = model_->entityIndex(entityName);
    if (!entity) fatalError("insertNewObject: the model has no entity " + std::string(entityName));
    sqlite::SqliteStore* target = store();
    if (target == nullptr) fatalError("insertNewObject: the context has no persistent store");
    std::shared_ptr<ManagedObject> object = makeObject(*entity, target->nextPrimaryKey(*entity));
    const EntityDescription& description = model_->entities()[*entity];
    {
        std::lock_guard lock(object->mutex_);
        for (std::size_t a = 0; a < description.attributes.size(); ++a) object->values_[a] = description.attributes[a].defaultValue;
        object->loaded_ = allBits(description.attributes.size());
    }
    // No join row can refer to a new key yet, so the empty sets are already complete and need no
    // query.
    for (auto& relationship : object->relationships_) relationship.loaded = true;
    object->inserted_ = true;
    // Keeps setValue() from logging an update while the insert is waiting; the insert binds the
    // values the object has when it is written, later changes included.
    object->pendingWrite_ = true;
    record(PendingOperation{PendingOperation::Kind::insert, object});
    return object;
}

// Returns the keys of the related objects, reading them once. The reference points into the
// object, so it follows later changes to the set. On failure, or with no store, the set stays
// empty and unloaded.
const std::set<std::int64_t>& ContextCore::loadRelationship(ManagedObject& object, std::size_t relationship) {
    ManagedObject::RelationshipState& state = object.relationships_[relationship];
    if (state.loaded) return state.keys;
    sqlite::SqliteStore* target = store();
    if (target == nullptr) return state.keys;
    // The join table must hold the pending links before it is read; without them the read would
    // show a set that the context's own changes contradict, so a failed write reads as no
    // objects (reported), and the next read tries again.
    if (auto error = flush()) {
        reportError(*error);
        return state.keys;
    }
    StoreResult<sqlite::StatementLease> statement =
        target->database().prepare(target->joinSelectSql(object.entityIndex_, relationship));
    if (!statement) {
        reportError(statement.error());
        return state.keys;
    }
    (*statement)->bindInteger(1, object.primaryKey_);
    // Rows are gathered aside and moved in only when the last one has been read, so a read that
    // fails halfway leaves no partial set behind.
    std::set<std::int64_t> keys;
    for (;;) {
        StoreResult<bool> row = (*statement)->step();
        if (!row) {
            noteFailure();
            reportError(row.error());
            return state.keys;
        }
        if (!*row) break;
        keys.insert((*statement)->columnInteger(0));
    }
    state.keys = std::move(keys);
    state.loaded = true;
    return state.keys;
}

// Takes the context from the first object, so the list must hold no null and all objects must
// share its context and entity. An empty list, a context that is gone or one without a store does
// nothing and returns no error.
std::optional<Error> ContextCore::prefetch(const std::vector<std::shared_ptr<ManagedObject>>& objects,
                                          std::string_view relationship) {
    if (objects.empty()) return std::nullopt;
    const ManagedObject& first = *objects.front();
    const std::size_t index = first.requireRelationship(relationship);
    std::shared_ptr<ContextCore> core = first.context_.lock();
    if (!core) return std::nullopt;
    std::optional<Error> error;
    core->onQueue([&] {
        for (const auto& object : objects) {
            core->checkOwnership(*object);
            if (object->entityIndex_ != first.entityIndex_) fatalError("prefetchRelationship takes objects of one entity");
        }
        if (core->store() == nullptr) return;
        // The join table must hold the pending links before it is read.
        error = core->flush();
        if (!error) error = core->prefetchSets(objects, first.entityIndex_, index);
    });
    return error;
}

// Loads one relationship for many objects with a single query in place of one per object, and
// fills in the related objects' attributes from the same rows. Result columns are the owner's key,
// the related key, then the attributes from column 2. prefetch() must have found the store and
// flushed first.
std::optional<Error> ContextCore::prefetchSets(const std::vector<std::shared_ptr<ManagedObject>>& objects, std::size_t entity,
                                              std::size_t relationship) {
    std::unordered_map<std::int64_t, std::set<std::int64_t>> sets;  // own key -> related keys, for unloaded sets
    for (const auto& object : objects) {
        // The empty set made here matters for an owner without any rows: it is still marked loaded
        // at the end, so no query is made for it later.
        if (!object->relationships_[relationship].loaded) sets.try_emplace(object->primaryKey_);
    }
    if (sets.empty()) return std::nullopt;
    const RelationshipMapping& mapping = model_->relationshipMapping(entity, relationship);
    const EntityDescription& destination = model_->entities()[mapping.destinationEntity];
    StoreResult<sqlite::StatementLease> statement = store_->database().prepare(store_->joinPrefetchSql(entity, relationship));
    if (!statement) return statement.error();
    std::vector<std::shared_ptr<ManagedObject>> kept;
    std::unordered_set<std::int64_t> keptKeys;
    for (;;) {
        StoreResult<bool> row = (*statement)->step();
        if (!row) {
            noteFailure();
            return row.error();
        }
        if (!*row) break;
        auto set = sets.find((*statement)->columnInteger(0));
        // The statement has no bound keys, so it also returns rows of owners that were not asked
        // for or whose set is already loaded.
        if (set == sets.end()) continue;
        const std::int64_t key = (*statement)->columnInteger(1);
        set->second.insert(key);
        std::shared_ptr<ManagedObject> related = registered(mapping.destinationEntity, key);
        if (!related) related = makeObject(mapping.destinationEntity, key);
        // The identity map holds only weak pointers, so without this list a related object would
        // vanish at the end of the loop step along with the values just read. One related object
        // can appear under several owners, hence the key check.
        if (keptKeys.insert(key).second) kept.push_back(related);
        std::lock_guard lock(related->mutex_);
        for (std::size_t a = 0; a < destination.attributes.size(); ++a) {
            if (related->loaded_ & bitOf(a)) continue;  // its own, possibly unsaved, value stays
            related->values_[a] = (*statement)->columnValue(static_cast<int>(a + 2), destination.attributes[a].type);
            related->loaded_ |= bitOf(a);
        }
    }
    // Sets are handed over only after all rows were read; a failed step above returns before any
    // relationship is marked loaded.
    for (const auto& object : objects) {
        auto set = sets.find(object->primaryKey_);
        if (set == sets.end()) continue;
        ManagedObject::RelationshipState& state = object->relationships_[relationship];
        state.keys = std::move(set->second);
        state.loaded = true;
    }
    // Keeps the related objects alive until the next prefetch of the same entity and relationship
    // replaces the list.
    prefetched_[{entity, relationship}] = std::move(kept);
    return std::nullopt;
}

// Takes the object out of the loaded sets of its related objects, then logs the remove; the rows
// go when the log is flushed. Null or an object already deleted is ignored, so one delete gives
// one log entry.
void ContextCore::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    if (!object) return;
    checkOwnership(*object);
    if (object->isDeleted()) return;
    const std::size_t entity = object->entityIndex_;
    for (std::size_t r = 0; r < object->relationships_.size(); ++r) {
        const RelationshipMapping& mapping = model_->relationshipMapping(entity, r);
        // A copy, not a reference: if an object is related to itself, the inverse set may be this
        // very set, and erasing from it would break the loop over it.
        const std::set<std::int64_t> related = loadRelationship(*object, r);
        for (std::int64_t key : related) {
            std::shared_ptr<ManagedObject> other = registered(mapping.destinationEntity, key);
            // An object that is not in memory has no set to correct; when it is read later, the
            // flush before the read has already removed the links.
            if (!other) continue;
            ManagedObject::RelationshipState& inverse = other->relationships_[mapping.inverseRelationship];
            if (inverse.loaded) inverse.keys.erase(object->primaryKey_);
        }
        object->relationships_[r].keys.clear();
        object->relationships_[r].loaded = true;
    }
    object->deleted_.store(true, std::memory_order_release);
    record(PendingOperation{PendingOperation::Kind::remove, object});
}

// Changes a value in memory and makes sure one log entry will write it. Three changes before a
// flush need a single update, since write() takes the values as they are then; once it is written,
// pendingWrite_ is false and the next change logs another. Changes to a deleted object are
// ignored.
void ContextCore::setValue(ManagedObject& object, std::size_t attribute, Value value) {
    if (object.isDeleted()) return;
    const std::uint64_t bit = bitOf(attribute);
    {
        std::lock_guard lock(object.mutex_);
        // The comparison counts only for a loaded value. An unloaded one holds nothing from the
        // row, so it is set without reading the old value first.
        if ((object.loaded_ & bit) && object.values_[attribute] == value) return;
        object.values_[attribute] = std::move(value);
        object.loaded_ |= bit;
        object.changed_ |= bit;
    }
    if (!object.pendingWrite_) {
        object.pendingWrite_ = true;
        record(PendingOperation{PendingOperation::Kind::update, object.shared_from_this()});
    } else {
        changeCount_.fetch_add(1, std::memory_order_acq_rel);  // already in the log; still a change
    }
}

// Returns the related objects in key order, as the set is sorted. Those not in memory are made
// without values, so this reads the join table at most and leaves the attributes to
// fulfillFault().
std::vector<std::shared_ptr<ManagedObject>> ContextCore::relatedObjects(ManagedObject& object, std::size_t relationship) {
    const RelationshipMapping& mapping = model_->relationshipMapping(object.entityIndex_, relationship);
    const std::set<std::int64_t>& keys = loadRelationship(object, relationship);
    std::vector<std::shared_ptr<ManagedObject>> result;
    result.reserve(keys.size());
    for (std::int64_t key : keys) {
        std::shared_ptr<ManagedObject> related = registered(mapping.destinationEntity, key);
        result.push_back(related ? std::move(related) : makeObject(mapping.destinationEntity, key));
    }
    return result;
}

// Adds or removes a link on both sides in memory and logs it once, since a single join row serves
// the relationship and its inverse. An object of the wrong entity or another context is fatal,
// while a deleted one on either side makes the call do nothing.
void ContextCore::changeRelationship(ManagedObject& object, std::size_t relationship, ManagedObject& other, bool add) {
    checkOwnership(object);
    checkOwnership(other);
    const RelationshipMapping& mapping = model_->relationshipMapping(object.entityIndex_, relationship);
    if (other.entityIndex_ != mapping.destinationEntity) {
        fatalError("The relationship " + object.entity().name + "." + object.entity().relationships[relationship].name +
                   " holds objects of " + model_->entities()[mapping.destinationEntity].name + ", not " + other.entity().name);
    }
    if (object.isDeleted() || other.isDeleted()) return;
    ManagedObject::RelationshipState& mine = object.relationships_[relationship];
    ManagedObject::RelationshipState& theirs = other.relationships_[mapping.inverseRelationship];
    // Only a loaded set can show that the link is already there or already gone. With an unloaded
    // set the change is logged unseen.
    if (mine.loaded && (mine.keys.count(other.primaryKey_) > 0) == add) return;  // nothing changes
    if (add) {
        // An unloaded set is left alone: adding one key would not make it complete, and
        // loadRelationship() flushes this change before it reads the whole set.
        if (mine.loaded) mine.keys.insert(other.primaryKey_);
        if (theirs.loaded) theirs.keys.insert(object.primaryKey_);
    } else {
        if (mine.loaded) mine.keys.erase(other.primaryKey_);
        if (theirs.loaded) theirs.keys.erase(object.primaryKey_);
    }
    record(PendingOperation{add ? PendingOperation::Kind::link : PendingOperation::Kind::unlink,
                                    object.shared_from_this(), relationship, other.primaryKey_});
}

// Gives the object for an ID without asking the file whether the row exists; only an unknown
// entity gives null. For a missing row, the first read finds nothing and the attributes become
// null values.
std::shared_ptr<ManagedObject> ContextCore::object(const ManagedObjectID& id) {
    std::optional<std::size_t> entity = model_->entityIndex(id.entityName);
    if (!entity) return nullptr;
    std::shared_ptr<ManagedObject> found = registered(*entity, id.primaryKey);
    return found ? found : makeObject(*entity, id.primaryKey);
}

// Reads the row of an object for the attributes not loaded yet. No flush is needed first: changed
// values are loaded and so are not taken from the file, and inserted objects are loaded in full.
void ContextCore::fulfillFault(const ManagedObject& object) {
    const std::size_t attributes = object.entity_->attributes.size();
    {
        std::lock_guard lock(object.mutex_);
        // Also ends the call for an entity without attributes, as both masks are then 0.
        if (object.loaded_ == allBits(attributes)) return;
    }
    sqlite::SqliteStore* target = store();
    if (target == nullptr) return;
    // A failed read leaves the values unloaded (read as no value, reported), so a later read
    // tries again.
    StoreResult<sqlite::StatementLease> statement = target->database().prepare(target->selectRowSql(object.entityIndex_));
    if (!statement) {
        reportError(statement.error());
        return;
    }
    (*statement)->bindInteger(1, object.primaryKey_);
    StoreResult<bool> row = (*statement)->step();
    if (!row) {
        noteFailure();
        reportError(row.error());
        return;
    }
    // The lock was released during the read, so a value may have been loaded meanwhile; the loop
    // checks each bit again. With 3 attributes and loaded_ at binary 010, it fills 0 and 2, and
    // loaded_ becomes 7.
    std::lock_guard lock(object.mutex_);
    for (std::size_t a = 0; a < attributes; ++a) {
        if (object.loaded_ & bitOf(a)) continue;
        // Loaded values are never replaced: they hold the object's own, possibly unsaved, state.
        object.values_[a] = *row ? (*statement)->columnValue(static_cast<int>(a), object.entity_->attributes[a].type) : Value();
    }
    // Set even when no row was found, so a missing row is not looked up again on each read.
    object.loaded_ = allBits(attributes);
}

// Runs one log entry inside the transaction flush() has opened. It binds the object's current
// values, not those at the time of logging, and leaves changed_ as it is: if SQLite rolls the
// transaction back, the replay needs the same mask. didCommit() clears it.
std::optional<Error> ContextCore::write(const PendingOperation& operation) {
    sqlite::SqliteStore& target = *store_;
    sqlite::Database& database = target.database();
    ManagedObject& object = *operation.object;
    const std::size_t entity = object.entityIndex_;
    const EntityDescription& description = object.entity();
    switch (operation.kind) {
        case PendingOperation::Kind::insert: {
            StoreResult<sqlite::StatementLease> statement = database.prepare(target.insertSql(entity));
            if (!statement) return statement.error();
            (*statement)->bindInteger(1, object.primaryKey_);
            {
                std::lock_guard lock(object.mutex_);
                // Parameter 1 is the key and SQLite counts from 1, so attribute 0 is parameter 2.
                for (std::size_t a = 0; a < description.attributes.size(); ++a) {
                    (*statement)->bind(static_cast<int>(a + 2), object.values_[a]);
                }
            }
            if (auto error = (*statement)->run()) return error;
            object.pendingWrite_ = false;
            return std::nullopt;
        }
        case PendingOperation::Kind::update: {
            if (object.isDeleted()) return std::nullopt;  // its remove follows
            std::unique_lock lock(object.mutex_);
            const std::uint64_t mask = object.changed_ & object.loaded_;
            // An UPDATE without any column to set would not be valid SQL.
            if (mask == 0) {
                object.pendingWrite_ = false;
                return std::nullopt;
            }
            StoreResult<sqlite::StatementLease> statement = database.prepare(target.updateSql(entity, mask));
            if (!statement) return statement.error();
            // Only masked attributes take a parameter, in attribute order, and the key comes last.
            // With attributes 0 and 2 changed the mask is 5: they bind to 1 and 2, and the key to
            // 3.
            int parameter = 1;
            for (std::size_t a = 0; a < description.attributes.size(); ++a) {
                if (mask & bitOf(a)) (*statement)->bind(parameter++, object.values_[a]);
            }
            // Released before the statement runs, so a thread waiting for the object's values does
            // not also wait for the database.
            lock.unlock();
            (*statement)->bindInteger(parameter, object.primaryKey_);
            if (auto error = (*statement)->run()) return error;
            object.pendingWrite_ = false;
            return std::nullopt;
        }
        case PendingOperation::Kind::remove: {
            StoreResult<sqlite::StatementLease> statement = database.prepare(target.deleteSql(entity));
            if (!statement) return statement.error();
            (*statement)->bindInteger(1, object.primaryKey_);
            if (auto error = (*statement)->run()) return error;
            // The join rows go with the object's row, or they would point at a key that no longer
            // exists. If one of these deletes fails, the whole entry runs again later, which does
            // no harm as deleting absent rows is not an error.
            for (std::size_t r = 0; r < description.relationships.size(); ++r) {
                StoreResult<sqlite::StatementLease> links = database.prepare(target.joinDeleteAllSql(entity, r));
                if (!links) return links.error();
                (*links)->bindInteger(1, object.primaryKey_);
                if (auto error = (*links)->run()) return error;
            }
            return std::nullopt;
        }
        case PendingOperation::Kind::link:
        case PendingOperation::Kind::unlink: {
            const bool link = operation.kind == PendingOperation::Kind::link;
            StoreResult<sqlite::StatementLease> statement = database.prepare(
                link ? target.joinInsertSql(entity, operation.relationship) : target.joinDeleteSql(entity, operation.relationship));
            if (!statement) return statement.error();
            (*statement)->bindInteger(1, object.primaryKey_);
            (*statement)->bindInteger(2, operation.otherKey);
            return (*statement)->run();
        }
    }
    return std::nullopt;
}

// Called after a failed statement. SQLite ends the whole transaction by itself on some errors,
// such as a full disk; then no log entry is in the file and all must be written again. If the
// transaction is still open, the entries written so far stand and written_ is kept.
void ContextCore::noteFailure() {
    if (store_ && !store_->database().inTransaction()) written_ = 0;
}

// Brings the open transaction up to date with the log. The first written_ entries are already in
// it: with 5 entries and written_ at 3, only entries 3 and 4 run. The transaction stays open until
// save() commits it, and an empty log opens none.
std::optional<Error> ContextCore::flush() {
    if (written_ == log_.size()) return std::nullopt;
    if (store() == nullptr) return makeStoreError(StoreErrorCode::noPersistentStore, "The context has no persistent store");
    sqlite::Database& database = store_->database();
    if (!database.inTransaction()) {
        written_ = 0;  // nothing of the log is in the file yet
        if (auto error = database.execute("BEGIN")) return error;
    }
    while (written_ < log_.size()) {
        if (auto error = write(log_[written_])) {
            noteFailure();
            return error;
        }
        // Counted only after success, so a failed entry is the first to be tried by the next
        // flush.
        ++written_;
    }
    return std::nullopt;
}

// Finds the first required attribute that an inserted or updated object holds as null. Only save()
// checks this, so a read before it may flush incomplete values, but they stay uncommitted.
std::optional<Error> ContextCore::validatePending() const {
    for (const PendingOperation& operation : log_) {
        if (operation.kind != PendingOperation::Kind::insert && operation.kind != PendingOperation::Kind::update) continue;
        const ManagedObject& object = *operation.object;
        if (object.isDeleted()) continue;
        const auto& attributes = object.entity().attributes;
        std::lock_guard lock(object.mutex_);
        for (std::size_t a = 0; a < attributes.size(); ++a) {
            // An attribute that is not loaded has not been changed here, so its null in memory
            // says nothing about the row.
            if (attributes[a].optional || !(object.loaded_ & bitOf(a)) || !object.values_[a].isNull()) continue;
            Error error = makeStoreError(StoreErrorCode::validationFailed,
                                         attributes[a].name + " is a required value of " + object.entity().name);
            error.userInfo["entity"] = object.entity().name;
            error.userInfo["key"] = attributes[a].name;
            return error;
        }
    }
    return std::nullopt;
}

// Resets the objects to their saved state. It must run only after COMMIT has succeeded, since it
// throws away the log that a retry would need.
void ContextCore::didCommit() {
    for (const PendingOperation& operation : log_) {
        ManagedObject& object = *operation.object;
        object.inserted_ = false;
        object.pendingWrite_ = false;
        {
            std::lock_guard lock(object.mutex_);
            object.changed_ = 0;
        }
        if (operation.kind == PendingOperation::Kind::remove) {
            auto& objects = identity_[object.entityIndex_].objects;
            auto found = objects.find(object.primaryKey_);
            // The entry is erased only if it still refers to this object; the key may have been
            // registered again for another one.
            if (found != objects.end() && found->second.lock().get() == &object) objects.erase(found);
        }
    }
    // Cleared after the loop, because the log may hold the last pointer to an object the loop
    // uses.
    log_.clear();
    written_ = 0;
}

// Commits all pending changes or none. After any failure the log is kept, so calling save() again
// retries. If COMMIT fails with the transaction still open, the next flush() finds nothing left to
// write and only the COMMIT is repeated; if it was rolled back, everything is replayed. An armed
// failure is met even with nothing to save.
std::optional<Error> ContextCore::save() {
    if (auto error = takeHook(Hook::save)) return error;
    if (log_.empty()) return std::nullopt;
    // Checked before the flush, so that values which cannot be saved cost no further writes.
    if (auto error = validatePending()) return error;
    if (auto error = flush()) return error;
    if (auto error = store_->database().execute("COMMIT")) {
        noteFailure();
        return error;
    }
    didCommit();
    return std::nullopt;
}

StoreResult<FetchResult> ContextCore::execute(const FetchRequest& request) {
    if (auto error = takeHook(Hook::fetch)) return *error;
    return run(request, request.resultType);
}

// Has a hook of its own and calls run() directly, so a failure armed for execute() is not used up
// here. The request's own result type is ignored.
StoreResult<std::int64_t> ContextCore::count(const FetchRequest& request) {
    if (auto error = takeHook(Hook::count)) return *error;
    StoreResult<FetchResult> result = run(request, FetchRequestResultType::count);
    if (!result) return result.error();
    return result->count;
}

// Turns a request into SQL with placeholders. Predicate values come first in the bindings and the
// limit is the last parameter, as run() expects. Names cannot be bound, so they are quoted into
// the text, and sort keys and properties must be attributes of the entity.
StoreResult<ContextCore::CompiledQuery> ContextCore::compileQuery(const FetchRequest& request,
                                                                  FetchRequestResultType resultType, std::size_t entity) const {
    const EntityDescription& description = model_->entities()[entity];
    const std::string table = sqlite::quoteName(description.name) + " AS T0";
    CompiledQuery query;
    if (request.predicate) query.predicate = *request.predicate;
    std::string where;
    if (request.predicate) {
        StoreResult<sqlite::CompiledCondition> condition = sqlite::compilePredicate(*request.predicate, *model_, entity, "T0");
        if (!condition) return condition.error();
        where = " WHERE " + condition->sql;
        query.bindings = std::move(condition->bindings);
    }
    // The limit is a parameter, so requests for 10 and for 20 rows share one compiled query; the
    // text depends only on whether there is a limit.
    const std::string limit = request.fetchLimit > 0 ? " LIMIT ?" : "";

    // LIMIT on a plain count would limit its single result row, not the rows counted, hence the
    // inner query: 25 matches with a limit of 10 count as 10. Sorting and properties are left out
    // and so are not checked either.
    if (resultType == FetchRequestResultType::count) {
        query.sql = limit.empty() ? "SELECT count(*) FROM " + table + where
                                  : "SELECT count(*) FROM (SELECT 1 FROM " + table + where + limit + ")";
        return query;
    }
    std::string order;
    for (const SortDescriptor& sort : request.sortDescriptors) {
        std::optional<std::size_t> key = description.attributeIndex(sort.key);
        if (!key) return invalidRequest("The sort key " + sort.key + " is not an attribute of " + description.name);
        order += (order.empty() ? " ORDER BY " : ", ") + std::string("T0.") + sqlite::quoteName(sort.key) +
                 (sort.ascending ? " ASC" : " DESC");
    }
    const bool objects = resultType == FetchRequestResultType::managedObject;
    std::vector<std::size_t>& columns = query.columns;
    // Objects fetched without property values get only their key; fulfillFault() reads the
    // attributes when they are needed.
    if (!objects || request.includesPropertyValues) {
        if (request.propertiesToFetch.empty()) {
            for (std::size_t a = 0; a < description.attributes.size(); ++a) columns.push_back(a);
        } else {
            for (const std::string& property : request.propertiesToFetch) {
                std::optional<std::size_t> key = description.attributeIndex(property);
                if (!key) return invalidRequest("The property " + property + " is not an attribute of " + description.name);
                // A property named twice is selected once, at its first position.
                if (std::find(columns.begin(), columns.end(), *key) == columns.end()) columns.push_back(*key);
            }
        }
    }
    std::string list;
    // For objects the key takes result column 0, so the attribute at columns[0] is read from
    // result column 1; for dictionaries it is read from column 0.
    if (objects) list = "T0.\"Z_PK\"";
    for (std::size_t a : columns) list += (list.empty() ? "" : ", ") + std::string("T0.") + sqlite::quoteName(description.attributes[a].name);
    if (list.empty()) list = "T0.\"Z_PK\"";  // an entity without attributes, as dictionaries
    // Distinct means something only for dictionaries: an object's row contains its primary key, so
    // no two rows are equal.
    const bool distinct = !objects && request.returnsDistinctResults;
    query.sql = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + list + " FROM " + table + where + order + limit;
    return query;
}

// The predicate is compared by address, so two equal trees built apart count as different. The
// order of sort keys and properties matters, as it changes the SQL or its columns. Any request
// field that changes the compiled text must be compared here, or a request could get another one's
// query.
bool ContextCore::QueryKey::operator==(const QueryKey& other) const {
    return predicate == other.predicate && entity == other.entity && resultType == other.resultType &&
           limited == other.limited && distinct == other.distinct && values == other.values && properties == other.properties &&
           std::equal(sorts.begin(), sorts.end(), other.sorts.begin(), other.sorts.end(),
                      [](const SortDescriptor& a, const SortDescriptor& b) { return a.key == b.key && a.ascending == b.ascending; });
}

// Uses only fields that operator== compares, so equal keys hash alike. A field left out here would
// merely cause more collisions.
std::size_t ContextCore::QueryKeyHash::operator()(const QueryKey& key) const {
    std::size_t hash = std::hash<const void*>()(key.predicate);
    auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
    mix(key.entity);
    // The flags sit at bits 4, 5 and 6 above the result type: limited and values together add 16 +
    // 64 = 80.
    mix(static_cast<std::size_t>(key.resultType) | (key.limited << 4) | (key.distinct << 5) | (key.values << 6));
    for (const SortDescriptor& sort : key.sorts) mix(std::hash<std::string>()(sort.key) + sort.ascending);
    for (const std::string& property : key.properties) mix(std::hash<std::string>()(property));
    return hash;
}

// Returns the compiled query from the cache, compiling it on first use. The pointer leads into the
// cache and is good only until the cache is cleared, so callers must not keep it. A request that
// fails to compile is not stored.
StoreResult<const ContextCore::CompiledQuery*> ContextCore::query(const FetchRequest& request, FetchRequestResultType resultType,
                                                                  std::size_t entity) {
    // A request with a predicate that lives on (the repository keeps its fixed ones) compiles
    // once; its entry holds the predicate, so the tree it is keyed by cannot be freed and its
    // address reused by another.
    QueryKey key{request.predicate ? &request.predicate->root() : nullptr,
                 entity,
                 resultType,
                 request.fetchLimit > 0,
                 request.returnsDistinctResults,
                 request.includesPropertyValues,
                 request.sortDescriptors,
                 request.propertiesToFetch};
    auto found = queries_.find(key);
    if (found != queries_.end()) return &found->second;
    StoreResult<CompiledQuery> compiled = compileQuery(request, resultType, entity);
    if (!compiled) return compiled.error();
    // Predicates made afresh for one call (a value bound in) fill the cache with entries never
    // met again; starting over when it is full keeps it small.
    if (queries_.size() >= queryCacheLimit) queries_.clear();
    return &queries_.emplace(std::move(key), std::move(*compiled)).first->second;
}

// Runs a fetch or a count: compile, flush, bind, then read the rows. The flush comes before the
// first step so that the result includes unsaved inserts, updates and links and omits deleted
// objects. An error on any row drops the rows read before it.
StoreResult<FetchResult> ContextCore::run(const FetchRequest& request, FetchRequestResultType resultType) {
    std::optional<std::size_t> entity = model_->entityIndex(request.entityName);
    if (!entity) return invalidRequest("The model has no entity named " + request.entityName);
    if (store() == nullptr) return makeStoreError(StoreErrorCode::noPersistentStore, "The context has no persistent store");
    const EntityDescription& description = model_->entities()[*entity];
    StoreResult<const CompiledQuery*> compiled = query(request, resultType, *entity);
    if (!compiled) return compiled.error();
    const CompiledQuery& query = **compiled;
    const std::string& sql = query.sql;
    const std::vector<std::size_t>& columns = query.columns;  // attribute per result column (after the key, for objects)

    if (auto error = flush()) return *error;
    StoreResult<sqlite::StatementLease> statement = store_->database().prepare(sql);
    if (!statement) return statement.error();
    for (std::size_t i = 0; i < query.bindings.size(); ++i) (*statement)->bind(static_cast<int>(i + 1), query.bindings[i]);
    // Follows the predicate's values: with 2 bindings the limit is parameter 3.
    if (request.fetchLimit > 0) {
        (*statement)->bindInteger(static_cast<int>(query.bindings.size() + 1), static_cast<std::int64_t>(request.fetchLimit));
    }

    FetchResult result;
    for (;;) {
        StoreResult<bool> row = (*statement)->step();
        if (!row) {
            noteFailure();
            return row.error();
        }
        if (!*row) break;
        switch (resultType) {
            case FetchRequestResultType::count: result.count = (*statement)->columnInteger(0); break;
            case FetchRequestResultType::dictionary: {
                Value::Dictionary dictionary;
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const AttributeDescription& attribute = description.attributes[columns[c]];
                    Value value = (*statement)->columnValue(static_cast<int>(c), attribute.type);
                    // Null values are left out, so a missing key in the dictionary means null.
                    if (!value.isNull()) dictionary.emplace(attribute.name, std::move(value));
                }
                result.dictionaries.push_back(std::move(dictionary));
                break;
            }
            case FetchRequestResultType::managedObject: {
                const std::int64_t key = (*statement)->columnInteger(0);
                // A row that already has a live object gives that same object, so changes made
                // through one result are seen through all others.
                std::shared_ptr<ManagedObject> object = registered(*entity, key);
                if (!object) object = makeObject(*entity, key);
                if (!columns.empty()) {
                    std::lock_guard lock(object->mutex_);
                    for (std::size_t c = 0; c < columns.size(); ++c) {
                        const std::size_t a = columns[c];
                        // Unsaved changes and values read earlier stay; only gaps are filled from
                        // the row.
                        if (object->loaded_ & bitOf(a)) continue;
                        object->values_[a] = (*statement)->columnValue(static_cast<int>(c + 1), description.attributes[a].type);
                        object->loaded_ |= bitOf(a);
                    }
                }
                result.objects.push_back(std::move(object));
                break;
            }
        }
    }
    if (resultType == FetchRequestResultType::managedObject) result.count = static_cast<std::int64_t>(result.objects.size());
    if (resultType == FetchRequestResultType::dictionary) result.count = static_cast<std::int64_t>(result.dictionaries.size());
    return result;
}

}  // namespace detail

std::optional<Error> prefetchRelationship(const std::vector<std::shared_ptr<ManagedObject>>& objects,
                                         std::string_view relationship) {
    return detail::ContextCore::prefetch(objects, relationship);
}

// The core must be owned by a shared pointer, because makeObject() hands each object a weak
// pointer to it.
ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {
    if (!coordinator_) fatalError("ManagedObjectContext needs a coordinator");
    core_ = std::make_shared<detail::ContextCore>(coordinator_);
}

// shutdown() is called outright because the core may outlive this object: prefetch(), for one,
// holds a shared pointer to it while it works.
ManagedObjectContext::~ManagedObjectContext() {
    if (core_->isOnQueue()) fatalError("A ManagedObjectContext cannot be destroyed from its own queue");
    core_->shutdown();
}

void ManagedObjectContext::perform(std::function<void()> block) { core_->perform(std::move(block)); }

void ManagedObjectContext::performAndWait(const std::function<void()>& block) { core_->performAndWait(block); }

bool ManagedObjectContext::isOnQueue() const { return core_->isOnQueue(); }

// The pointer stays null if the queue no longer runs the block.
std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(std::string_view entityName) {
    std::shared_ptr<ManagedObject> object;
    core_->onQueue([&] { object = core_->insertNewObject(entityName); });
    return object;
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    core_->onQueue([&] { core_->deleteObject(object); });
}

StoreResult<FetchResult> ManagedObjectContext::execute(const FetchRequest& request) {
    // Empty until the block has run, which tells a context that has stopped apart from a fetch
    // that failed.
    std::optional<StoreResult<FetchResult>> result;
    core_->onQueue([&] { result.emplace(core_->execute(request)); });
    if (!result) return makeStoreError(StoreErrorCode::noPersistentStore, "The context has stopped");
    return std::move(*result);
}

// As in execute(), an unfilled result means the queue did not run the block, and this is reported
// as having no store.
StoreResult<std::int64_t> ManagedObjectContext::count(const FetchRequest& request) {
    std::optional<StoreResult<std::int64_t>> result;
    core_->onQueue([&] { result.emplace(core_->count(request)); });
    if (!result) return makeStoreError(StoreErrorCode::noPersistentStore, "The context has stopped");
    return std::move(*result);
}

std::optional<Error> ManagedObjectContext::save() {
    std::optional<Error> error;
    core_->onQueue([&] { error = core_->save(); });
    return error;
}

// Read without going through the queue. It rises with each logged operation and value change, so a
// caller can compare it with an earlier number to see whether a kept answer may be out of date.
// Saving does not raise it.
std::uint64_t ManagedObjectContext::changeCount() const { return core_->changeCount(); }

// Goes through the queue, unlike changeCount(), and gives false if the block is not run.
bool ManagedObjectContext::hasChanges() const {
    bool changes = false;
    core_->onQueue([&] { changes = core_->hasChanges(); });
    return changes;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::object(const ManagedObjectID& id) {
    std::shared_ptr<ManagedObject> found;
    core_->onQueue([&] { found = core_->object(id); });
    return found;
}

// Set directly, not on the queue, as hooksMutex_ guards the handler. It receives the errors of
// reads that return no error themselves, such as loading attributes or a relationship.
void ManagedObjectContext::setErrorHandler(std::function<void(const Error&)> handler) {
    core_->setErrorHandler(std::move(handler));
}

// Armed from the calling thread without the queue, so a fetch already waiting there may be the one
// that meets the failure.
void ManagedObjectContext::failNextFetch(Error error) { core_->failNext(detail::ContextCore::Hook::fetch, std::move(error)); }

void ManagedObjectContext::failNextCount(Error error) { core_->failNext(detail::ContextCore::Hook::count, std::move(error)); }

void ManagedObjectContext::failNextSave(Error error) { core_->failNext(detail::ContextCore::Hook::save, std::move(error)); }

}  // namespace platform
