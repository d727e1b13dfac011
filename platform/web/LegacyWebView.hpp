#pragma once
// The older web view: synchronous JavaScript that answers with text, a delegate that allows or
// refuses each load with a Boolean, and the request of the page it shows.
//
// - `stringByEvaluatingJavaScriptFromString` runs the script and waits for it; the value comes
//   back as text: a string as itself, a number or a Boolean as JavaScript writes it ("3", "0.5",
//   "true"), anything else (an object, an array, null, undefined) and a failed script as "".
// - Each navigation is offered to the delegate's `shouldStartLoadWithRequest` (allowed without a
//   delegate), and a local page keeps to its own files whatever the delegate allows
//   (WebViewBase.hpp). A refused load does nothing further: the delegate hears no failure of it.
// - `evaluateJavaScriptWithoutWaiting` hands the script to the page and returns at once; its
//   value is not read, and scripts run in the order they were handed over, whichever way.
// - A script meant for the view's own local page is not run in any other page: the text is "".
// - `request()` is the request of the page shown (or being loaded), with the User-Agent field the
//   engine sends.
// - A local page loaded by its file URL (`loadRequest`) reads the files of its own folder and
//   below it (the scripts, styles and fonts beside it), and no file outside that folder.
//
// Thread: main queue only. Ownership: the delegate is not owned.
//
//   webView->setDelegate(this);
//   webView->loadRequest(platform::WebRequest(pageURL));
//   std::string expression = webView->stringByEvaluatingJavaScriptFromString("getExpression()");
#include "platform/foundation/Error.hpp"
#include "platform/web/WebRequest.hpp"
#include "platform/web/WebViewBase.hpp"

#include <string>

namespace platform {

class LegacyWebView;

// Raw values are the platform's.
enum class LegacyWebViewNavigationType { linkClicked = 0, formSubmitted = 1, backForward = 2, reload = 3, formResubmitted = 4, other = 5 };

class LegacyWebViewDelegate {
public:
    virtual ~LegacyWebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(LegacyWebView& /*webView*/, const WebRequest& /*request*/,
                                            LegacyWebViewNavigationType /*navigationType*/) {
        return true;
    }
    virtual void webViewDidStartLoad(LegacyWebView& /*webView*/) {}
    virtual void webViewDidFinishLoad(LegacyWebView& /*webView*/) {}
    virtual void didFailLoadWithError(LegacyWebView& /*webView*/, const Error& /*error*/) {}
};

class LegacyWebView : public WebViewBase {
public:
    LegacyWebView();
    explicit LegacyWebView(Rect frame);
    ~LegacyWebView() override;

    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    void evaluateJavaScriptWithoutWaiting(const std::string& script);
    // The text that `stringByEvaluatingJavaScriptFromString` gives for an outcome.
    static std::string textOfScriptResult(const web::ScriptResult& result);

    void loadRequest(const WebRequest& request);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void stopLoading();
    bool isLoading() const;
    WebRequest request() const;

    LegacyWebViewDelegate* delegate() const { return delegate_; }
    void setDelegate(LegacyWebViewDelegate* delegate) { delegate_ = delegate; }

private:
    void decideNavigation(const web::NavigationRequest& request,
                          std::function<void(web::NavigationDecision)> decide) override;
    void didStartLoad() override;
    void didFinishLoad() override;
    void didFailLoad(const Error& error, bool provisional) override;

    LegacyWebViewDelegate* delegate_ = nullptr;
    WebRequest request_;               // of the page shown or being loaded
    std::optional<WebRequest> asked_;  // the view's own load, until the engine offers it
    bool lastRefused_ = false;         // the latest navigation offered was refused
};

}  // namespace platform
