/*
 * Supplies the two shared executors for task continuations: the main queue and an inline one.
 */
#include "platform/tasks/Task.hpp"

#include "platform/dispatch/Dispatch.hpp"

namespace platform {
namespace {

class ImmediateExecutor final : public Executor {
public:
    // Work that completes another task runs that task's inline continuations deeper on this stack.
    void execute(std::function<void()> work) override { work(); }
};

}  // namespace

Executor& mainExecutor() { return DispatchQueue::main(); }

Executor& immediateExecutor() {
    static ImmediateExecutor* const executor = new ImmediateExecutor;  // never destroyed: usable during exit
    return *executor;
}

}  // namespace platform
