/*
 * Offers a web view with a synchronous, string-based script call and a yes-or-no navigation
 * delegate on top of an engine that reports through callbacks. A load records its request in
 * asked_ before starting the engine; decideNavigation later matches the offered address to it,
 * consults the delegate and answers the engine. The outcome is kept in lastRefused_, which
 * didFailLoad uses to keep the resulting cancellation from the delegate. Scripts run only while
 * the view shows its own page.
 */
#include "platform/web/LegacyWebView.hpp"

#include "platform/ui/UIThread.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {
LegacyWebViewNavigationType legacyType(web::NavigationType type) {
    switch (type) {
    case web::NavigationType::linkActivated: return LegacyWebViewNavigationType::linkClicked;
    case web::NavigationType::formSubmitted: return LegacyWebViewNavigationType::formSubmitted;
    case web::NavigationType::backForward: return LegacyWebViewNavigationType::backForward;
    case web::NavigationType::reload: return LegacyWebViewNavigationType::reload;
    case web::NavigationType::formResubmitted: return LegacyWebViewNavigationType::formResubmitted;
    case web::NavigationType::other: return LegacyWebViewNavigationType::other;
    }
    return LegacyWebViewNavigationType::other;
}

// A number the way JavaScript writes it (Number.prototype.toString): the shortest digits that
// read back as the same double, in plain notation from 1e-6 up to below 1e21, else with an
// exponent ("1e+21", "1.5e-7").
std::string numberText(const nlohmann::json& number) {
    // A 64-bit integer has at most 20 digits, so it stays below the limit where exponents begin
    // and can be written as it is.
    if (number.is_number_integer() || number.is_number_unsigned()) return number.dump();
    double value = number.get<double>();
    // Negative zero compares equal to zero and gives "0" without a sign; NaN and the infinities
    // give an empty string.
    if (value == 0 || !std::isfinite(value)) return value == 0 ? "0" : "";
    std::string sign = value < 0 ? "-" : "";
    value = std::fabs(value);
    char buffer[48];
    // Tries one significant digit, then two, and so on until the text reads back as the same
    // double. Seventeen digits are enough for any double, so the loop always ends with an exact
    // form.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    // buffer: "d.ddde[+-]xx"
    std::string text = buffer;
    auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // k counts the significant digits and n places the decimal point. 1234.5 prints as
    // "1.2345e+03", so the digits are 12345, k is 5 and n is 4, and the second case below gives
    // "1234.5".
    int k = static_cast<int>(digits.size());
    int n = std::atoi(text.c_str() + e + 1) + 1;  // the decimal point sits after n digits
    // Whole numbers are padded with zeros: 1500.0 has digits 15 and n = 4, so two zeros follow.
    // 1e21 has n = 22 and falls through to the exponent form.
    if (k <= n && n <= 21) return sign + digits + std::string(static_cast<std::size_t>(n - k), '0');
    if (0 < n && n <= 21) return sign + digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    // Small fractions get -n zeros after the point: 0.00015 has digits 15 and n = -3, giving "0."
    // then "000" then "15". 1.5e-7 has n = -6, just outside the range, and is written with an
    // exponent of n - 1 = -7.
    if (-6 < n && n <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    std::string mantissa = k == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
    return sign + mantissa + "e" + (n - 1 < 0 ? "-" : "+") + std::to_string(std::abs(n - 1));
}
}  // namespace

LegacyWebView::LegacyWebView() : LegacyWebView(Rect{}) {}

LegacyWebView::LegacyWebView(Rect frame) : WebViewBase(frame) {}

LegacyWebView::~LegacyWebView() = default;

// A result that holds no JSON value, and a null, array or object, all become an empty string, so a
// caller cannot tell them from a script that returned "".
std::string LegacyWebView::textOfScriptResult(const web::ScriptResult& result) {
    const auto* value = std::get_if<nlohmann::json>(&result);
    if (!value) return "";
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
    if (value->is_number()) return numberText(*value);
    return "";
}

std::string LegacyWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    requireMainThread("LegacyWebView::stringByEvaluatingJavaScriptFromString");
    updateViewportSize();
    // A page that is not the view's own is not scripted; the caller gets the same empty string as
    // for a result without text.
    if (!showsOwnPage()) return "";
    return textOfScriptResult(engine().evaluateNow(script));
}

