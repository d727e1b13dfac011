#pragma once
// What the dispatch sources share among themselves and nobody else: keeping a serial queue alive
// for delayed work, saturating deadline arithmetic, and the check against empty work. Any thread.
#include "platform/dispatch/Dispatch.hpp"

#include <chrono>
#include <memory>

namespace platform::dispatch_internal {

// A strong reference when `queue` came from `makeSerial`, else null (the main and global queues
// live forever).
std::shared_ptr<DispatchQueue> retainIfSerial(DispatchQueue& queue);

// Stops the process when `work` is empty: calling it later would have nowhere to report.
void requireWork(const DispatchQueue::Work& work, const char* caller);

// `start + delay`, pinned to TimePoint::max() instead of overflowing. A delay that is not
// positive yields `start`.
template <class Duration>
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::steady_clock::time_point start,
                                                    Duration delay) {
    using TimePoint = std::chrono::steady_clock::time_point;
    if (delay <= Duration::zero()) return start;
    const auto room = TimePoint::max() - start;
    if (delay >= std::chrono::duration_cast<Duration>(room)) return TimePoint::max();
    return start + std::chrono::duration_cast<TimePoint::duration>(delay);
}

}  // namespace platform::dispatch_internal
