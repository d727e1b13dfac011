// The WebKit page engine: a WebKitWebView behind the PageEngine seam.
//
// Every WebKit signal and asynchronous result arrives from the GLib main loop; nothing of it
// reaches the client directly: it is posted to the main queue as work of its own, guarded by a
// weak token, so an engine destroyed meanwhile drops it. The file-access rules live in
// WebKitFileAccess.cpp, the conversions of script values and
// pictures in WebKitConversions.cpp.
#include "platform/desktop/WebKitPageEngine.hpp"

#include "platform/desktop/RunLoop.hpp"
#include "platform/desktop/WebKitFileAccess.hpp"
#include "platform/desktop/WebKitConversions.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/web/PageGeometry.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace platform::desktop {
namespace {

using web::NavigationDecision;
using web::NavigationRequest;
using web::NavigationType;
using web::ScriptResult;

// How long evaluateNow waits for the page before it gives up.
constexpr auto evaluateNowTimeout = std::chrono::seconds(5);
// Codes of script failures beyond the seam's "exception occurred".
constexpr long javaScriptErrorUnknown = 1;
constexpr long javaScriptResultTypeIsUnsupported = 5;
// The name under which the page reports its size and scroll offset.
constexpr const char* geometryHandlerName = "norvalixPageGeometry";

// Reports the document's size and the page's scroll offset whenever one changes. Top frame
// only; runs in the page's world, so the handler name is all a page could spoof (a wrong size,
// taken only when a page could have it: see onGeometryMessage).
constexpr const char* geometryScript = R"js((function () {
  var handler = window.webkit && window.webkit.messageHandlers &&
                window.webkit.messageHandlers.norvalixPageGeometry;
  if (!handler) return;
  var last = null;
  function report() {
    var root = document.documentElement;
    if (!root) return;
    var now = { width: root.scrollWidth, height: root.scrollHeight,
                x: window.scrollX, y: window.scrollY };
    if (last && last.width === now.width && last.height === now.height &&
        last.x === now.x && last.y === now.y) return;
    last = now;
    handler.postMessage(now);
  }
  var observer = new ResizeObserver(report);
  observer.observe(document.documentElement);
  if (document.body) observer.observe(document.body);
  new MutationObserver(report).observe(document.documentElement,
      { childList: true, subtree: true, attributes: true, characterData: true });
  window.addEventListener('scroll', report, { passive: true });
  window.addEventListener('load', report);
  report();
})();)js";

// ---- Content filters --------------------------------------------------------------------------

// Compiled rule lists, by the text they were compiled from. They live for the process: a page
// may load again with the same folder at any time, and compiling takes a while.
class FilterCache {
public:
    using Ready = std::function<void(WebKitUserContentFilter* filter)>;  // null: compiling failed

    static FilterCache& shared() {
        static FilterCache* const cache = new FilterCache;  // never destroyed, see above
        return *cache;
    }

    // Calls `ready` with the compiled `rules`, at once when compiled before, else from the GLib
    // main loop when compiling ends.
    void get(const std::string& rules, Ready ready) {
        if (auto found = compiled_.find(rules); found != compiled_.end()) {
            ready(found->second);
            return;
        }
        auto& waiting = waiting_[rules];
        waiting.push_back(std::move(ready));
        if (waiting.size() > 1) return;  // already compiling
        ensureStore();
        const std::string identifier = "files-" + std::to_string(nextIdentifier_++);
        GBytes* source = ::g_bytes_new(rules.data(), rules.size());
        auto* key = new std::string(rules);
        ::webkit_user_content_filter_store_save(
            store_, identifier.c_str(), source, nullptr,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::string> rulesKey(static_cast<std::string*>(data));
                GError* error = nullptr;
                WebKitUserContentFilter* filter = ::webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &error);
                if (error != nullptr) {
                    consolePrint("WebKit content filter not compiled: " + std::string(error->message));
                    ::g_error_free(error);
                }
                FilterCache::shared().finished(*rulesKey, filter);
            },
            key);
        ::g_bytes_unref(source);
    }

