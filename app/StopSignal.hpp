// The stop signals of a program (SIGINT, SIGTERM) as a pipe its main thread watches.
//
// A stop signal may reach any thread (the libraries start threads before main), so the handler
// only writes one byte to the pipe. Call installStopSignalPipe() once, from the main thread; the
// main thread then waits on (or adds a main-loop watch for) the read end it returns.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace norvalix {

namespace stop_signal_detail {
inline int ends[2] = {-1, -1};

inline void onStopSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(ends[1], &byte, 1);
    errno = savedErrno;
}
}  // namespace stop_signal_detail

// The read end of the pipe that becomes readable on SIGINT or SIGTERM, or -1 when no pipe could
// be made (the handlers are then not installed).
inline int installStopSignalPipe() {
    if (::pipe(stop_signal_detail::ends) != 0) return -1;
    struct sigaction action {};
    action.sa_handler = stop_signal_detail::onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return stop_signal_detail::ends[0];
}

}  // namespace norvalix
