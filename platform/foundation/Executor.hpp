#pragma once
// Something that runs closures later: the dispatch queues implement it, and the foundation's
// observers and readers take one to say where their callbacks run. Any thread.
#include <functional>

namespace platform {

class Executor {
public:
    virtual ~Executor() = default;
    // Runs `work` later, never before this call returns.
    virtual void execute(std::function<void()> work) = 0;
};

}  // namespace platform
