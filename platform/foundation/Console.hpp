#pragma once
// The one sink for lines that the system prints to the standard output, and the fatal stop.
// Tests capture the console to check what was printed. Any thread.
//
//   platform::ConsoleCapture capture;            // in a test
//   platform::consolePrint("Merge finished");
//   EXPECT_THAT(capture.lines(), Contains("Merge finished"));
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Writes one line (a newline is added) to the standard output, or to the installed capture.
void consolePrint(std::string_view line);

// While alive, every console line is recorded here instead of being written out. Captures nest:
// the newest one receives the lines.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::vector<std::string> lines() const;
    // Whether any captured line contains `text`.
    bool contains(std::string_view text) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Prints "Fatal error: <message>" to the standard error, then aborts. For set-up that cannot
// fail in a correct build.
[[noreturn]] void fatalError(std::string_view message);

}  // namespace platform
