#include "Classes/Jobs/NotebookSynchronizationJob.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Support/IApplication.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace norvalix {

NotebookSynchronizationJob::NotebookSynchronizationJob(IApplication& application)
    : application_(application),
      dispatchQueue_(platform::DispatchQueue::global(platform::QualityOfService::background)) {}

NotebookSynchronizationJob::~NotebookSynchronizationJob() = default;

void NotebookSynchronizationJob::runSynchronizationJob() { startRun(false); }

void NotebookSynchronizationJob::startRun(bool followUp) {
    // Read before taking the lock: the account model is another service, never called under it.
    UserAccountModelType& account = application_.userAccountModel();
    const bool signedIn = account.isLoggedIn();
    const std::string owner = signedIn ? account.connectedID() : std::string();
    {
        std::lock_guard guard(mutex_);
        // A download or merge is under way: its list may predate what made this run be asked
        // for (an edit saved meanwhile), so one more run follows it, however many were asked.
        // A stop request stays until then; a later one drops that run.
        if (listJobRunning_ && !followUp) {
            rerunRequested_ = true;
            return;
        }
        // The run that follows had its stop request cleared when it was taken on.
        if (!followUp) stopRequested_ = false;
        if (!signedIn) {
            // Nothing to download; the steps part counts as idle even with a request in flight
            // (its reply is still stored), and whoever waits is let go.
            listJobRunning_ = false;
            stepJobRunning_ = false;
            releaseWaitersIfIdleLocked();
            return;
        }
        listJobRunning_ = true;
        listOwnerID_ = owner;
        // A new run gets its own event once the last one has been marked; while a steps part of an
        // earlier run still goes on, this run joins it and its waiters wait for both.
        if (completion_ && completion_->isDone()) completion_ = std::make_shared<Completion>();
    }
    application_.networking().getNotebookEntries(
        [this](bool ok, const nlohmann::json& entries) { handleEntriesFromWeb(ok, entries); });
}

void NotebookSynchronizationJob::stopJob() {
    std::lock_guard guard(mutex_);
    stopRequested_ = true;
    // The runs asked for so far go with the run under way; one asked for after the stop still
    // follows it.
    rerunRequested_ = false;
}

void NotebookSynchronizationJob::waitForCompletion() {
    // Blocking the main thread would keep the completions that end the run from ever running.
    if (platform::isMainThread()) {
        platform::fatalError("NotebookSynchronizationJob::waitForCompletion called on the main thread");
    }
    std::shared_ptr<Completion> completion;
    {
        std::lock_guard guard(mutex_);
        if (!stepJobRunning_ && !listJobRunning_) return;
        if (!completion_) return;
        completion = completion_;
        ++waiters_;
    }
    // The event is held here, so a later run replacing completion_ cannot strand this waiter.
    completion->wait();
    std::lock_guard guard(mutex_);
    --waiters_;
}

void NotebookSynchronizationJob::handleEntriesFromWeb(bool ok, const nlohmann::json& entries) {
    const bool wellFormed = ok && entries.is_array() &&
                            std::all_of(entries.begin(), entries.end(), [](const nlohmann::json& entry) {
                                return entry.is_object();
                            });
    // A list that arrives after the user signed out (or someone else signed in) belongs to nobody
    // here: merging it would fill the store that the sign-out has just emptied.
    if (!wellFormed || !listOwnerStillSignedIn()) {
        endListPart();
        return;
    }
    dispatchQueue_.async([this, entries]() mutable { mergeEntries(std::move(entries)); });
}

