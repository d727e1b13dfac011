#pragma once
// The application object: the process's one `Application`, its delegate's life cycle, the
// status-bar orientation, the idiom and system version, opening URLs, background tasks, the
// app-wide layout direction and the process exit. Nothing here runs by itself: a test or the
// desktop window drives the life cycle through the `simulate...` members, which call the delegate
// and post the matching notification on the default notification centre.
//
// Thread: main queue only, except `beginBackgroundTask`, `endBackgroundTask` and
// `isBackgroundTaskOpen`, which any thread may call (a worker ends its task when its job is done).
// Ownership: `shared()` lives for the process; `resetForTesting()` puts it back to its launch
// state. The delegate is not owned and must outlive its installation.
//
//   platform::Application::shared().setDelegate(&appDelegate);
//   platform::Application::shared().simulateLaunch();   // didFinishLaunching, then didBecomeActive
#include "platform/ui/Responder.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

class Application;
class Window;

enum class UserInterfaceIdiom { unspecified = -1, phone = 0, pad = 1 };

// Raw values are the platform's.
enum class InterfaceOrientation { unknown = 0, portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };
bool isPortrait(InterfaceOrientation orientation);
bool isLandscape(InterfaceOrientation orientation);

// A set of orientations, as the platform's bit mask.
enum class InterfaceOrientationMask : unsigned {
    portrait = 1u << 1,
    portraitUpsideDown = 1u << 2,
    landscapeRight = 1u << 3,
    landscapeLeft = 1u << 4,
    landscape = (1u << 3) | (1u << 4),
    all = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),
    allButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),
};
inline InterfaceOrientationMask operator|(InterfaceOrientationMask a, InterfaceOrientationMask b) {
    return static_cast<InterfaceOrientationMask>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
bool maskContains(InterfaceOrientationMask mask, InterfaceOrientation orientation);

enum class ApplicationState { active, inactive, background };

enum class LayoutDirection { leftToRight, rightToLeft };

// What the system launched or opened the app with (URL, source application...), as JSON.
using LaunchOptions = nlohmann::json;

// The activity type of a web link handed to the app.
inline constexpr const char* userActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

// What the app hands to a universal link.
struct UserActivity {
    std::string activityType;  // userActivityTypeBrowsingWeb for web links
    std::string webpageURL;
};

// The app's side of the life cycle. Every member has a neutral default.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Launch; the result is the delegate's verdict on the options.
    virtual bool application(Application&, const LaunchOptions& /*launchOptions*/) { return true; }
    // A URL that the app is asked to open; true when handled.
    virtual bool application(Application&, const std::string& /*url*/, const nlohmann::json& /*options*/) {
        return false;
    }
    // A universal link; `restorationHandler` is the platform's and may be ignored.
    virtual bool application(Application&, const UserActivity&, std::function<void()> /*restorationHandler*/) {
        return false;
    }
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}
    // The app's window, when the delegate keeps one.
    virtual Window* window() const { return nullptr; }
};

// A background task's identifier; `invalid` names none.
using BackgroundTaskIdentifier = std::int64_t;
inline constexpr BackgroundTaskIdentifier backgroundTaskInvalid = 0;

// One `open(url, options, completion)` call, as recorded.
struct OpenedURL {
    std::string url;
    nlohmann::json options;
    bool succeeded = false;
};

class Application : public Responder {
public:
    // Posted on the default notification centre, object: none.
    static constexpr const char* didFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
    static constexpr const char* didBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
    static constexpr const char* willResignActiveNotification = "ApplicationWillResignActiveNotification";
    static constexpr const char* didEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
    static constexpr const char* willEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
    static constexpr const char* willTerminateNotification = "ApplicationWillTerminateNotification";
    static constexpr const char* didReceiveMemoryWarningNotification =
        "ApplicationDidReceiveMemoryWarningNotification";
    // Posted when the device turns (after the status-bar orientation has followed).
    static constexpr const char* deviceOrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";

    static Application& shared();
    // Back to the launch state: no delegate, inactive, portrait, no records, left-to-right,
    // exit through std::exit.
    static void resetForTesting();

    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    ApplicationState applicationState() const { return state_; }