void LegacyWebView::evaluateJavaScriptWithoutWaiting(const std::string& script) {
    requireMainThread("LegacyWebView::evaluateJavaScriptWithoutWaiting");
    updateViewportSize();
    if (!showsOwnPage()) return;
    // The result is discarded, errors included.
    engine().evaluate(script, [](const web::ScriptResult&) {});
}

void LegacyWebView::loadRequest(const WebRequest& request) {
    requireMainThread("LegacyWebView::loadRequest");
    updateViewportSize();
    beginOwnLoad(web::LocalPageFiles::ofRequest(request.url));
    // Set before the engine starts, so the request is ready when decideNavigation is called. The
    // engine gets just the address; the rest of the request reaches the delegate through asked_.
    asked_ = request;
    engine().loadURL(request.url);
}

void LegacyWebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    requireMainThread("LegacyWebView::loadHTMLString");
    updateViewportSize();
    beginOwnLoad(web::LocalPageFiles::ofBase(baseURL));
    // An empty base is recorded as about:blank, the address that decideNavigation compares with
    // the one offered.
    asked_ = WebRequest(baseURL.empty() ? "about:blank" : baseURL);
    engine().loadHTMLString(html, baseURL);
}

void LegacyWebView::stopLoading() { engine().stopLoading(); }

bool LegacyWebView::isLoading() const { return engine().isLoading(); }

WebRequest LegacyWebView::request() const {
    WebRequest request = request_;
    // The header is filled in on the copy, so request_ itself stays as it was when the navigation
    // was allowed.
    if (!request.valueForHTTPHeaderField("User-Agent")) request.setValue(engine().userAgent(), "User-Agent");
    return request;
}

void LegacyWebView::decideNavigation(const web::NavigationRequest& offered,
                                     std::function<void(web::NavigationDecision)> decide) {
    WebRequest request(offered.url);
    // The recorded request is used once, on an exact address match; a later navigation to the same
    // address starts from a plain request. An offer for another address leaves it waiting.
    if (asked_ && asked_->url == offered.url) {
        request = *asked_;
        asked_.reset();
    }
    if (!offered.userAgent.empty()) request.setValue(offered.userAgent, "User-Agent");
    // Nothing that a page other than the view's own asks for is heard; the delegate takes its
    // routes first, and what it lets through loads only when it is the page's.
    const bool heard = offered.ownLoad || showsOwnPage();
    // Worked out before the delegate runs, so a load started inside its callback does not change
    // the answer for this navigation.
    const bool staysOnPage = mayLoad(offered);
    // An unheard navigation never reaches the delegate, and a missing delegate counts as consent.
    const bool delegateAllows =
        heard && (!delegate_ || delegate_->shouldStartLoadWithRequest(*this, request, legacyType(offered.type)));
    // Records navigations that were not heard, or that the delegate allowed but the page may not
    // load. A plain refusal by the delegate is not recorded.
    if (!heard || (delegateAllows && !staysOnPage)) noteRefusedNavigation(offered.url);
    bool allow = delegateAllows && staysOnPage;
    // Stored before decide() is called, since the cancellation may come back to didFailLoad from
    // within that call.
    lastRefused_ = !allow;
    // Frames inside the page leave request() pointing at the main document.
    if (allow && offered.mainFrame) request_ = request;
    decide(allow ? web::NavigationDecision::allow : web::NavigationDecision::cancel);
}

void LegacyWebView::didStartLoad() {
    if (delegate_) delegate_->webViewDidStartLoad(*this);
}

void LegacyWebView::didFinishLoad() {
    if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

void LegacyWebView::didFailLoad(const Error& error, bool provisional) {
    // The cancellation of a load the delegate refused is not a failure to this kind of view.
    if (provisional && lastRefused_ && error.domain == web::urlErrorDomain && error.code == web::urlErrorCancelled) {
        // One refusal hides one cancellation; clearing the flag lets a later cancellation, such as
        // one from stopLoading, reach the delegate.
        lastRefused_ = false;
        return;
    }
    if (delegate_) delegate_->didFailLoadWithError(*this, error);
}

}  // namespace platform
