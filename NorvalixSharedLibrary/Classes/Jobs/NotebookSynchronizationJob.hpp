#pragma once
// Keeps the local notebook in step with the user's account and prepares it for offline use. A run
// has two parts: the list part downloads the whole notebook, merges it into the store and posts
// "NotebookSynchronizationComplete"; the steps part then asks the service, one note at a time, for
// the steps of every note that has none cached and stores them. At most one steps request is in
// flight at any time; there is no pause between requests and no retry.
//
// Threads: `runSynchronizationJob` and `stopJob` from any thread (the application and the notebook
// screen call from the main thread, the account model on sign-out, the background-task expiry
// handler from its own). `waitForCompletion` blocks, so it is called off the main thread (the
// application's background task); on the main thread it stops the process, since the completions
// it waits for arrive there. The merge and every steps result are handled on the global background
// queue; the two network completions arrive on the main thread. The flags are atomics and the
// completion event of a run sits under a mutex, so none of this is a data race.
// Ownership: the application object owns the one job for the life of the process and gives it out
// as IApplication::notebookSynchronizationJob(). The job keeps `IApplication&`, which outlives it.
// Work it queued captures the job, so it must be idle when it is destroyed (only tests destroy one).
//
//   job.runSynchronizationJob();   // main thread: returns at once, the run goes on in the background
//   job.waitForCompletion();       // background thread: returns once the run under way has ended
#include "Classes/Interfaces/NotebookSynchronizationJobType.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class DispatchQueue;
}

namespace norvalix {

class IApplication;

class NotebookSynchronizationJob final : public NotebookSynchronizationJobType {
public:
    // The two notification names are the protocol's static constants, reachable through this class
    // as well (NotebookSynchronizationJob::NotebookSynchronizationComplete).

    explicit NotebookSynchronizationJob(IApplication& application);
    ~NotebookSynchronizationJob() override;
    NotebookSynchronizationJob(const NotebookSynchronizationJob&) = delete;
    NotebookSynchronizationJob& operator=(const NotebookSynchronizationJob&) = delete;

    // Starts a run. While a download or merge is under way it is remembered instead: once that
    // list part ends, one more run starts however many were asked for meanwhile, unless a stop was
    // requested after the last of them. Else clears a stop request and, for a signed-in user,
    // downloads the notebook. For a signed-out user no request is made, the steps part counts as idle and every
    // waiter is released.
    void runSynchronizationJob() override;
    // The steps part makes no further request; the one in flight completes and is stored. Runs
    // asked for during the download under way are dropped.
    void stopJob() override;
    // Blocks until the run under way ends. Returns at once when nothing runs, and before the first
    // steps part of the process has started (a run's first download is not waited for then).
    void waitForCompletion() override;

private:
    friend struct NotebookSynchronizationJobTestAccess;  // tests read the flags and the waiters

    // What a waiter blocks on: one per run. A run that ends marks it done and wakes every waiter;
    // a later run installs a new one without touching this one, so nobody waits on a replaced
    // event that will never be marked.
    struct Completion {
        bool isDone();
        void markDone();  // wakes every waiter
        void wait();      // until marked

        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;  // guarded by mutex
    };

    // Starts a list part: a run asked for, or (`followUp`) the one more run that takes over a
    // list part just ended, which is still marked as running.
    void startRun(bool followUp);
    // Main thread: the download's reply.
    void handleEntriesFromWeb(bool ok, const nlohmann::json& entries);
    // dispatchQueue: the first step of the steps part.
    void collectStepData();
    // dispatchQueue: asks for the steps of `problem`, or ends the steps part when there is none.
    void requestStepsOrEnd(std::optional<std::string> problem);
    // dispatchQueue: stores a steps reply and takes the next step of the loop.
    void storeStepsAndFindNext(const std::string& problem, const std::string& steps);
    // dispatchQueue: the merge of a good reply, then the start of the steps part.
    void mergeEntries(nlohmann::json entries);
    // Whether the user who started the download is still the one signed in.
    bool listOwnerStillSignedIn();
    // The list part ends without a merge (failed, malformed or dropped reply).
    void endListPart();
    // The steps part ends: no note left, stop requested, cache limit, or a failed request.
    void endStepsPart();
    // Marks the current run's event done when both parts are idle. Caller holds mutex_.
    void releaseWaitersIfIdleLocked();
    // At the end of a list part: whether a run asked for during it (and after any stop) is to
    // start now, its stop request then cleared; forgets the request. Caller holds mutex_.
    bool takeRerunLocked();

    IApplication& application_;
    platform::DispatchQueue& dispatchQueue_;

    std::atomic<bool> stepJobRunning_{false};
    std::atomic<bool> listJobRunning_{false};
    std::atomic<bool> stopRequested_{false};

    // Guards the transitions that start or end a part (so that "both parts idle" is judged once,
    // consistently) and the fields below.
    std::mutex mutex_;
    // The event of the run under way or of the last run; none before the first steps part.
    std::shared_ptr<Completion> completion_;
    // The user whose notebook the download in flight fetches.
    std::string listOwnerID_;
    // A steps loop exists (a request in flight or a step queued). A signed-out run clears
    // stepJobRunning_ while the loop's request is still in flight; a merge that follows then takes
    // over that loop instead of starting a second one next to it.
    bool stepLoopActive_ = false;
    // A run was asked for while a list part was under way, and no stop since.
    bool rerunRequested_ = false;
    // Threads blocked in waitForCompletion (for tests and diagnostics).
    std::size_t waiters_ = 0;
};

}  // namespace norvalix
