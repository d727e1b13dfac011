#include "platform/foundation/Console.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

struct ConsoleCapture::State {
    std::vector<std::string> lines;
};

namespace {

// One lock for the capture stack and every capture's lines: console traffic is light, and a
// single lock keeps a line from landing in a capture that is being torn down.
std::mutex& consoleMutex() {
    static std::mutex mutex;
    return mutex;
}

// The lines of every live capture, oldest first.
std::vector<std::vector<std::string>*>& captureStack() {
    static std::vector<std::vector<std::string>*> stack;
    return stack;
}

}  // namespace

void consolePrint(std::string_view line) {
    std::lock_guard lock(consoleMutex());
    auto& stack = captureStack();
    if (!stack.empty()) {
        stack.back()->emplace_back(line);
        return;
    }
    // Written under the lock so lines from different threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

ConsoleCapture::ConsoleCapture() : state_(std::make_unique<State>()) {
    std::lock_guard lock(consoleMutex());
    captureStack().push_back(&state_->lines);
}

ConsoleCapture::~ConsoleCapture() {
    {
        std::lock_guard lock(consoleMutex());
        auto& stack = captureStack();
        // Captures normally end newest first, but one may outlive a newer one.
        stack.erase(std::remove(stack.begin(), stack.end(), &state_->lines), stack.end());
    }
}

std::vector<std::string> ConsoleCapture::lines() const {
    std::lock_guard lock(consoleMutex());
    return state_->lines;
}

bool ConsoleCapture::contains(std::string_view text) const {
    std::lock_guard lock(consoleMutex());
    return std::any_of(state_->lines.begin(), state_->lines.end(),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
}

void fatalError(std::string_view message) {
    std::fflush(stdout);
    std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
