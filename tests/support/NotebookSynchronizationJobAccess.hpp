#pragma once
// What tests read inside the notebook synchronisation job: its flags, whether it is quiet, and
// its waiters. Any thread: `quiet` and `waiters` take the job's lock; the three flags are read
// without it, at moments when the job holds still (its reply held by the stand-in).
#include "Classes/Jobs/NotebookSynchronizationJob.hpp"

#include <cstddef>
#include <mutex>

namespace norvalix {

struct NotebookSynchronizationJobTestAccess {
    static bool stepJobRunning(NotebookSynchronizationJob& job) { return job.stepJobRunning_; }
    static bool listJobRunning(NotebookSynchronizationJob& job) { return job.listJobRunning_; }
    static bool stopRequested(NotebookSynchronizationJob& job) { return job.stopRequested_; }
    // No download, merge, steps request or queued step is left.
    static bool quiet(NotebookSynchronizationJob& job) {
        std::lock_guard guard(job.mutex_);
        return !job.listJobRunning_ && !job.stepLoopActive_;
    }
    static std::size_t waiters(NotebookSynchronizationJob& job) {
        std::lock_guard guard(job.mutex_);
        return job.waiters_;
    }
};

}  // namespace norvalix
