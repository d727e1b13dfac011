#pragma once
// The web view that a nib can hold: the notebook screen's, the solution screen's and the cheat
// sheets'. It keeps no state; only its construction differs from the web view's.
//
// - From a nib (the class is registered as "WKWebView_IBWrapper"; the no-argument constructor is
//   the nib's): the nib's archived settings are not read. The view has JavaScript enabled, the
//   character selection granularity and an empty frame, and does not turn its autoresizing mask
//   into constraints, so the nib's constraints place it.
// - From code (frame, configuration): both go to the web view unchanged.
//
// Thread: main queue only.
//
//   auto webView = platform::WebView::fromNib(nib, archive, "WKWebView_IBWrapper");
#include "platform/web/WebView.hpp"

namespace norvalix {

class WKWebView_IBWrapper : public platform::WebView {
public:
    WKWebView_IBWrapper();
    WKWebView_IBWrapper(platform::Rect frame, platform::WebViewConfiguration configuration);

    // The archive is not read (see above).
    void decode(const platform::WebViewArchive& archive) override;
};

}  // namespace norvalix
