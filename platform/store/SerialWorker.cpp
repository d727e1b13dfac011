/*
 * Runs closures one at a time in the order they were queued, on a thread of its own or, when the
 * queue is idle, on the thread that calls sync(). The `running` flag, guarded by the mutex, marks
 * whose turn it is, so the two never overlap. Stopping refuses new work, but what is already
 * queued still runs.
 */
#include "platform/store/SerialWorker.hpp"

#include <pthread.h>

namespace platform::detail {

SerialWorker::SerialWorker(std::string name) : state_(std::make_shared<State>()) {
    // The thread holds the state itself, not `this`, so the loop can outlive the object after a
    // detach.
    thread_ = std::thread([state = state_, name = std::move(name)] {
        // Linux limits a thread name to 15 characters plus the terminator and rejects longer ones.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        run(state);
    });
    threadId_ = thread_.get_id();
}

SerialWorker::~SerialWorker() { stop(); }

void SerialWorker::run(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(state->mutex);
            // Queued work also waits while a sync() caller has the turn. Stopping ends the loop
            // only once the queue is empty.
            state->wake.wait(lock, [&] { return (state->stopping && state->queue.empty()) || (!state->running && !state->queue.empty()); });
            if (state->queue.empty()) return;
            work = std::move(state->queue.front());
            state->queue.pop_front();
            state->running = true;
            state->runner.store(std::this_thread::get_id(), std::memory_order_release);
        }
        work();
        work = nullptr;  // what the closure captured goes before the next one runs
        {
            std::lock_guard lock(state->mutex);
            state->runner.store(std::thread::id(), std::memory_order_release);
            state->running = false;
        }
    }
}

bool SerialWorker::async(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return false;
        state_->queue.push_back(std::move(work));
    }
    state_->wake.notify_one();
    return true;
}

bool SerialWorker::sync(const std::function<void()>& work) {
    // Work that calls sync() on its own worker runs inline; queued, it would wait for itself.
    if (isCurrent()) {
        work();
        return true;
    }
    {
        std::unique_lock lock(state_->mutex);
        if (state_->stopping) return false;
        if (!state_->running && state_->queue.empty()) {
            // Idle: this thread takes the queue's turn; the worker waits until it is done.
            state_->running = true;
            state_->runner.store(std::this_thread::get_id(), std::memory_order_release);
            lock.unlock();
            work();
            lock.lock();
            state_->runner.store(std::thread::id(), std::memory_order_release);
            state_->running = false;
            // The worker may have woken during the inline work, seen `running` and gone back to
            // sleep, so it needs another wake-up.
            const bool queued = !state_->queue.empty();
            lock.unlock();
            if (queued) state_->wake.notify_one();
            return true;
        }
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool queued = async([&] {
        work();
        // Notified under the lock: the waiting caller owns these locals and returns as soon as
        // it sees `done`.
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    if (!queued) return false;
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
    return true;
}

void SerialWorker::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    if (!thread_.joinable()) return;
    // A thread cannot join itself, so when work on the worker's thread stops it, the thread is
    // detached.
    if (std::this_thread::get_id() == threadId_) thread_.detach();
    else thread_.join();
}

}  // namespace platform::detail
