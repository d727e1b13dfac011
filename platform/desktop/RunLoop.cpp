#include "platform/desktop/RunLoop.hpp"

#include "platform/desktop/MainThreadCheck.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

namespace platform::desktop {
namespace {

// Set by the wake handler (any thread) when work was queued; cleared by the source right before
// it drains. Work queued after the clearing sets it again, so nothing is left waiting unseen.
std::atomic<bool> workQueued{false};
// Number of live MainQueueHolds. Main thread only.
int holdCount = 0;

gboolean mainQueuePrepare(GSource*, gint* timeout) {
    *timeout = -1;
    return holdCount == 0 && workQueued.load(std::memory_order_acquire);
}

gboolean mainQueueCheck(GSource*) { return holdCount == 0 && workQueued.load(std::memory_order_acquire); }

gboolean mainQueueDispatch(GSource*, GSourceFunc, gpointer) {
    workQueued.store(false, std::memory_order_release);
    drainMain();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs mainQueueFuncs = {mainQueuePrepare, mainQueueCheck, mainQueueDispatch, nullptr, nullptr, nullptr};

GMainLoop* mainLoop = nullptr;  // the running runDesktopMainLoop's loop, main thread only

}  // namespace

void attachMainQueueToMainLoop() {
    requireMainThread("attachMainQueueToMainLoop");
    static const bool attached = [] {
        // Never destroyed: the wake handler may run on any thread at any time.
        GSource* source = ::g_source_new(&mainQueueFuncs, sizeof(GSource));
        ::g_source_set_name(source, "main queue");
        // Main-queue work that waits with runUntil drains the queue further, as with runMainUntil.
        ::g_source_set_can_recurse(source, TRUE);
        ::g_source_attach(source, nullptr);
        setMainQueueWakeHandler([] {
            // Work queued while the flag is already set needs no wake of its own: the drain that
            // the earlier work's wake brings clears the flag before it counts the queue, so it
            // runs this work too. A burst of completions costs one wake.
            if (workQueued.exchange(true, std::memory_order_acq_rel)) return;
            // The main thread is not waiting in the loop's poll while it queues work: the loop's
            // next look at the source finds the flag. Only other threads need to wake it.
            if (!isMainThread()) ::g_main_context_wakeup(nullptr);
        });
        // Work queued before the handler existed.
        workQueued.store(true, std::memory_order_release);
        return true;
    }();
    (void)attached;
}

void runDesktopMainLoop() {
    requireMainThread("runDesktopMainLoop");
    attachMainQueueToMainLoop();
    GMainLoop* loop = ::g_main_loop_new(nullptr, FALSE);
    GMainLoop* outer = std::exchange(mainLoop, loop);
    ::g_main_loop_run(loop);
    mainLoop = outer;
    ::g_main_loop_unref(loop);
}

void quitDesktopMainLoop() {
    // Quitting from the main thread, inside the loop's own work: no hop needed, and `mainLoop`
    // is read where it is written.
    if (isMainThread()) {
        if (mainLoop != nullptr) ::g_main_loop_quit(mainLoop);
        return;
    }
    DispatchQueue::main().async([] {
        if (mainLoop != nullptr) ::g_main_loop_quit(mainLoop);
    });
}

bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    requireMainThread("runUntil");
    attachMainQueueToMainLoop();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (predicate()) return true;
    // A timer of our own ends a blocking iteration every few milliseconds when nothing else
    // happens, so the deadline is kept and a predicate that another thread makes true is seen.
    constexpr guint recheckMilliseconds = 5;
    GMainContext* context = ::g_main_context_default();
    GSource* timer = ::g_timeout_source_new(recheckMilliseconds);
    ::g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    ::g_source_attach(timer, context);
    bool held = false;
    for (;;) {
        ::g_main_context_iteration(context, TRUE);
        if (predicate()) {
            held = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    ::g_source_destroy(timer);
    ::g_source_unref(timer);
    return held;
}

MainQueueHold::MainQueueHold() {
    requireMainThread("MainQueueHold");
    ++holdCount;
}

bool mainQueueIsHeld() { return holdCount > 0; }

MainQueueHold::~MainQueueHold() {
    if (--holdCount == 0 && workQueued.load(std::memory_order_acquire)) ::g_main_context_wakeup(nullptr);
}

}  // namespace platform::desktop