private:
    void finished(const std::string& rules, WebKitUserContentFilter* filter) {
        if (filter != nullptr) compiled_.emplace(rules, filter);  // keeps the reference
        std::vector<Ready> ready = std::move(waiting_[rules]);
        waiting_.erase(rules);
        for (Ready& callback : ready) callback(filter);
    }

    void ensureStore() {
        if (store_ != nullptr) return;
        // Compiled lists are this process's own: a private folder, removed at exit.
        gchar* folder = ::g_dir_make_tmp("norvalix-page-filters-XXXXXX", nullptr);
        if (folder == nullptr) fatalError("WebKit page engine: no folder for content filters");
        folder_ = folder;
        ::g_free(folder);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FilterCache::shared().folder_, ignored);
        });
        store_ = ::webkit_user_content_filter_store_new(folder_.c_str());
    }

    WebKitUserContentFilterStore* store_ = nullptr;
    std::string folder_;
    int nextIdentifier_ = 0;
    std::map<std::string, WebKitUserContentFilter*> compiled_;
    std::map<std::string, std::vector<Ready>> waiting_;
};

// ---- Errors ------------------------------------------------------------------------------------

Error urlError(long code, const std::string& description, const std::string& failingURL) {
    Error error = Error::withDescription(web::urlErrorDomain, code, description);
    if (!failingURL.empty()) error.userInfo["NSErrorFailingURLStringKey"] = failingURL;
    return error;
}

// WebKit's load failure in the URL-loading domain that pages and screens expect.
Error errorOfLoadFailure(const GError* failure, const std::string& failingURL) {
    long code = web::urlErrorUnknown;
    if (failure->domain == WEBKIT_NETWORK_ERROR) {
        switch (failure->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED: code = web::urlErrorCancelled; break;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: code = web::urlErrorUnsupportedURL; break;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: code = web::urlErrorFileDoesNotExist; break;
        case WEBKIT_NETWORK_ERROR_TRANSPORT: code = web::urlErrorNetworkConnectionLost; break;
        default: break;
        }
    } else if (failure->domain == WEBKIT_POLICY_ERROR) {
        switch (failure->code) {
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI: code = web::urlErrorUnsupportedURL; break;
        case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE: code = web::urlErrorCancelled; break;
        case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT: code = web::urlErrorLoadNotAllowed; break;
        default: break;
        }
    } else if (failure->domain == G_RESOLVER_ERROR) {
        code = web::urlErrorCannotFindHost;
    } else if (failure->domain == G_IO_ERROR) {
        code = failure->code == G_IO_ERROR_TIMED_OUT   ? web::urlErrorTimedOut
               : failure->code == G_IO_ERROR_CANCELLED ? web::urlErrorCancelled
                                                       : web::urlErrorCannotConnectToHost;
    }
    // A file URL that a content filter refused is one the page may not read.
    if (code == web::urlErrorUnknown && failingURL.rfind("file:", 0) == 0) code = web::urlErrorNoPermissionsToReadFile;
    return urlError(code, failure->message != nullptr ? failure->message : "", failingURL);
}

// `url` as WebKit writes it in a navigation (an empty http path becomes "/"), so that our loads
// are recognised when WebKit offers them.
std::string normalisedURL(const std::string& url) {
    GUri* parsed = ::g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr);
    if (parsed == nullptr) return url;
    gchar* text = ::g_uri_to_string(parsed);
    std::string result = text != nullptr ? text : url;
    ::g_free(text);
    ::g_uri_unref(parsed);
    return result;
}

NavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::formResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER: return NavigationType::other;
    }
    return NavigationType::other;
}

// A policy decision that WebKit waits for, held until it is decided. Undecided when the last
// holder lets go (the client never answered, the engine went), it is ignored.
class HeldDecision {
public:
    explicit HeldDecision(WebKitPolicyDecision* decision) : decision_(WEBKIT_POLICY_DECISION(g_object_ref(decision))) {}
    ~HeldDecision() {
        if (decision_ == nullptr) return;
        ::webkit_policy_decision_ignore(decision_);
        ::g_object_unref(decision_);
    }
    HeldDecision(const HeldDecision&) = delete;
    HeldDecision& operator=(const HeldDecision&) = delete;

    // Whether the decision was still open.
    bool decide(NavigationDecision decision) {
        if (decision_ == nullptr) return false;
        if (decision == NavigationDecision::allow) {
            ::webkit_policy_decision_use(decision_);
        } else {
            ::webkit_policy_decision_ignore(decision_);
        }
        ::g_object_unref(std::exchange(decision_, nullptr));
        return true;
    }

private:
    WebKitPolicyDecision* decision_;
};

}  // namespace

