#pragma once
// What the page screens share about their web views: taking the page's double-tap zoom away,
// switching scrolling off and on, and running JavaScript with the value delivered as a task.
// None keeps state.
//
// Thread: main queue only; the tasks complete on the main queue.
//
//   norvalix::removeGestures(*webView);
//   norvalix::evaluateJavascriptStringAsync(*webView, "getExpression()")
//       .onSuccess([](const std::optional<std::string>& expression) { ... });
#include "platform/tasks/Task.hpp"
#include "platform/web/LegacyWebView.hpp"
#include "platform/web/WebView.hpp"
#include "platform/web/WebViewBase.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace norvalix {

// For every direct subview of the web view's scroll view, removes each tap recogniser that wants
// exactly 2 taps of exactly 1 finger. Every other recogniser, and those elsewhere in the tree,
// stay. Both kinds of web view.
void removeGestures(platform::WebViewBase& webView);

// Scrolling, its pan recogniser and bouncing, all to `enabled`: on the web view's scroll view and
// on every direct subview of the web view that is a scroll view.
void setScrollEnabled(platform::WebView& webView, bool enabled);

// Evaluates `script` in the page and returns at once a task that completes when the evaluation
// ends: failed with the evaluation's error, else with the value when it is a string (a JSON
// object, a JSON array), else (another type, or no value) with nothing.
platform::Task<std::optional<std::string>> evaluateJavascriptStringAsync(platform::WebView& webView,
                                                                         const std::string& script);
platform::Task<std::optional<nlohmann::json>> evaluateJavascriptDictionaryAsync(platform::WebView& webView,
                                                                                const std::string& script);
platform::Task<std::optional<nlohmann::json>> evaluateJavascriptArrayAsync(platform::WebView& webView,
                                                                           const std::string& script);

}  // namespace norvalix