void NotebookSynchronizationJob::mergeEntries(nlohmann::json entries) {
    std::vector<nlohmann::json> records;
    records.reserve(entries.size());
    for (nlohmann::json& entry : entries) records.push_back(std::move(entry));
    bool merged = false;
    // The owner check and the merge form one step on the store's queue. A sign-out forgets the
    // user before it empties the store on that same queue, so either the check sees the sign-out
    // and nothing is merged, or the merge is done before the store is emptied.
    application_.dataController().managedObjectContext().performAndWait([&] {
        if (!listOwnerStillSignedIn()) return;
        application_.dataController().notebookEntryRepository().insertNotebookEntries(records);
        merged = true;
    });
    if (!merged) {
        endListPart();
        return;
    }
    platform::NotificationCenter::defaultCenter().post(NotebookSynchronizationComplete);

    bool startLoop = false;
    bool rerun = false;
    {
        std::lock_guard guard(mutex_);
        // A run asked for meanwhile takes the list part over at once.
        rerun = takeRerunLocked();
        listJobRunning_ = rerun;
        if (!stepJobRunning_) {
            // The steps part starts (or, when a loop is still going after a signed-out run, that
            // loop counts as this run's steps part again). Both parts are never seen idle here, so
            // the waiters of this run are not let go before its steps part.
            stepJobRunning_ = true;
            if (!completion_ || completion_->isDone()) completion_ = std::make_shared<Completion>();
            startLoop = !stepLoopActive_;
            stepLoopActive_ = true;
        }
        // Otherwise the running steps part goes on alone; it asks the store for the next note at
        // every step, so it reaches the notes just merged.
    }
    if (startLoop) collectStepData();
    if (rerun) startRun(true);
}

void NotebookSynchronizationJob::collectStepData() {
    stepJobRunning_ = true;
    std::optional<std::string> problem;
    if (!stopRequested_) problem = application_.dataController().notebookEntryRepository().nextEntryToCache();
    requestStepsOrEnd(std::move(problem));
}

void NotebookSynchronizationJob::requestStepsOrEnd(std::optional<std::string> problem) {
    if (!problem) {
        endStepsPart();
        return;
    }
    application_.networking().getSolutionSteps(
        *problem, false, SolutionOrigin::notebookCache, false,
        [this, problem = *problem](bool success, bool /*nullReply*/, const NetworkingType::Text& text) {
            // Main thread: the result is handled on the job's queue, like every store write of the job.
            dispatchQueue_.async([this, problem, success, text] {
                if (success && text) {
                    storeStepsAndFindNext(problem, *text);
                } else {
                    endStepsPart();
                }
            });
        });
}

void NotebookSynchronizationJob::storeStepsAndFindNext(const std::string& problem, const std::string& steps) {
    // The steps of one note and the search for the next one form one step of the loop, and one
    // visit to the store's queue: the same two repository operations in the same order, with the
    // stop request read between them, as a next step on its own would read it.
    NotebookEntryRepositoryType& repository = application_.dataController().notebookEntryRepository();
    std::optional<std::string> next;
    application_.dataController().managedObjectContext().performAndWait([&] {
        repository.updateProblemWithSteps(problem, steps);
        stepJobRunning_ = true;
        if (!stopRequested_) next = repository.nextEntryToCache();
    });
    requestStepsOrEnd(std::move(next));
}

bool NotebookSynchronizationJob::listOwnerStillSignedIn() {
    std::string owner;
    {
        std::lock_guard guard(mutex_);
        owner = listOwnerID_;
    }
    UserAccountModelType& account = application_.userAccountModel();
    return account.isLoggedIn() && account.connectedID() == owner;
}

void NotebookSynchronizationJob::endListPart() {
    bool rerun = false;
    {
        std::lock_guard guard(mutex_);
        // A run asked for meanwhile takes the list part over at once.
        rerun = takeRerunLocked();
        if (!rerun) {
            listJobRunning_ = false;
            releaseWaitersIfIdleLocked();
        }
    }
    if (rerun) startRun(true);
}

bool NotebookSynchronizationJob::takeRerunLocked() {
    const bool rerun = rerunRequested_;
    rerunRequested_ = false;
    // Asked for after any stop: as every run that starts, it clears the stop.
    if (rerun) stopRequested_ = false;
    return rerun;
}

void NotebookSynchronizationJob::endStepsPart() {
    std::lock_guard guard(mutex_);
    stepJobRunning_ = false;
    stepLoopActive_ = false;
    releaseWaitersIfIdleLocked();
}

void NotebookSynchronizationJob::releaseWaitersIfIdleLocked() {
    if (stepJobRunning_ || listJobRunning_ || !completion_) return;
    // The event stays installed, marked: a waiter arriving later returns at once.
    completion_->markDone();
}

bool NotebookSynchronizationJob::Completion::isDone() {
    std::lock_guard guard(mutex);
    return done;
}

void NotebookSynchronizationJob::Completion::markDone() {
    {
        std::lock_guard guard(mutex);
        done = true;
    }
    changed.notify_all();
}

void NotebookSynchronizationJob::Completion::wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return done; });
}

}  // namespace norvalix