// ---- The engine's state ------------------------------------------------------------------------

struct WebKitPageEngine::State {
    // What callbacks hold weakly; it dies with the engine.
    struct Token {
        State* state;
    };

    WebKitWebView* view = nullptr;                  // our reference (sunk)
    WebKitUserContentManager* content = nullptr;    // our reference
    GCancellable* cancellable = nullptr;            // cancelled when the engine goes
    std::shared_ptr<Token> token;
    web::PageEngineClient* client = nullptr;

    // Our own load requests: each call of load... starts a new generation, so a load still
    // waiting for its content filter is dropped when a newer one begins.
    std::uint64_t loadGeneration = 0;
    bool preparingLoad = false;          // waiting for a content filter before loading
    // The URLs (normalised) of our loads whose policy decision has not come yet, oldest first.
    std::deque<std::string> ownNavigationsToDecide;
    bool ownLoadCancelledByClient = false;
    bool loadFailed = false;             // the current load failed (no didFinishLoad then)

    Size contentSize{};
    Point scrollOffset{};
    bool scrollKnown = false;

    std::weak_ptr<Token> weak() const { return token; }

    // Runs `call` with the client on the main queue as work of its own, unless the engine or
    // the client is gone by then.
    void toClient(std::function<void(web::PageEngineClient&)> call) {
        DispatchQueue::main().async([weak = weak(), call = std::move(call)] {
            auto alive = weak.lock();
            if (alive && alive->state->client != nullptr) call(*alive->state->client);
        });
    }

    void reportFailure(const Error& error, bool provisional) {
        toClient([error, provisional](web::PageEngineClient& client) { client.didFailLoad(error, provisional); });
    }

    // Loads through WebKit (`start`) once the rules that hold file access to `readableURL` are
    // in place (see fileaccess::fileRules; empty: no file may be read). `navigationURL` is the URL that WebKit will
    // offer for the load.
    void loadWithFileRules(const std::string& readableURL, const std::string& navigationURL,
                           std::function<void(WebKitWebView*)> start) {
        const std::uint64_t generation = ++loadGeneration;
        preparingLoad = true;
        auto ready = [weak = weak(), generation, url = normalisedURL(navigationURL),
                      start = std::move(start)](WebKitUserContentFilter* filter) {
            auto alive = weak.lock();
            if (!alive || alive->state->loadGeneration != generation) return;
            State& state = *alive->state;
            state.preparingLoad = false;
            if (filter == nullptr) {
                // Without its rules the page could read any file: it does not load.
                state.reportFailure(urlError(web::urlErrorNoPermissionsToReadFile,
                                             "The page's file access could not be limited", ""),
                                    true);
                return;
            }
            ::webkit_user_content_manager_remove_all_filters(state.content);
            ::webkit_user_content_manager_add_filter(state.content, filter);
            state.ownNavigationsToDecide.push_back(url);
            state.ownLoadCancelledByClient = false;
            start(state.view);
        };
        FilterCache::shared().get(fileaccess::fileRules(readableURL), std::move(ready));
    }

    // ---- Signals ----

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        auto* state = static_cast<State*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own handling
        WebKitNavigationAction* action =
            ::webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* uriRequest = ::webkit_navigation_action_get_request(action);
        NavigationRequest request;
        const char* uri = ::webkit_uri_request_get_uri(uriRequest);
        request.url = uri != nullptr ? uri : "";
        request.type = navigationTypeOf(::webkit_navigation_action_get_navigation_type(action));
        request.mainFrame = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
        const char* agent = ::webkit_settings_get_user_agent(::webkit_web_view_get_settings(state->view));
        request.userAgent = agent != nullptr ? agent : "";

        // The first main-frame decision after a load call of ours is that load's.
        bool own = false;
        if (request.mainFrame) {
            auto& pending = state->ownNavigationsToDecide;
            const auto found = std::find(pending.begin(), pending.end(), normalisedURL(request.url));
            // Ours; any older load of ours still listed was replaced before WebKit asked.
            own = found != pending.end();
            if (own) pending.erase(pending.begin(), found + 1);
        }
        request.ownLoad = own;