    // --- Life cycle, driven by a test or the window
    // didFinishLaunching with the options, then becomes active. Returns the delegate's result.
    bool simulateLaunch(const LaunchOptions& options = LaunchOptions::object());
    void simulateWillResignActive();
    void simulateDidBecomeActive();
    // Resign active, then enter the background.
    void simulateEnterBackground();
    // Enter the foreground, then become active.
    void simulateEnterForeground();
    void simulateTerminate();
    // The delegate's applicationDidReceiveMemoryWarning, then didReceiveMemoryWarningNotification,
    // then didReceiveMemoryWarning on every view controller of the windows' hierarchies (from each
    // root: children, navigation stacks, tabs, split columns, presented controllers), each once.
    // The windows are the key window and the delegate's `window()`.
    void simulateMemoryWarning();
    // Hands a URL to the delegate as the system does when the app is opened with it.
    bool simulateOpenURL(const std::string& url, const nlohmann::json& options = nlohmann::json::object());
    bool simulateContinueUserActivity(const UserActivity& activity);

    // --- Orientation
    InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    void setStatusBarOrientation(InterfaceOrientation orientation) { statusBarOrientation_ = orientation; }
    // The device turns: the status bar follows, then deviceOrientationDidChangeNotification.
    void simulateDeviceRotation(InterfaceOrientation orientation);

    // --- Device
    // From the foundation's device description.
    UserInterfaceIdiom userInterfaceIdiom() const;
    std::string systemVersion() const;
    // Whether the system version is at least `major.minor`.
    bool isSystemVersionAtLeast(int major, int minor = 0) const;

    // --- URLs
    // Records the call and answers on the main queue: succeeded when a test registered the URL's
    // scheme with `registerOpenableScheme`.
    void open(const std::string& url, const nlohmann::json& options = nlohmann::json::object(),
              std::function<void(bool success)> completion = {});
    bool canOpenURL(const std::string& url) const;
    void registerOpenableScheme(std::string scheme);
    const std::vector<OpenedURL>& openedURLs() const { return opened_; }

    // --- Background tasks (any thread)
    BackgroundTaskIdentifier beginBackgroundTask(std::string name, std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    bool isBackgroundTaskOpen(BackgroundTaskIdentifier identifier) const;
    std::vector<BackgroundTaskIdentifier> openBackgroundTasks() const;
    std::optional<std::string> backgroundTaskName(BackgroundTaskIdentifier identifier) const;
    // The system's time is up: runs the expiry handler of every open task, on the main thread.
    // The handlers are expected to end their tasks; the platform ends whatever is left after.
    void simulateBackgroundTimeExpiry();

    // --- Layout direction of the whole app; `setLayoutDirectionForLanguage("he")` picks
    // right-to-left.
    LayoutDirection userInterfaceLayoutDirection() const { return layoutDirection_; }
    void setUserInterfaceLayoutDirection(LayoutDirection direction) { layoutDirection_ = direction; }
    void setLayoutDirectionForLanguage(const std::string& languageCode);

    // --- Process exit: `exit(code)` calls the hook (default std::exit).
    using ExitHook = std::function<void(int code)>;
    void setExitHook(ExitHook hook) { exitHook_ = std::move(hook); }
    void exit(int code);

    // Whether the app asked for the idle timer, the network indicator (kept as state only).
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

    Responder* nextResponder() const override { return nullptr; }

private:
    Application() = default;
    void post(const char* name);

    ApplicationDelegate* delegate_ = nullptr;
    ApplicationState state_ = ApplicationState::inactive;
    InterfaceOrientation statusBarOrientation_ = InterfaceOrientation::portrait;
    std::vector<OpenedURL> opened_;
    std::set<std::string> openableSchemes_;
    LayoutDirection layoutDirection_ = LayoutDirection::leftToRight;
    ExitHook exitHook_;
    bool idleTimerDisabled_ = false;

    struct BackgroundTask {
        std::string name;
        std::function<void()> expirationHandler;
    };
    mutable std::mutex tasksMutex_;
    BackgroundTaskIdentifier lastTask_ = 0;                      // guarded by tasksMutex_
    std::map<BackgroundTaskIdentifier, BackgroundTask> tasks_;  // guarded by tasksMutex_
};

}  // namespace platform
