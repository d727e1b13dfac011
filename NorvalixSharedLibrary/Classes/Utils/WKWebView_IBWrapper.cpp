/*
 * Registers the web view class under its nib name through a namespace-scope object and gives it
 * two ways of construction: one with fixed settings for nibs, one that passes the caller's
 * settings on.
 */
#include "Classes/Utils/WKWebView_IBWrapper.hpp"

#include "platform/ui/ClassRegistry.hpp"

namespace norvalix {
namespace {

platform::WebViewConfiguration nibConfiguration() {
    platform::WebViewConfiguration configuration;
    configuration.preferences.javaScriptEnabled = true;
    configuration.selectionGranularity = platform::SelectionGranularity::character;
    return configuration;
}

const platform::ClassRegistration<WKWebView_IBWrapper> wKWebView_IBWrapperRegistration("WKWebView_IBWrapper");

}  // namespace

WKWebView_IBWrapper::WKWebView_IBWrapper() : platform::WebView(platform::Rect{0, 0, 0, 0}, nibConfiguration()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
}

WKWebView_IBWrapper::WKWebView_IBWrapper(platform::Rect frame, platform::WebViewConfiguration configuration)
    : platform::WebView(frame, std::move(configuration)) {}

// Left empty so that archived values do not replace the settings chosen in the no-argument
// constructor.
void WKWebView_IBWrapper::decode(const platform::WebViewArchive& /*archive*/) {}

}  // namespace norvalix
