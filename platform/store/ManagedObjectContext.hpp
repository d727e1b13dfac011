#pragma once
// The working set of objects on one store, standing in for the platform's private-queue
// context: insert, delete, fetch, count and save, with its own serial queue (a thread of its
// own for the blocks given to `perform`; a synchronous call that finds the queue idle runs its
// block on the calling thread, holding the queue meanwhile, which saves a thread switch per call). Fetches and counts see unsaved inserts, changes and deletions: pending changes are
// written into an open SQLite transaction first, and `save` commits it. A save that fails
// leaves every change pending, and a later save writes it. Objects are unique per row (an
// identity map) and carry no lock of the context.
//
// Threads: any thread. Every operation runs on the context's queue: inline when called there
// (so performAndWait nests), else the caller waits. Use performAndWait to make several calls one
// step that no other thread's work interleaves with. Never destroy the context from inside one
// of its own blocks. Ownership: the creator owns the context; objects point to it weakly, so
// reading a fault after the context is gone yields null.
//
//   context.perform([&context] { context.save(); });            // later, on the queue
//   context.performAndWait([&] { found = context.execute(request); });
#include "platform/foundation/Error.hpp"
#include "platform/store/FetchRequest.hpp"
#include "platform/store/ManagedObject.hpp"
#include "platform/store/PersistentStoreCoordinator.hpp"
#include "platform/store/StoreResult.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

class ManagedObjectContext {
public:
    explicit ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    // Runs the blocks queued so far, then ends the queue. Unsaved changes are dropped.
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const { return coordinator_; }

    // Runs `block` on the queue later, after the blocks queued before it.
    void perform(std::function<void()> block);
    // Runs `block` on the queue and returns when it is done; inline when already on the queue.
    void performAndWait(const std::function<void()>& block);
    bool isOnQueue() const;

    // A new object of the entity, with its default values, to be written by the next save. An
    // unknown entity, or a context without a store, stops the process.
    std::shared_ptr<ManagedObject> insertNewObject(std::string_view entityName);
    // Marks the object deleted and removes it from every related object's inverse set; the
    // related objects themselves stay. An object of another context stops the process.
    void deleteObject(const std::shared_ptr<ManagedObject>& object);
    // The objects, dictionaries or count that the request selects.
    StoreResult<FetchResult> execute(const FetchRequest& request);
    // The number of objects that the request selects (its sort and properties are ignored).
    StoreResult<std::int64_t> count(const FetchRequest& request);
    // Writes every pending change; nothing on success.
    std::optional<Error> save();
    bool hasChanges() const;
    // How many changes (inserts, deletions, value and relationship changes) this context has
    // taken so far; arming a test hook counts as one. While it stands still, every fetch and count
    // gives what it gave before, so a caller may keep an answer it computed, as long as no other
    // context writes the same store file. Any thread.
    std::uint64_t changeCount() const;
    // The object with that id (a fault when it is not in memory); null for an unknown entity.
    std::shared_ptr<ManagedObject> object(const ManagedObjectID& id);

    // Receives the errors met where no result can carry them: loading the values of a fault, or
    // the objects of a relationship (whose pending changes are written first). The read then
    // gives no value, or no objects, and a later read tries again. The handler runs on the
    // context's queue, so it must not wait for another thread that uses the context. Without a
    // handler such errors are printed. Any thread.
    void setErrorHandler(std::function<void(const Error&)> handler);

    // Test hooks: the next execute, count or save fails with `error` before it does anything.
    void failNextFetch(Error error);
    void failNextCount(Error error);
    void failNextSave(Error error);

private:
    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<detail::ContextCore> core_;
};

}  // namespace platform
