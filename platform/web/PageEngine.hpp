#pragma once
// What runs a web view's page. A web view (`WebView`, `LegacyWebView`) is a view of the UI kit; the
// page itself lives in an engine behind this interface, so a screen cannot tell which engine it
// has: the scripted engine of the tests (no display; it records every call and answers from a
// script) or the WebKit engine of the desktop (a real page in WebKitGTK).
//
// Rules every engine keeps:
// - Every call on the client arrives on the main queue as work of its own: never from inside
//   `load...`, `evaluate` or `evaluateNow`, so a navigation that a script starts reaches the
//   delegate after the evaluation that started it has returned.
// - `evaluate` and `callFunction` complete exactly once, on the main thread, with the value as
//   JSON (null for undefined or no value) or with an error: never from inside `evaluate`,
//   `callFunction` or `evaluateNow`, and not at all when `done` is empty (nobody waits for the
//   outcome).
// - A navigation the page starts (a link, `location.href = ...`, a form) is first offered to the
//   client, which decides it; a cancelled navigation leaves the page where it was.
//
// Thread: main queue only. Ownership: the web view owns its engine; the client is the web view
// and outlives the engine's calls (an engine drops queued calls when it is destroyed).
#include "platform/foundation/Error.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace platform::web {

// The domain and codes of load errors, as pages and screens see them.
inline constexpr const char* urlErrorDomain = "NSURLErrorDomain";
inline constexpr long urlErrorUnknown = -1;
inline constexpr long urlErrorCancelled = -999;
inline constexpr long urlErrorTimedOut = -1001;
inline constexpr long urlErrorUnsupportedURL = -1002;
inline constexpr long urlErrorCannotFindHost = -1003;
inline constexpr long urlErrorCannotConnectToHost = -1004;
inline constexpr long urlErrorNetworkConnectionLost = -1005;
inline constexpr long urlErrorLoadNotAllowed = -1022;  // a port or connection the engine refuses
inline constexpr long urlErrorFileDoesNotExist = -1100;
inline constexpr long urlErrorNoPermissionsToReadFile = -1102;
// The domain of script failures (an exception, a syntax error).
inline constexpr const char* javaScriptErrorDomain = "WKErrorDomain";
inline constexpr long javaScriptExceptionOccurred = 4;
// The page shown is not the web view's own local page: the script was not run.
inline constexpr long javaScriptFrameNotTheViewsPage = 11;
// A function's arguments cannot reach the page as they are: the function was not run.
inline constexpr long javaScriptInvalidArguments = 14;

enum class NavigationType { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };

struct NavigationRequest {
    std::string url;                        // absolute, as the page asked for it
    NavigationType type = NavigationType::other;
    bool mainFrame = true;
    std::string userAgent;                  // the User-Agent field the request would carry
    bool ownLoad = false;                   // the load the client asked for (load...), not the page's
};

enum class NavigationDecision { cancel, allow };

// A script's outcome: its value, or why it failed.
using ScriptResult = std::variant<nlohmann::json, Error>;

class PageEngineClient {
public:
    virtual ~PageEngineClient() = default;
    // Decide a navigation; `decide` may be called later, but exactly once.
    virtual void decideNavigation(const NavigationRequest& request,
                                  std::function<void(NavigationDecision)> decide) = 0;
    virtual void didStartLoad() {}
    virtual void didFinishLoad() = 0;
    // `provisional`: the load failed before the page began to change (a cancelled navigation, a
    // missing or forbidden file).
    virtual void didFailLoad(const Error& error, bool provisional) = 0;
    // The page's content size (points) changed.
    virtual void contentSizeDidChange(Size size) = 0;
    // The page scrolled on its own (a person scrolled it in the window, or a script did).
    virtual void scrollOffsetDidChange(Point /*offset*/) {}
};

class PageEngine {
public:
    virtual ~PageEngine() = default;

    virtual void setClient(PageEngineClient* client) = 0;

    // Loads the file URL `fileURL` ("file:///..."); the page may read files under the folder
    // `readAccessURL` and nothing outside it.
    virtual void loadFileURL(const std::string& fileURL, const std::string& readAccessURL) = 0;
    // Loads HTML text; relative references resolve against `baseURL` (may be empty). A file base
    // lets the page read the folder of the base, and nothing outside it.
    virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    // Loads any URL (the navigation is offered to the client like the page's own). A file URL
    // loads as `loadFileURL` with the folder holding the file as its read access: the page reads
    // that folder's tree (the scripts and styles beside it) and nothing outside it. Other pages
    // keep the engine's usual rules (they read no local file).
    virtual void loadURL(const std::string& url) = 0;
    virtual void stopLoading() = 0;
    // The URL of the page shown, empty before the first load.
    virtual std::string currentURL() const = 0;
    virtual bool isLoading() const = 0;

    // Runs `script` in the page; `done` follows the rules above.
    virtual void evaluate(const std::string& script, std::function<void(ScriptResult)> done) = 0;
    // Runs `body` as the body of an async function whose parameters are the members of
    // `arguments` (a JSON object), each member's value a text, a number or an object of such
    // values (what WebKit hands over), reaching the page as the same JavaScript value; `done` gets
    // what the function returns (a promise it returns is awaited). Data handed over this way is
    // neither scanned nor compiled as part of a script, which a large text would be. Arguments of
    // any other kind (true, false, null, an array), or a text (a key included) that is no UTF-8 or
    // holds a NUL, fail the call (javaScriptInvalidArguments) without running it.
    virtual void callFunction(const std::string& body, nlohmann::json arguments,
                              std::function<void(ScriptResult)> done) = 0;
    // Runs `script` and waits for its outcome without running the main queue meanwhile (the
    // older web view's synchronous evaluation).
    virtual ScriptResult evaluateNow(const std::string& script) = 0;

    // The view's size (points), which the page lays itself out to.
    virtual void setViewportSize(Size size) = 0;
    virtual Size contentSize() const = 0;
    // Scrolls the page so that `offset` of its content is at the top left of the view.
    virtual void setScrollOffset(Point offset) = 0;

    // The request field the engine sends; empty keeps the engine's own.
    virtual void setCustomUserAgent(const std::string& userAgent) = 0;
    virtual std::string userAgent() const = 0;
    virtual void setJavaScriptEnabled(bool enabled) = 0;

    // A picture of `rect` (view coordinates, points) of what the page shows, at `scale`; nothing
    // when the engine cannot draw (the error says why). `done` runs once on the main queue.
    virtual void snapshot(Rect rect, double scale,
                          std::function<void(std::optional<Image>, std::optional<Error>)> done) = 0;
};

// Why `arguments` cannot be a function's arguments (see callFunction), or nothing when they can.
std::optional<Error> invalidFunctionArguments(const nlohmann::json& arguments);

// Makes the engine of each new web view. The default makes scripted engines; the desktop
// installs the WebKit engine's. Main queue only.
using PageEngineFactory = std::function<std::unique_ptr<PageEngine>()>;
void setPageEngineFactory(PageEngineFactory factory);  // an empty factory restores the default
std::unique_ptr<PageEngine> makePageEngine();

}  // namespace platform::web
