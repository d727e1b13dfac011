#pragma once
// What a steps completion (success, null reply, the steps text) handed on, as a test reads it,
// and the wait for it on the main queue. Main thread only.
//
//   auto outcome = std::make_shared<testsupport::StepsOutcome>();
//   networking.getSolutionSteps(query, true, origin, false, testsupport::StepsOutcome::recorder(outcome));
//   ASSERT_TRUE(outcome->waitForCall());
#include "platform/dispatch/Dispatch.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace testsupport {

struct StepsOutcome {
    int calls = 0;
    bool success = false;
    bool nullReply = false;
    std::optional<std::string> text;

    // A completion that counts its calls and keeps the latest values in `outcome`.
    static auto recorder(std::shared_ptr<StepsOutcome> outcome) {
        return [outcome = std::move(outcome)](bool success, bool nullReply, const std::optional<std::string>& text) {
            ++outcome->calls;
            outcome->success = success;
            outcome->nullReply = nullReply;
            outcome->text = text;
        };
    }

    // Pumps the main queue until the completion has run, for at most ten seconds.
    bool waitForCall() const {
        return platform::runMainUntil([this] { return calls > 0; }, std::chrono::seconds(10));
    }
};

}  // namespace testsupport
