#pragma once
// Memory diagnostics for test devices: in debug mode, every memory-pressure event of the system
// is written to the crash reporter's log, so a crash report shows how close the process came to
// being killed for memory. Outside debug mode nothing is installed.
//
// Threads: `installMemoryWarning` runs on the caller's thread (the main thread at launch) and
// returns without waiting for the monitor to start; the monitor's handler runs on the default
// global queue, concurrently with the main thread, and touches nothing but the crash reporter.
// Ownership: an installed monitor (its source, its set-up queue and its reference to the
// application) stays for the rest of the process; the application outlives every event.
//
//   MemoryUtil::installMemoryWarning(application, constants);
//   // later, on a global queue: "Memory warning: level critical" in the crash reporter's log
namespace norvalix {

class IApplication;
class INorvalixConstants;

class MemoryUtil {
public:
    MemoryUtil() = delete;

    // When `constants.debugMode()` is on, installs one more monitor watching every pressure level
    // and logs "Installed memory warning"; otherwise does nothing at all. Each event then logs
    // "Memory warning: level %@" with "normal", "warning", "critical" or "(no level)".
    static void installMemoryWarning(IApplication& application, const INorvalixConstants& constants);

    // Stops and releases every installed monitor; returns once none of their handlers is running
    // or can run again. Tests only: a test's application object does not live for the process.
    static void uninstallAllForTesting();
};

}  // namespace norvalix
