/*
 * Passes loads, scripts and snapshots on to the page engine and turns the engine's callbacks into
 * calls on the navigation delegate. Each load first brings the viewport size up to date and hands
 * the page's files to `beginOwnLoad`, and only then asks the engine to load. Scripts pass through
 * `readyToRun`, which turns them away while a page other than the view's own is shown. Offered
 * navigations go through `decideNavigation`, where the local-page rule holds whatever the delegate
 * answers.
 */
#include "platform/web/WebView.hpp"

#include "platform/ui/Screen.hpp"
#include "platform/ui/UIThread.hpp"

#include <memory>

namespace platform {

WebView::WebView() : WebView(Rect{}, WebViewConfiguration{}) {}

WebView::WebView(Rect frame, WebViewConfiguration configuration) : WebViewBase(frame) {
    applyConfiguration(std::move(configuration));
}

WebView::~WebView() = default;

void WebView::decode(const WebViewArchive& archive) {
    requireMainThread("WebView::decode");
    applyConfiguration(archive.configuration);
    setFrame(archive.frame);
    setTranslatesAutoresizingMaskIntoConstraints(archive.translatesAutoresizingMaskIntoConstraints);
}

std::shared_ptr<WebView> WebView::fromNib(NibContext& nib, const WebViewArchive& archive, std::string_view className) {
    std::shared_ptr<WebView> webView = nib.make<WebView>(className);
    // `decode` is virtual, so a subclass made for `className` runs its own override here, once the
    // object is fully built.
    webView->decode(archive);
    return webView;
}

void WebView::applyConfiguration(WebViewConfiguration configuration) {
    configuration_ = std::move(configuration);
    // JavaScript is the only setting the engine is told of here; the selection granularity is just
    // kept in `configuration_`.
    engine().setJavaScriptEnabled(configuration_.preferences.javaScriptEnabled);
}

void WebView::loadFileURL(const std::string& url, const std::string& allowingReadAccessTo) {
    requireMainThread("WebView::loadFileURL");
    updateViewportSize();
    beginOwnLoad(web::LocalPageFiles::ofFileLoad(url, allowingReadAccessTo));
    engine().loadFileURL(url, allowingReadAccessTo);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    requireMainThread("WebView::loadHTMLString");
    updateViewportSize();
    beginOwnLoad(web::LocalPageFiles::ofBase(baseURL));
    engine().loadHTMLString(html, baseURL);
}

void WebView::load(const WebRequest& request) {
    requireMainThread("WebView::load");
    updateViewportSize();
    beginOwnLoad(web::LocalPageFiles::ofRequest(request.url));
    engine().loadURL(request.url);
}

void WebView::stopLoading() { engine().stopLoading(); }

std::string WebView::url() const { return engine().currentURL(); }

bool WebView::isLoading() const { return engine().isLoading(); }

void WebView::setCustomUserAgent(std::string userAgent) {
    customUserAgent_ = std::move(userAgent);
    engine().setCustomUserAgent(customUserAgent_);
}

namespace {

// The engine's outcome as the web view's completion has it: no value for undefined and null.
std::function<void(web::ScriptResult)> deliverOnce(WebView::EvaluationCompletion completion) {
    // Copying a `std::function` copies its target, so the completion sits behind a shared pointer
    // and all copies of the returned callback use up the same one.
    auto once = std::make_shared<WebView::EvaluationCompletion>(std::move(completion));
    return [once](web::ScriptResult result) {
        // Emptied before it is called, so a second result, even one arriving from inside `done`,
        // finds nothing to call.
        WebView::EvaluationCompletion done = std::move(*once);
        *once = nullptr;
        if (!done) return;
        if (auto* error = std::get_if<Error>(&result)) {
            done(std::nullopt, *error);
            return;
        }
        auto& value = std::get<nlohmann::json>(result);
        // A JSON null gives neither value nor error, while 3 gives the value 3 and an error gives
        // only the error.
        if (value.is_null()) {
            done(std::nullopt, std::nullopt);
        } else {
            done(std::move(value), std::nullopt);
        }
    };
}

}  // namespace

bool WebView::readyToRun(EvaluationCompletion& completion) {
    updateViewportSize();
    if (showsOwnPage()) return true;
    // `completion` is moved from only on this path; after true the caller still holds it and
    // passes it to the engine.
    if (completion) {
        failNotOwnPage([completion = std::move(completion)](const Error& error) { completion(std::nullopt, error); });
    }
    return false;
}

void WebView::evaluateJavaScript(const std::string& script, EvaluationCompletion completion) {
    requireMainThread("WebView::evaluateJavaScript");
    if (!readyToRun(completion)) return;
    engine().evaluate(script, completion ? deliverOnce(std::move(completion)) : nullptr);
}

void WebView::callAsyncJavaScript(const std::string& functionBody, nlohmann::json arguments,
                                  EvaluationCompletion completion) {
    requireMainThread("WebView::callAsyncJavaScript");
    if (!readyToRun(completion)) return;
    engine().callFunction(functionBody, std::move(arguments),
                          completion ? deliverOnce(std::move(completion)) : nullptr);
}

void WebView::takeSnapshot(const SnapshotConfiguration& configuration, SnapshotCompletion completion) {
    requireMainThread("WebView::takeSnapshot");
    updateViewportSize();
    Rect rect = configuration.rect;
    // One side of zero or less is enough: a 50 by 0 rectangle in a 320 by 480 view pictures 320 by
    // 480 from the origin.
    if (rect.size.width <= 0 || rect.size.height <= 0) rect = Rect{{0, 0}, bounds().size};
    auto once = std::make_shared<SnapshotCompletion>(std::move(completion));
    engine().snapshot(rect, Screen::main().scale(), [once](std::optional<Image> image, std::optional<Error> error) {
        SnapshotCompletion done = std::move(*once);
        *once = nullptr;
        if (done) done(std::move(image), std::move(error));
    });
}

void WebView::decideNavigation(const web::NavigationRequest& request,
                               std::function<void(web::NavigationDecision)> decide) {
    // Nothing that a page other than the view's own asks for is heard.
    if (!request.ownLoad && !showsOwnPage()) {
        // The delegate is not asked here. The view's own loads skip this branch, as they must be
        // able to replace a foreign page.
        noteRefusedNavigation(request.url);
        decide(web::NavigationDecision::cancel);
        return;
    }
    // Settled before the delegate is asked, so a late answer is judged by the page files in force
    // when the navigation was offered.
    const bool staysOnPage = mayLoad(request);
    if (!navigationDelegate_) {
        if (!staysOnPage) noteRefusedNavigation(request.url);
        decide(staysOnPage ? web::NavigationDecision::allow : web::NavigationDecision::cancel);
        return;
    }
    NavigationAction action;
    action.request = WebRequest(request.url);
    if (!request.userAgent.empty()) action.request.setValue(request.userAgent, "User-Agent");
    action.navigationType = request.type;
    action.targetFrameIsMainFrame = request.mainFrame;
    auto once = std::make_shared<std::function<void(web::NavigationDecision)>>(std::move(decide));
    // The delegate takes its routes first; what it lets through loads only when it is the page's.
    navigationDelegate_->decidePolicyFor(*this, action, [once, staysOnPage, url = request.url](NavigationActionPolicy policy) {
        // Only the first answer counts. The lambda holds no `this`, so an answer given after the
        // view is gone touches none of its members.
        auto handler = std::move(*once);
        *once = nullptr;
        if (!handler) return;
        const bool allowed = policy == NavigationActionPolicy::allow;
        if (allowed && !staysOnPage) noteRefusedNavigation(url);
        // An allow with `staysOnPage` false still ends as cancel, and a delegate's cancel stands
        // for any URL.
        handler(allowed && staysOnPage ? web::NavigationDecision::allow : web::NavigationDecision::cancel);
    });
}

void WebView::didStartLoad() {
    if (navigationDelegate_) navigationDelegate_->didStartProvisionalNavigation(*this);
}

void WebView::didFinishLoad() {
    if (navigationDelegate_) navigationDelegate_->didFinish(*this);
}

void WebView::didFailLoad(const Error& error, bool provisional) {
    if (!navigationDelegate_) return;
    if (provisional) {
        navigationDelegate_->didFailProvisionalNavigation(*this, error);
    } else {
        navigationDelegate_->didFail(*this, error);
    }
}

}  // namespace platform
