/*
 * Takes double-tap recognisers off a web view's content, switches scrolling as one unit, and turns
 * callback-style script evaluation into tasks. The three evaluation functions differ only in the
 * type test they hand to one shared template, which creates the completion source, starts the
 * script and settles the source from the callback. A script error fails the task, while a value of
 * the wrong type completes it with nothing, so callers can tell the two apart.
 */
#include "Classes/Utils/WebViewExtensions.hpp"

#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/ScrollView.hpp"

#include <vector>

namespace norvalix {
namespace {

void setScrolling(platform::ScrollView& scrollView, bool enabled) {
    scrollView.setScrollEnabled(enabled);
    scrollView.panGestureRecognizer()->setEnabled(enabled);
    scrollView.setBounces(enabled);
}

// The shared procedure of the three evaluations: `convert` gives the accepted value or nothing.
template <class T, class Convert>
platform::Task<std::optional<T>> evaluateAsync(platform::WebView& webView, const std::string& script, Convert convert) {
    platform::TaskCompletionSource<std::optional<T>> source;
    // The callback holds its own copy of the source, not a reference: the local one is destroyed
    // when this function returns, and the callback may run after that.
    webView.evaluateJavaScript(script, [source, convert](std::optional<nlohmann::json> value,
                                                         std::optional<platform::Error> error) mutable {
        // The error is looked at first and ends the callback, so a value delivered along with an
        // error is ignored.
        if (error) {
            source.trySetError(std::move(*error));
            return;
        }
        // `convert` is called only when there is a value to dereference. A JSON null does reach it
        // and fails its type test, so both cases end as nothing. For the string version, "x+1"
        // completes with that text and the number 7 with nothing.
        source.trySetResult(value ? convert(*value) : std::nullopt);
    });
    return source.task();
}

}  // namespace

void removeGestures(platform::WebViewBase& webView) {
    for (const auto& subview : webView.scrollView().subviews()) {
        // Matches are gathered first and removed after the loop, so that the recogniser list is
        // not changed while it is being walked.
        std::vector<const platform::GestureRecognizer*> doubleTaps;
        for (const auto& recognizer : subview->gestureRecognizers()) {
            auto* tap = dynamic_cast<const platform::TapGestureRecognizer*>(recognizer.get());
            if (tap && tap->numberOfTapsRequired() == 2 && tap->numberOfTouchesRequired() == 1) {
                doubleTaps.push_back(tap);
            }
        }
        for (const auto* tap : doubleTaps) subview->removeGestureRecognizer(tap);
    }
}

void setScrollEnabled(platform::WebView& webView, bool enabled) {
    setScrolling(webView.scrollView(), enabled);
    for (const auto& subview : webView.subviews()) {
        if (auto* scrollView = dynamic_cast<platform::ScrollView*>(subview.get())) setScrolling(*scrollView, enabled);
    }
}

platform::Task<std::optional<std::string>> evaluateJavascriptStringAsync(platform::WebView& webView,
                                                                         const std::string& script) {
    return evaluateAsync<std::string>(webView, script, [](const nlohmann::json& value) -> std::optional<std::string> {
        if (value.is_string()) return value.get<std::string>();
        return std::nullopt;
    });
}

platform::Task<std::optional<nlohmann::json>> evaluateJavascriptDictionaryAsync(platform::WebView& webView,
                                                                                const std::string& script) {
    return evaluateAsync<nlohmann::json>(webView, script, [](const nlohmann::json& value) -> std::optional<nlohmann::json> {
        if (value.is_object()) return value;
        return std::nullopt;
    });
}

platform::Task<std::optional<nlohmann::json>> evaluateJavascriptArrayAsync(platform::WebView& webView,
                                                                           const std::string& script) {
    return evaluateAsync<nlohmann::json>(webView, script, [](const nlohmann::json& value) -> std::optional<nlohmann::json> {
        if (value.is_array()) return value;
        return std::nullopt;
    });
}

}  // namespace norvalix
