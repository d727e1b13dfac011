#pragma once
// Internal to the object store: the private queue of a context, which runs closures one at a
// time and in order. It has a thread of its own for the closures queued with `async`; a
// synchronous call runs its closure on the calling thread when the queue is idle (nothing queued,
// nothing running), so that the many short synchronous visits of the store's callers cost no
// thread switch, and otherwise queues it and waits. A synchronous call made from inside a closure
// runs inline (re-entrant). Either way no two closures ever overlap, and `isCurrent` is true
// exactly for the thread running one.
//
// Threads: any thread. Ownership: owned by the context's core; the thread ends once the worker
// is stopped and what was queued before has run.
//
//   worker.async([] { work(); });                   // later, in order, on the worker's thread
//   worker.sync([&] { result = compute(); });      // now; waits behind what was queued before
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::detail {

class SerialWorker {
public:
    explicit SerialWorker(std::string name);
    // Stops the worker; from another thread it waits for the queued work to finish.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Whether the calling thread is running one of the worker's closures.
    bool isCurrent() const { return state_->runner.load(std::memory_order_acquire) == std::this_thread::get_id(); }
    // Queues `work`; false (and nothing runs) once the worker was stopped.
    bool async(std::function<void()> work);
    // Runs `work` in the queue's order and waits for it: inline when called from a closure of the
    // worker or when the queue is idle, else on the worker's thread. False (and nothing runs)
    // once the worker was stopped.
    bool sync(const std::function<void()>& work);
    // Refuses new work, lets the queued work run, then ends the thread (joined unless called on
    // the worker's thread itself, which then ends once the current closure returns).
    void stop();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> queue;  // guarded by mutex
        bool running = false;                      // guarded by mutex: a closure runs (on any thread)
        bool stopping = false;                     // guarded by mutex
        std::atomic<std::thread::id> runner{};     // the thread running a closure; set under mutex
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace platform::detail
