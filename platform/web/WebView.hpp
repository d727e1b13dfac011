#pragma once
// The modern web view: a page with a configuration, loads of files, HTML texts and requests,
// asynchronous JavaScript, a navigation delegate that decides every navigation, and snapshots.
//
// - A navigation (the view's own load or the page's) is offered to the navigation delegate's
//   `decidePolicyFor`; without a delegate every navigation is allowed, except that a local page
//   keeps to its own files (WebViewBase.hpp) whatever the delegate allows. A cancelled
//   navigation does not load; when it was the view's own load, the delegate hears
//   `didFailProvisionalNavigation` with the cancellation error (-999 of NSURLErrorDomain).
// - A script meant for the view's own local page is not run in any other page: its completion
//   has the error `javaScriptFrameNotTheViewsPage` of WKErrorDomain.
// - `evaluateJavaScript` completes once, on the main queue, with the script's value (none for
//   undefined and null) or an error. So do `callAsyncJavaScript` (with the function's result)
//   and snapshots.
// - The delegate hears everything on the main queue, never from inside a call it made.
// - A local page reads files only under the folder it was granted: the read-access URL of
//   `loadFileURL` (a folder, or the page file alone), the folder of a file base URL for
//   `loadHTMLString`, and the folder holding the file for `load` of a file URL.
//
// Thread: main queue only. Ownership: the delegates are not owned and must outlive the view or
// be cleared. Completions still waiting when the view is destroyed are dropped.
//
//   webView->setNavigationDelegate(this);
//   webView->evaluateJavaScript("getExpression()", [](auto value, auto error) { ... });
#include "platform/foundation/Error.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/web/WebRequest.hpp"
#include "platform/web/WebViewBase.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace platform {

class WebView;

struct WebPreferences {
    bool javaScriptEnabled = true;
};

// Raw values are the platform's.
enum class SelectionGranularity { dynamic = 0, character = 1 };

struct WebViewConfiguration {
    WebPreferences preferences;
    SelectionGranularity selectionGranularity = SelectionGranularity::dynamic;
};

// What a nib archives of a web view: the settings a nib's web view is built with.
struct WebViewArchive {
    Rect frame{};
    WebViewConfiguration configuration;
    bool translatesAutoresizingMaskIntoConstraints = true;
};

enum class NavigationActionPolicy { cancel = 0, allow = 1 };

struct NavigationAction {
    WebRequest request;  // carries the User-Agent field the page would send
    web::NavigationType navigationType = web::NavigationType::other;
    bool targetFrameIsMainFrame = true;
};

// The part of the view to picture; an empty rectangle means the whole bounds.
struct SnapshotConfiguration {
    Rect rect{};
};

class WebViewNavigationDelegate {
public:
    virtual ~WebViewNavigationDelegate() = default;
    // Must call `decisionHandler` once (later is fine); the default allows.
    virtual void decidePolicyFor(WebView& /*webView*/, const NavigationAction& /*navigationAction*/,
                                 std::function<void(NavigationActionPolicy)> decisionHandler) {
        decisionHandler(NavigationActionPolicy::allow);
    }
    virtual void didStartProvisionalNavigation(WebView& /*webView*/) {}
    virtual void didFinish(WebView& /*webView*/) {}
    // The page had begun to change when the load failed.
    virtual void didFail(WebView& /*webView*/, const Error& /*error*/) {}
    // The load failed before the page changed (cancelled, a missing or forbidden file).
    virtual void didFailProvisionalNavigation(WebView& /*webView*/, const Error& /*error*/) {}
};

// The page's requests of the user interface (none that this layer makes); screens set it.
class WebViewUIDelegate {
public:
    virtual ~WebViewUIDelegate() = default;
};

class WebView : public WebViewBase {
public:
    using EvaluationCompletion = std::function<void(std::optional<nlohmann::json> value, std::optional<Error> error)>;
    using SnapshotCompletion = std::function<void(std::optional<Image> image, std::optional<Error> error)>;

    // An empty frame with the default configuration (the way a nib makes it, before its archive
    // is applied).
    WebView();
    WebView(Rect frame, WebViewConfiguration configuration);
    ~WebView() override;

    // Builds the view from its nib's archive: frame, configuration and whether the autoresizing
    // mask becomes constraints. `fromNib` calls it right after making the view.
    virtual void decode(const WebViewArchive& archive);
    // What a nib builder uses to place a web view: makes it (of the registered class
    // `className`, a web view, when one is given) and hands it the archive.
    static std::shared_ptr<WebView> fromNib(NibContext& nib, const WebViewArchive& archive,
                                            std::string_view className = {});

    const WebViewConfiguration& configuration() const { return configuration_; }

    void loadFileURL(const std::string& url, const std::string& allowingReadAccessTo);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void load(const WebRequest& request);
    void stopLoading();
    // The URL of the page shown; empty before the first load.
    std::string url() const;
    bool isLoading() const;
    // Empty: the engine's own.
    const std::string& customUserAgent() const { return customUserAgent_; }
    void setCustomUserAgent(std::string userAgent);

    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion = {});
    // Runs `functionBody` as the body of an async function whose parameters are the members of
    // `arguments` (a JSON object); their values reach the page as they are, without being
    // written into a script (web::PageEngine::callFunction).
    void callAsyncJavaScript(const std::string& functionBody, nlohmann::json arguments,
                             EvaluationCompletion completion = {});
    void takeSnapshot(const SnapshotConfiguration& configuration, SnapshotCompletion completion);

    WebViewNavigationDelegate* navigationDelegate() const { return navigationDelegate_; }
    void setNavigationDelegate(WebViewNavigationDelegate* delegate) { navigationDelegate_ = delegate; }
    WebViewUIDelegate* uiDelegate() const { return uiDelegate_; }
    void setUIDelegate(WebViewUIDelegate* delegate) { uiDelegate_ = delegate; }

protected:
    // Replaces the configuration (and tells the engine what it changes).
    void applyConfiguration(WebViewConfiguration configuration);

private:
    // Brings the page's size up to date; false (the completion told, when there is one) when
    // the page shown is not the view's own.
    bool readyToRun(EvaluationCompletion& completion);
    void decideNavigation(const web::NavigationRequest& request,
                          std::function<void(web::NavigationDecision)> decide) override;
    void didStartLoad() override;
    void didFinishLoad() override;
    void didFailLoad(const Error& error, bool provisional) override;

    WebViewConfiguration configuration_;
    std::string customUserAgent_;
    WebViewNavigationDelegate* navigationDelegate_ = nullptr;
    WebViewUIDelegate* uiDelegate_ = nullptr;
};

}  // namespace platform
