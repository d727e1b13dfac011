#pragma once
// A program of the build run as a child of the test, with its standard output on a pipe: what it
// prints is read with a bound on the wait, and the child is stopped with SIGTERM and reaped when
// the object goes. Test thread only.
//
//   testsupport::ChildProcess program({NORVALIX_SERVICE_STANDIN_PROGRAM, "--quiet"});
//   std::string port = program.firstLine(std::chrono::seconds(20));
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildProcess {
public:
    // `arguments[0]` is the program's path; `environment` is added to the test's own.
    explicit ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment = {})
        : arguments_(std::move(arguments)), environment_(std::move(environment)) {
        // Everything the child needs is made before the fork: it only duplicates and executes.
        std::vector<char*> argv;
        for (auto& argument : arguments_) argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (char** entry = environ; *entry; ++entry) environment_.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& entry : environment_) envp.push_back(entry.data());
        envp.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = out[0];
    }
    ~ChildProcess() {
        stop();
        if (output_ >= 0) ::close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends SIGTERM and reaps the child: its exit status, or -1 when it did not exit normally
    // (or was already reaped).
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads standard output until `text` appears, the output ends or `timeout` passes; all that
    // was read so far.
    std::string readUntil(const std::string& text, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (read_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t got = ::read(output_, buffer, sizeof(buffer));
            if (got <= 0) break;
            read_.append(buffer, static_cast<size_t>(got));
        }
        return read_;
    }

    // The first line of standard output, waiting at most `timeout`; "" when no whole line came.
    std::string firstLine(std::chrono::milliseconds timeout) {
        const std::string output = readUntil("\n", timeout);
        const auto end = output.find('\n');
        return end == std::string::npos ? std::string() : output.substr(0, end);
    }

    // Waits for the child to end by itself, reading its output meanwhile; its exit status, or -1
    // when it is still running after `timeout`.
    int waitForExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // The output may stay open in helper processes the child started: poll in slices.
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(output_, buffer, sizeof(buffer));
                if (got > 0) read_.append(buffer, static_cast<size_t>(got));
            }
        }
        return -1;
    }

    // All that was read of standard output so far.
    const std::string& output() const { return read_; }

private:
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    pid_t pid_ = -1;
    int output_ = -1;
    std::string read_;
};

}  // namespace testsupport
