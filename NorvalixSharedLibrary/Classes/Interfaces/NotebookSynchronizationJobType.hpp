#pragma once
// The job that keeps the local notebook in step with the user's account and caches the steps of
// its notes for offline use, as the rest of the system sees it: the application runs it, waits
// for it in the background, and the account model stops it on sign-out.
//
// Threads: `runSynchronizationJob` and `stopJob` from any thread (the job's flags are atomic);
// `waitForCompletion` blocks, so never from the main thread.
// Ownership: the application object owns the one job for the life of the process.
//
//   application.notebookSynchronizationJob().runSynchronizationJob();  // returns at once
//   application.notebookSynchronizationJob().stopJob();                // next request is not sent
#include <string>

namespace norvalix {

class NotebookSynchronizationJobType {
public:
    // Observed by the application, which then runs the job; nothing in the library posts it.
    static constexpr const char* RunSynchronizationJobNotification = "RunSynchronizationJobNotification";
    // Posted after every merge of the service's notebook into the store.
    static constexpr const char* NotebookSynchronizationComplete = "NotebookSynchronizationComplete";

    virtual ~NotebookSynchronizationJobType() = default;

    // Starts a run unless one is downloading the list; returns at once.
    virtual void runSynchronizationJob() = 0;
    // The steps part stops before its next request; a request already sent completes.
    virtual void stopJob() = 0;
    // Blocks until the running run ends; returns at once when none runs.
    virtual void waitForCompletion() = 0;
};

}  // namespace norvalix
