#pragma once
// Internal to the object store: the private queue of a context, one thread that runs closures
// in order. The store keeps its own thread rather than a dispatch queue so that it can run a
// closure inline when asked from that thread (re-entrant synchronous calls).
//
// Threads: any thread. Ownership: owned by the context's core; the thread ends once the worker
// is stopped and what was queued before has run.
//
//   worker.async([] { work(); });                   // later, in order
//   worker.sync([&] { result = compute(); });      // now; inline when already on the worker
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

    bool isCurrent() const { return std::this_thread::get_id() == threadId_; }
    // Queues `work`; false (and nothing runs) once the worker was stopped.
    bool async(std::function<void()> work);
    // Runs `work` on the worker and waits for it; inline when called on the worker. False (and
    // nothing runs) once the worker was stopped.
    bool sync(const std::function<void()>& work);
    // Refuses new work, lets the queued work run, then ends the thread (joined unless called on
    // the worker itself, which then ends once the current closure returns).
    void stop();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> queue;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace platform::detail
