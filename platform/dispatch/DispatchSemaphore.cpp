#include "platform/dispatch/Dispatch.hpp"

#include "platform/dispatch/DispatchInternal.hpp"
#include "platform/foundation/Console.hpp"

#include <condition_variable>
#include <mutex>
#include <string>

namespace platform {

struct DispatchSemaphore::State {
    std::mutex mutex;
    std::condition_variable signalled;
    long value = 0;
};

DispatchSemaphore::DispatchSemaphore(long value) : state_(std::make_unique<State>()) {
    if (value < 0) fatalError("DispatchSemaphore: negative start value " + std::to_string(value));
    state_->value = value;
}

DispatchSemaphore::~DispatchSemaphore() = default;

void DispatchSemaphore::signal() {
    // Wake while holding the lock: a waiter that had not blocked yet may take the count as soon as
    // the lock is free, return and destroy the semaphore, so nothing of it may be touched after.
    std::lock_guard lock(state_->mutex);
    ++state_->value;
    state_->signalled.notify_one();
}

void DispatchSemaphore::wait() {
    std::unique_lock lock(state_->mutex);
    state_->signalled.wait(lock, [this] { return state_->value > 0; });
    --state_->value;
}

bool DispatchSemaphore::wait(std::chrono::nanoseconds timeout) {
    const auto deadline = dispatch_internal::deadlineAfter(std::chrono::steady_clock::now(), timeout);
    std::unique_lock lock(state_->mutex);
    auto available = [this] { return state_->value > 0; };
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        state_->signalled.wait(lock, available);
    } else if (!state_->signalled.wait_until(lock, deadline, available)) {
        return false;
    }
    --state_->value;
    return true;
}

}  // namespace platform
