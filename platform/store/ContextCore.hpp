#pragma once
// Internal to the object store: the state behind a ManagedObjectContext, shared with its objects
// through weak pointers so that an object can load a fault through the context's queue without
// keeping the context alive.
//
// Threads: `performAndWait`, `perform`, `isOnQueue`, `shutdown` and the hook setters may be called
// from any thread; every other member runs on the queue only. Pending changes are a log of row
// operations: a flush writes the operations not yet written into an open SQLite transaction and
// a commit ends it. If SQLite rolls the transaction back on its own (a failed COMMIT), the whole
// log is written again by the next flush, so a failed save loses nothing.
//
//   core->performAndWait([&] { result = core->execute(request); });
#include "platform/store/FetchRequest.hpp"
#include "platform/store/ManagedObject.hpp"
#include "platform/store/PersistentStoreCoordinator.hpp"
#include "platform/store/SerialWorker.hpp"
#include "platform/store/StoreResult.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

namespace platform::sqlite {
class SqliteStore;
}

namespace platform::detail {

class ContextCore : public std::enable_shared_from_this<ContextCore> {
public:
    explicit ContextCore(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    ~ContextCore();

    // Any thread.
    bool performAndWait(const std::function<void()>& block) { return worker_.sync(block); }
    void perform(std::function<void()> block) { worker_.async(std::move(block)); }
    bool isOnQueue() const { return worker_.isCurrent(); }
    void shutdown() { worker_.stop(); }
    // Runs `block` on the queue: inline when already there (no wrapping), else waiting for it.
    template <typename Block>
    void onQueue(Block&& block) {
        if (worker_.isCurrent()) block();
        else worker_.sync(std::function<void()>(std::forward<Block>(block)));
    }

    enum class Hook { fetch, count, save };
    void failNext(Hook hook, Error error);
    void setErrorHandler(std::function<void(const Error&)> handler);

    // Queue only.
    std::shared_ptr<ManagedObject> insertNewObject(std::string_view entityName);
    void deleteObject(const std::shared_ptr<ManagedObject>& object);
    StoreResult<FetchResult> execute(const FetchRequest& request);
    StoreResult<std::int64_t> count(const FetchRequest& request);
    std::optional<Error> save();
    bool hasChanges() const { return !log_.empty(); }
    std::uint64_t changeCount() const { return changeCount_.load(std::memory_order_acquire); }
    std::shared_ptr<ManagedObject> object(const ManagedObjectID& id);

    void fulfillFault(const ManagedObject& object);
    void setValue(ManagedObject& object, std::size_t attribute, Value value);
    std::vector<std::shared_ptr<ManagedObject>> relatedObjects(ManagedObject& object, std::size_t relationship);
    void changeRelationship(ManagedObject& object, std::size_t relationship, ManagedObject& other, bool add);

    // platform::prefetchRelationship: any thread.
    static std::optional<Error> prefetch(const std::vector<std::shared_ptr<ManagedObject>>& objects,
                                         std::string_view relationship);

private:
    struct PendingOperation {
        enum class Kind { insert, update, remove, link, unlink };
        Kind kind;
        std::shared_ptr<ManagedObject> object;
        std::size_t relationship = 0;  // link, unlink: on the object's entity
        std::int64_t otherKey = 0;     // link, unlink
    };
    struct IdentityMap {
        std::unordered_map<std::int64_t, std::weak_ptr<ManagedObject>> objects;
        std::size_t sweepAt = 1024;
    };

    // A fetch request turned into SQL: the statement, the attribute read from each result column
    // (after the key, for objects), and the values to bind before the fetch limit's.
    struct CompiledQuery {
        std::optional<Predicate> predicate;  // kept alive while its address keys the entry
        std::string sql;
        std::vector<std::size_t> columns;
        std::vector<Value> bindings;
    };
    struct QueryKey {
        const Predicate::Node* predicate;
        std::size_t entity;
        FetchRequestResultType resultType;
        bool limited;
        bool distinct;
        bool values;
        std::vector<SortDescriptor> sorts;
        std::vector<std::string> properties;
        bool operator==(const QueryKey& other) const;
    };
    struct QueryKeyHash {
        std::size_t operator()(const QueryKey& key) const;
    };
    static constexpr std::size_t queryCacheLimit = 64;

    sqlite::SqliteStore* store();
    std::optional<Error> takeHook(Hook hook);
    StoreResult<CompiledQuery> compileQuery(const FetchRequest& request, FetchRequestResultType resultType,
                                            std::size_t entity) const;
    // The compiled form of the request, from the cache when the same predicate was compiled
    // before for the same kind of request.
    StoreResult<const CompiledQuery*> query(const FetchRequest& request, FetchRequestResultType resultType, std::size_t entity);
    // Hands an error that no result can carry to the error handler (or prints it).
    void reportError(const Error& error);
    StoreResult<FetchResult> run(const FetchRequest& request, FetchRequestResultType resultType);

    std::shared_ptr<ManagedObject> registered(std::size_t entity, std::int64_t key);
    std::shared_ptr<ManagedObject> makeObject(std::size_t entity, std::int64_t key);
    void checkOwnership(const ManagedObject& object) const;

    const std::set<std::int64_t>& loadRelationship(ManagedObject& object, std::size_t relationship);
    // Loads the relationship of every object of `objects` whose set is not in memory yet, and the
    // values of the related objects, from one read of the join table. The pending changes are
    // written already.
    std::optional<Error> prefetchSets(const std::vector<std::shared_ptr<ManagedObject>>& objects, std::size_t entity,
                                      std::size_t relationship);
    std::optional<Error> flush();
    std::optional<Error> write(const PendingOperation& operation);
    std::optional<Error> validatePending() const;
    void didCommit();
    // After a failure: if SQLite ended the transaction, everything must be written again.
    void noteFailure();

    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<const ManagedObjectModel> model_;
    std::shared_ptr<sqlite::SqliteStore> store_;  // set on first use
    std::vector<IdentityMap> identity_;            // [entity]
    // Every change goes into log_ through here, which also moves changeCount_.
    void record(PendingOperation operation);

    std::unordered_map<QueryKey, CompiledQuery, QueryKeyHash> queries_;  // compiled requests, by shape
    // The related objects of the latest prefetch of each relationship ([entity][relationship]),
    // held so that their values stay in memory (the identity map holds objects weakly).
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::shared_ptr<ManagedObject>>> prefetched_;

    std::vector<PendingOperation> log_;            // changes since the last commit
    std::atomic<std::uint64_t> changeCount_{0};    // changes ever made, hooks armed included
    std::size_t written_ = 0;                      // log_[0, written_) is in the open transaction

    std::mutex hooksMutex_;
    std::optional<Error> failFetch_, failCount_, failSave_;  // guarded by hooksMutex_
    std::function<void(const Error&)> errorHandler_;          // guarded by hooksMutex_

    SerialWorker worker_;  // last: its thread stops before the state above goes away
};

}  // namespace platform::detail