        auto held = std::make_shared<HeldDecision>(decision);
        DispatchQueue::main().async([weak = state->weak(), held, request, own] {
            auto alive = weak.lock();
            if (!alive) return;  // `held` ignores the decision when it goes
            State& self = *alive->state;
            if (self.client == nullptr) {
                held->decide(NavigationDecision::allow);
                return;
            }
            self.client->decideNavigation(request, [weak, held, own](NavigationDecision answer) {
                auto stillAlive = weak.lock();
                if (!stillAlive) return;
                if (!held->decide(answer)) return;  // decided twice: the first answer holds
                if (own && answer == NavigationDecision::cancel) {
                    // WebKit ends an ignored load without a word; the web view is told, as for a
                    // cancelled load of its own anywhere else.
                    stillAlive->state->ownLoadCancelledByClient = true;
                    stillAlive->state->reportFailure(urlError(web::urlErrorCancelled, "cancelled", ""), true);
                }
            });
        });
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* state = static_cast<State*>(data);
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            state->ownLoadCancelledByClient = false;
            state->loadFailed = false;
            state->toClient([](web::PageEngineClient& client) { client.didStartLoad(); });
            break;
        case WEBKIT_LOAD_REDIRECTED: break;
        case WEBKIT_LOAD_COMMITTED:
            state->scrollKnown = false;
            break;
        case WEBKIT_LOAD_FINISHED:
            state->ownLoadCancelledByClient = false;
            if (!state->loadFailed) state->toClient([](web::PageEngineClient& client) { client.didFinishLoad(); });
            break;
        }
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* failingURI, GError* failure, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->loadFailed = true;
        const bool provisional = event != WEBKIT_LOAD_COMMITTED;
        const bool interrupted = failure->domain == WEBKIT_POLICY_ERROR &&
                                 failure->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
        if (interrupted && state->ownLoadCancelledByClient) return TRUE;  // already reported
        state->reportFailure(errorOfLoadFailure(failure, failingURI != nullptr ? failingURI : ""), provisional);
        return TRUE;  // no error page: the web view's owner shows what it wants
    }

    static void onGeometryMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
        auto* state = static_cast<State*>(data);
        const std::optional<nlohmann::json> message = conversions::toJSON(value);
        if (!message || !message->is_object()) return;
        // Any script of the page can post here: a message that is not a page's geometry (a member
        // missing or no number, a length no page on a screen has) is ignored whole.
        const auto number = [&](const char* key) {
            auto found = message->find(key);
            return found != message->end() && found->is_number() ? found->get<double>()
                                                                 : std::numeric_limits<double>::quiet_NaN();
        };
        const Size size{number("width"), number("height")};
        const Point offset{number("x"), number("y")};
        if (!web::isPageLength(size.width) || !web::isPageLength(size.height) || !web::isPageLength(offset.x) ||
            !web::isPageLength(offset.y)) {
            return;
        }
        if (size.width != state->contentSize.width || size.height != state->contentSize.height) {
            state->contentSize = size;
            state->toClient([size](web::PageEngineClient& client) { client.contentSizeDidChange(size); });
        }
        if (!state->scrollKnown || offset.x != state->scrollOffset.x || offset.y != state->scrollOffset.y) {
            const bool first = !state->scrollKnown;
            state->scrollKnown = true;
            state->scrollOffset = offset;
            // The first report of a page only says where it starts.
            if (!first || offset.x != 0 || offset.y != 0) {
                state->toClient([offset](web::PageEngineClient& client) { client.scrollOffsetDidChange(offset); });
            }
        }
    }
};

// ---- The engine --------------------------------------------------------------------------------

WebKitPageEngine::WebKitPageEngine() : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.token = std::make_shared<State::Token>(State::Token{&state});
    state.cancellable = ::g_cancellable_new();
    state.content = ::webkit_user_content_manager_new();

    WebKitUserScript* script = ::webkit_user_script_new(geometryScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    ::webkit_user_content_manager_add_script(state.content, script);
    ::webkit_user_script_unref(script);
    ::g_signal_connect(state.content, (std::string("script-message-received::") + geometryHandlerName).c_str(),
                       G_CALLBACK(State::onGeometryMessage), &state);
    ::webkit_user_content_manager_register_script_message_handler(state.content, geometryHandlerName, nullptr);

    GtkWidget* widget = GTK_WIDGET(::g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", state.content, nullptr));
    state.view = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));

    WebKitSettings* settings = ::webkit_web_view_get_settings(state.view);
    // Pages read only what their folder holds (see WebKitFileAccess.hpp); never other origins'
    // files through scripts either.
    ::webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    ::webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

    ::g_signal_connect(state.view, "decide-policy", G_CALLBACK(State::onDecidePolicy), &state);
    ::g_signal_connect(state.view, "load-changed", G_CALLBACK(State::onLoadChanged), &state);
    ::g_signal_connect(state.view, "load-failed", G_CALLBACK(State::onLoadFailed), &state);
}

