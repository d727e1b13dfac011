/*
 * Overrides the view life-cycle hooks so that each one passes its own name to a single helper,
 * which appends to a log the test also holds; controllers given the same log interleave their
 * entries in the order the calls arrive.
 */
#pragma once
// A controller that writes every life-cycle call into a shared log as "<name>.<call>", so tests
// can compare the platform's order of calls.
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <string>
#include <vector>

namespace uitests {

using CallLog = std::vector<std::string>;

class RecordingController : public platform::ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<CallLog> log) : name_(std::move(name)), log_(std::move(log)) {}

    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }
    void viewWillLayoutSubviews() override { if (logLayout) note("viewWillLayoutSubviews"); }
    void viewDidLayoutSubviews() override { if (logLayout) note("viewDidLayoutSubviews"); }
    void traitCollectionDidChange(std::optional<platform::TraitCollection>) override {
        if (logTraits) note("traitCollectionDidChange");
    }

    // Layout and trait calls leave no entry until a test sets these flags, so a log compared
    // exactly doesn't depend on how many layout passes ran.
    bool logLayout = false;
    bool logTraits = false;
    const std::string& name() const { return name_; }

private:
    // The log pointer is used unchecked, so the constructor needs a non-null one. A controller
    // named "a" logs "a.viewDidLoad".
    void note(const char* call) { log_->push_back(name_ + "." + call); }
    std::string name_;
    std::shared_ptr<CallLog> log_;
};

}  // namespace uitests
