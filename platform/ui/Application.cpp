/*
 * Holds the process-wide application state and plays the system's part towards the app. The
 * life-cycle members call the delegate, if there is one, and then post the matching notification;
 * those that change the state do so first, so both listeners read the new value. URL opening is
 * only recorded and answered from a set of registered schemes. Background tasks live in a map
 * under their own mutex, because worker threads begin and end them while the rest belongs to the
 * main thread.
 */
#include "platform/ui/Application.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace platform {

bool isPortrait(InterfaceOrientation o) {
    return o == InterfaceOrientation::portrait || o == InterfaceOrientation::portraitUpsideDown;
}
bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::landscapeLeft || o == InterfaceOrientation::landscapeRight;
}
bool maskContains(InterfaceOrientationMask mask, InterfaceOrientation o) {
    // Raw values are bit positions: landscapeLeft is 4, so it tests bit 16, which landscape (8 +
    // 16) contains. Unknown would test bit 0, which no named mask uses, and is refused outright.
    if (o == InterfaceOrientation::unknown) return false;
    return (static_cast<unsigned>(mask) & (1u << static_cast<unsigned>(o))) != 0;
}

Application& Application::shared() {
    // C++ makes this initialisation thread-safe, so a worker's beginBackgroundTask() may be the
    // first caller.
    static Application* application = new Application();  // never destroyed: outlives every screen
    return *application;
}

void Application::resetForTesting() {
    Application& app = shared();
    requireMainThread("Application::resetForTesting");
    app.delegate_ = nullptr;
    app.state_ = ApplicationState::inactive;
    app.statusBarOrientation_ = InterfaceOrientation::portrait;
    app.opened_.clear();
    app.openableSchemes_.clear();
    app.layoutDirection_ = LayoutDirection::leftToRight;
    app.exitHook_ = {};
    app.idleTimerDisabled_ = false;
    // Open tasks are dropped without running their expiry handlers. lastTask_ keeps counting, so
    // an identifier held from before the reset can't end a task begun after it.
    std::lock_guard lock(app.tasksMutex_);
    app.tasks_.clear();
}

void Application::post(const char* name) { NotificationCenter::defaultCenter().post(name); }

bool Application::simulateLaunch(const LaunchOptions& options) {
    requireMainThread("Application::simulateLaunch");
    // The verdict is only passed back: a false result still leads to the notification and to the
    // active state. Without a delegate the launch counts as accepted.
    bool result = delegate_ ? delegate_->application(*this, options) : true;
    post(didFinishLaunchingNotification);
    simulateDidBecomeActive();
    return result;
}

void Application::simulateWillResignActive() {
    requireMainThread("Application::simulateWillResignActive");
    state_ = ApplicationState::inactive;
    if (delegate_) delegate_->applicationWillResignActive(*this);
    post(willResignActiveNotification);
}

void Application::simulateDidBecomeActive() {
    requireMainThread("Application::simulateDidBecomeActive");
    state_ = ApplicationState::active;
    if (delegate_) delegate_->applicationDidBecomeActive(*this);
    post(didBecomeActiveNotification);
}

void Application::simulateEnterBackground() {
    // An active app passes through inactive first, so listeners hear the resign step before the
    // background one. An app that is already inactive doesn't hear it twice.
    if (state_ == ApplicationState::active) simulateWillResignActive();
    state_ = ApplicationState::background;
    if (delegate_) delegate_->applicationDidEnterBackground(*this);
    post(didEnterBackgroundNotification);
}

void Application::simulateEnterForeground() {
    requireMainThread("Application::simulateEnterForeground");
    // Coming back is two steps, inactive and then active, and the foreground callbacks run while
    // the state is still inactive.
    state_ = ApplicationState::inactive;
    if (delegate_) delegate_->applicationWillEnterForeground(*this);
    post(willEnterForegroundNotification);
    simulateDidBecomeActive();
}

// Only announces the end: the state stays as it was and the process goes on.
void Application::simulateTerminate() {
    requireMainThread("Application::simulateTerminate");
    if (delegate_) delegate_->applicationWillTerminate(*this);
    post(willTerminateNotification);
}

void Application::simulateMemoryWarning() {
    requireMainThread("Application::simulateMemoryWarning");
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
    post(didReceiveMemoryWarningNotification);
    // The whole hierarchy is taken before any controller hears it, and held: a handler that
    // dismisses, pops or drops controllers costs none of the others their warning.
    std::vector<Window*> windows;
    // The key window and the delegate's window can be the same object; listing it once keeps its
    // hierarchy from being collected twice.
    for (Window* window : {Window::keyWindow(), delegate_ ? delegate_->window() : nullptr}) {
        if (window && std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
    }
    std::vector<std::shared_ptr<ViewController>> controllers;
    for (Window* window : windows) ViewController::collectHierarchy(window->rootViewControllerShared(), controllers);
    for (const auto& controller : controllers) controller->didReceiveMemoryWarning();
}

bool Application::simulateOpenURL(const std::string& url, const nlohmann::json& options) {
    requireMainThread("Application::simulateOpenURL");
    return delegate_ ? delegate_->application(*this, url, options) : false;
}

bool Application::simulateContinueUserActivity(const UserActivity& activity) {
    requireMainThread("Application::simulateContinueUserActivity");
    // The empty restoration handler gives the delegate something it can call without checking.
    return delegate_ ? delegate_->application(*this, activity, [] {}) : false;
}

void Application::simulateDeviceRotation(InterfaceOrientation orientation) {
    requireMainThread("Application::simulateDeviceRotation");
    // Stored before the post, so an observer that asks for the orientation gets the new one.
    statusBarOrientation_ = orientation;
    post(deviceOrientationDidChangeNotification);
}

UserInterfaceIdiom Application::userInterfaceIdiom() const {
    return deviceIdiom() == DeviceIdiom::pad ? UserInterfaceIdiom::pad : UserInterfaceIdiom::phone;
}

// The platform's version is this layer's interface version (`platformInterfaceVersion`), not the
// kernel's release, unless a test sets another through the device description.
std::string Application::systemVersion() const { return deviceSystemVersion(); }

// Reads at most two numbers from the version text and compares major first. "10.3.1" gives 10 and
// 3, which satisfies 9.5 and 10.3 but not 10.4. A missing minor counts as 0, and text without
// digits reads as 0.0.
bool Application::isSystemVersionAtLeast(int major, int minor) const {
    std::string text = systemVersion();
    int parts[2] = {0, 0};
    std::size_t i = 0;
    for (int& part : parts) {
        while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            part = part * 10 + (text[i] - '0');
            ++i;
            // Stops long before int could overflow: part is at most 100000 when multiplied by ten.
            // The digit left unread is no dot, so parsing ends there.
            if (part > 100000) break;
        }
        if (i < text.size() && text[i] == '.') ++i; else break;
    }
    return parts[0] != major ? parts[0] > major : parts[1] >= minor;
}