WebKitPageEngine::~WebKitPageEngine() {
    State& state = *state_;
    state.token.reset();  // queued work and late callbacks find nothing now
    ::g_cancellable_cancel(state.cancellable);
    ::g_signal_handlers_disconnect_by_data(state.view, &state);
    ::g_signal_handlers_disconnect_by_data(state.content, &state);
    ::webkit_user_content_manager_unregister_script_message_handler(state.content, geometryHandlerName, nullptr);
    ::webkit_web_view_stop_loading(state.view);
    // A window may still hold the widget; it stays inert until it lets go.
    ::g_object_unref(state.view);
    ::g_object_unref(state.content);
    ::g_object_unref(state.cancellable);
}

GtkWidget* WebKitPageEngine::widget() const { return GTK_WIDGET(state_->view); }

void WebKitPageEngine::setClient(web::PageEngineClient* client) { state_->client = client; }

void WebKitPageEngine::loadFileURL(const std::string& fileURL, const std::string& readAccessURL) {
    State& state = *state_;
    const fileaccess::FileCheck check = fileaccess::checkFileLoad(fileURL, readAccessURL);
    if (!check.grant) {
        ++state.loadGeneration;  // a newer load replaces one still being prepared
        state.preparingLoad = false;
        long code = web::urlErrorFileDoesNotExist;
        std::string description = "The file does not exist";
        if (check.refusal == fileaccess::FileRefusal::outsideFolder) {
            code = web::urlErrorNoPermissionsToReadFile;
            description = "The file is outside the folder that the page may read";
        } else if (check.refusal == fileaccess::FileRefusal::notAFileURL) {
            code = web::urlErrorUnsupportedURL;
            description = "Not a local file URL";
        }
        state.toClient([](web::PageEngineClient& client) { client.didStartLoad(); });
        state.reportFailure(urlError(code, description, fileURL), true);
        return;
    }
    state.loadWithFileRules(check.grant->readableURL, check.grant->fileURL, [url = check.grant->fileURL](WebKitWebView* view) {
        ::webkit_web_view_load_uri(view, url.c_str());
    });
}

void WebKitPageEngine::loadHTMLString(const std::string& html, const std::string& baseURL) {
    // Relative references resolve against the base URL; a file base lets the page read its
    // folder, any other base no file at all.
    state_->loadWithFileRules(fileaccess::folderURLOfBase(baseURL), baseURL.empty() ? "about:blank" : baseURL, [html, baseURL](WebKitWebView* view) {
        ::webkit_web_view_load_html(view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    });
}

void WebKitPageEngine::loadURL(const std::string& url) {
    // A file page asked for by its URL reads its own folder tree (the scripts and styles beside
    // it), as though that folder had been named as its read access; nothing outside it.
    if (url.rfind("file:", 0) == 0) {
        loadFileURL(url, fileaccess::readAccessURLOfRequest(url));
        return;
    }
    state_->loadWithFileRules("", url, [url](WebKitWebView* view) { ::webkit_web_view_load_uri(view, url.c_str()); });
}

void WebKitPageEngine::stopLoading() {
    State& state = *state_;
    if (state.preparingLoad) {
        ++state.loadGeneration;
        state.preparingLoad = false;
        state.reportFailure(urlError(web::urlErrorCancelled, "cancelled", ""), true);
    }
    ::webkit_web_view_stop_loading(state.view);
}

std::string WebKitPageEngine::currentURL() const {
    const char* uri = ::webkit_web_view_get_uri(state_->view);
    return uri != nullptr ? uri : "";
}

bool WebKitPageEngine::isLoading() const {
    return state_->preparingLoad || ::webkit_web_view_is_loading(state_->view);
}

namespace {

using ScriptDone = std::function<void(ScriptResult)>;

// Hands what WebKit reported of a script or function to `done`; nothing when it was cancelled.
void deliver(JSCValue* value, GError* failure, const ScriptDone& done) {
    if (failure != nullptr) {
        const bool cancelled = failure->domain == G_IO_ERROR && failure->code == G_IO_ERROR_CANCELLED;
        const std::string message = failure->message != nullptr ? failure->message : "";
        const bool exception =
            failure->domain == WEBKIT_JAVASCRIPT_ERROR && failure->code == WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED;
        const bool unsupported =
            failure->domain == WEBKIT_JAVASCRIPT_ERROR && failure->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT;
        ::g_error_free(failure);
        if (cancelled) return;
        const long code = exception     ? web::javaScriptExceptionOccurred
                          : unsupported ? javaScriptResultTypeIsUnsupported
                                        : javaScriptErrorUnknown;
        done(Error::withDescription(web::javaScriptErrorDomain, code, message));
        return;
    }
    std::optional<nlohmann::json> json = conversions::toJSON(value);
    ::g_object_unref(value);
    if (!json) {
        done(Error::withDescription(web::javaScriptErrorDomain, javaScriptResultTypeIsUnsupported,
                                    "JavaScript execution returned a result of an unsupported type"));
        return;
    }
    done(std::move(*json));
}

// Runs `script` in the page and hands its outcome to `done` straight from the GLib main loop.
// `done` is not called when `cancellable` is cancelled first.
void evaluateInPage(WebKitWebView* view, GCancellable* cancellable, const std::string& script, ScriptDone done) {
    ::webkit_web_view_evaluate_javascript(
        view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptDone> owned(static_cast<ScriptDone*>(data));
            GError* failure = nullptr;
            JSCValue* value = ::webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &failure);
            deliver(value, failure, *owned);
        },
        new ScriptDone(std::move(done)));
}

// As evaluateInPage, for the body of a function with `arguments` (valid: see
// web::invalidFunctionArguments).
void callInPage(WebKitWebView* view, GCancellable* cancellable, const std::string& body, nlohmann::json arguments,
                ScriptDone done) {
    // WebKit reads the arguments during the call and keeps no reference of ours.
    GVariant* parameters = ::g_variant_ref_sink(conversions::toVariant(std::move(arguments)));
    ::webkit_web_view_call_async_javascript_function(
        view, body.data(), static_cast<gssize>(body.size()), parameters, nullptr, nullptr, cancellable,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptDone> owned(static_cast<ScriptDone*>(data));
            GError* failure = nullptr;
            JSCValue* value =
                ::webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &failure);
            deliver(value, failure, *owned);
        },
        new ScriptDone(std::move(done)));
    ::g_variant_unref(parameters);
}

// `done` as the engine's caller gets it: WebKit's callback runs from the GLib loop, as
// main-queue work does, so the outcome goes to the caller at once; only while an evaluateNow
// waits (it holds the main queue) does it wait as main-queue work of its own, so that no app
// code runs inside that call. Nothing once the engine is gone.
ScriptDone forCaller(std::weak_ptr<void> engineAlive, ScriptDone done) {
    return [weak = std::move(engineAlive), done = std::move(done)](ScriptResult result) mutable {
        if (!mainQueueIsHeld()) {
            if (weak.lock()) done(std::move(result));
            return;
        }
        DispatchQueue::main().async([weak, done = std::move(done), result = std::move(result)]() mutable {
            if (weak.lock()) done(std::move(result));
        });
    };
}

}  // namespace

void WebKitPageEngine::evaluate(const std::string& script, std::function<void(ScriptResult)> done) {
    State& state = *state_;
    evaluateInPage(state.view, state.cancellable, script,
                   done ? forCaller(state.weak(), std::move(done)) : ScriptDone([](ScriptResult) {}));
}

void WebKitPageEngine::callFunction(const std::string& body, nlohmann::json arguments,
                                    std::function<void(ScriptResult)> done) {
    State& state = *state_;
    if (auto invalid = web::invalidFunctionArguments(arguments)) {
        // Reported as WebKit's own outcomes are: later, from the loop.
        if (done) {
            DispatchQueue::main().async([weak = state.weak(), done = std::move(done), error = std::move(*invalid)] {
                if (weak.lock()) done(error);
            });
        }
        return;
    }
    callInPage(state.view, state.cancellable, body, std::move(arguments),
               done ? forCaller(state.weak(), std::move(done)) : ScriptDone([](ScriptResult) {}));
}