namespace {
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}
}  // namespace

void Application::open(const std::string& url, const nlohmann::json& options, std::function<void(bool)> completion) {
    requireMainThread("Application::open");
    bool success = canOpenURL(url);
    // Failed attempts are recorded too, with their result.
    opened_.push_back(OpenedURL{url, options, success});
    if (completion) {
        // Queued although this is already the main thread, so the completion doesn't run inside
        // the caller's own call to open().
        DispatchQueue::main().async([completion = std::move(completion), success] { completion(success); });
    }
}

bool Application::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    return !scheme.empty() && openableSchemes_.count(scheme) > 0;
}

void Application::registerOpenableScheme(std::string scheme) {
    // Lowered just as schemeOf() lowers the URL's scheme; otherwise "MyApp" could never match.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    openableSchemes_.insert(std::move(scheme));
}

BackgroundTaskIdentifier Application::beginBackgroundTask(std::string name, std::function<void()> expirationHandler) {
    std::lock_guard lock(tasksMutex_);
    // Incrementing first makes 1 the first identifier, so backgroundTaskInvalid (0) is not handed
    // out.
    BackgroundTaskIdentifier id = ++lastTask_;
    tasks_[id] = BackgroundTask{std::move(name), std::move(expirationHandler)};
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    std::lock_guard lock(tasksMutex_);
    // Erasing an unknown identifier does nothing, so ending a task twice or passing
    // backgroundTaskInvalid is harmless.
    tasks_.erase(identifier);
}

bool Application::isBackgroundTaskOpen(BackgroundTaskIdentifier identifier) const {
    std::lock_guard lock(tasksMutex_);
    return tasks_.count(identifier) > 0;
}

std::vector<BackgroundTaskIdentifier> Application::openBackgroundTasks() const {
    std::lock_guard lock(tasksMutex_);
    std::vector<BackgroundTaskIdentifier> ids;
    // The map is sorted by identifier, so tasks come out in the order they were begun.
    for (const auto& [id, task] : tasks_) ids.push_back(id);
    return ids;
}

std::optional<std::string> Application::backgroundTaskName(BackgroundTaskIdentifier identifier) const {
    std::lock_guard lock(tasksMutex_);
    auto found = tasks_.find(identifier);
    if (found == tasks_.end()) return std::nullopt;
    // Returns a copy, which stays valid when another thread ends the task after the lock is
    // released.
    return found->second.name;
}

void Application::simulateBackgroundTimeExpiry() {
    requireMainThread("Application::simulateBackgroundTimeExpiry");
    std::vector<std::pair<BackgroundTaskIdentifier, std::function<void()>>> handlers;
    {
        std::lock_guard lock(tasksMutex_);
        // Handlers are copied because a handler that ends its task erases the map entry holding
        // the original. The snapshot also means a handler still runs if an earlier one has ended
        // its task.
        for (const auto& [id, task] : tasks_) handlers.emplace_back(id, task.expirationHandler);
    }
    // No lock while the handlers run: they end their own tasks.
    for (auto& [id, handler] : handlers) {
        if (handler) handler();
    }
    std::lock_guard lock(tasksMutex_);
    // Erases only the tasks in the snapshot. If tasks 1 and 2 were open and handler 1 began task
    // 3, then 1 and 2 are gone afterwards and 3 stays open.
    for (auto& [id, handler] : handlers) tasks_.erase(id);
}

void Application::setLayoutDirectionForLanguage(const std::string& languageCode) {
    // Cuts off region or script, so "he-IL" and "he_IL" both give "he"; a code without a separator
    // is kept whole.
    std::string language = languageCode.substr(0, languageCode.find_first_of("-_"));
    bool rtl = language == "he" || language == "ar" || language == "fa" || language == "ur";
    layoutDirection_ = rtl ? LayoutDirection::rightToLeft : LayoutDirection::leftToRight;
}

void Application::exit(int code) {
    requireMainThread("Application::exit");
    if (exitHook_) {
        // Runs a copy, so a hook that replaces or clears exitHook_ doesn't destroy the function
        // being executed. With a hook, exit() returns to its caller once the hook does.
        ExitHook hook = exitHook_;
        hook(code);
    } else {
        std::exit(code);
    }
}

}  // namespace platform