ScriptResult WebKitPageEngine::evaluateNow(const std::string& script) {
    State& state = *state_;
    // The slot outlives this call when the wait gives up: the late answer lands there unseen.
    auto slot = std::make_shared<std::optional<ScriptResult>>();
    GCancellable* cancellable = ::g_cancellable_new();
    evaluateInPage(state.view, cancellable, script, [slot](ScriptResult result) { *slot = std::move(result); });
    bool arrived = false;
    {
        MainQueueHold hold;  // the app's work does not run inside this call
        arrived = runUntil([&] { return slot->has_value(); }, evaluateNowTimeout);
    }
    if (!arrived) ::g_cancellable_cancel(cancellable);
    ::g_object_unref(cancellable);
    if (!arrived) {
        return Error::withDescription(web::javaScriptErrorDomain, javaScriptErrorUnknown,
                                      "The script did not finish in time");
    }
    return std::move(**slot);
}

void WebKitPageEngine::setViewportSize(Size size) {
    const auto pixels = [](double points) { return static_cast<int>(std::lround(std::clamp(points, 0.0, 16384.0))); };
    ::gtk_widget_set_size_request(GTK_WIDGET(state_->view), pixels(size.width), pixels(size.height));
}

Size WebKitPageEngine::contentSize() const { return state_->contentSize; }

void WebKitPageEngine::setScrollOffset(Point offset) {
    State& state = *state_;
    // Known at once, so the page's report of this very scroll is not taken for one of its own.
    state.scrollOffset = offset;
    state.scrollKnown = true;
    const std::string script = "window.scrollTo(" + nlohmann::json(offset.x).dump() + ", " +
                               nlohmann::json(offset.y).dump() + ");";
    evaluateInPage(state.view, state.cancellable, script, [](ScriptResult) {});
}

void WebKitPageEngine::setCustomUserAgent(const std::string& userAgent) {
    // An empty text puts WebKit's own back.
    ::webkit_settings_set_user_agent(::webkit_web_view_get_settings(state_->view),
                                     userAgent.empty() ? nullptr : userAgent.c_str());
}

std::string WebKitPageEngine::userAgent() const {
    const char* agent = ::webkit_settings_get_user_agent(::webkit_web_view_get_settings(state_->view));
    return agent != nullptr ? agent : "";
}

void WebKitPageEngine::setJavaScriptEnabled(bool enabled) {
    // The page's own scripts; what the app evaluates (and the engine's size reports) still runs.
    ::webkit_settings_set_enable_javascript_markup(::webkit_web_view_get_settings(state_->view), enabled);
}

void WebKitPageEngine::snapshot(Rect rect, double scale,
                                std::function<void(std::optional<Image>, std::optional<Error>)> done) {
    if (!done) return;
    State& state = *state_;
    struct Request {
        std::weak_ptr<State::Token> weak;
        Rect rect;
        double scale;
        std::function<void(std::optional<Image>, std::optional<Error>)> done;
    };
    auto* request = new Request{state.weak(), rect, scale, std::move(done)};
    ::webkit_web_view_get_snapshot(
        state.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, state.cancellable,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request> owned(static_cast<Request*>(data));
            GError* failure = nullptr;
            GdkTexture* texture = ::webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &failure);
            std::optional<Image> image;
            std::optional<Error> error;
            if (failure != nullptr) {
                const bool cancelled = failure->domain == G_IO_ERROR && failure->code == G_IO_ERROR_CANCELLED;
                error = Error::withDescription("WebKitSnapshotError", failure->code,
                                               failure->message != nullptr ? failure->message : "");
                ::g_error_free(failure);
                if (cancelled) return;
            } else {
                const int viewWidth = ::gtk_widget_get_width(GTK_WIDGET(object));
                image = conversions::imageOfTexture(texture, viewWidth, owned->rect, owned->scale);
                ::g_object_unref(texture);
                if (!image) error = Error::withDescription("WebKitSnapshotError", 0, "The snapshot holds nothing of the rectangle");
            }
            DispatchQueue::main().async([weak = owned->weak, done = std::move(owned->done), image = std::move(image),
                                         error = std::move(error)] {
                if (weak.lock()) done(image, error);
            });
        },
        request);
}

}  // namespace platform::desktop
