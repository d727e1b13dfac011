#pragma once
// What the two web views share: the page engine that runs their page, and the page's scroll view.
//
// The view owns its engine (made by `web::makePageEngine()` when it is built) and is the engine's
// client. The engine lays the page out to the view's size: the size reaches it at every layout
// pass of the view and before every load, evaluation and snapshot. The scroll view covers the
// view: its content size follows the page's, an offset set on it in code scrolls the page, and
// the page's own scrolling moves its offset (without being sent back to the page). Inside the
// scroll view, the content view stands for the page's content and holds the page's default
// gesture recogniser: a one-finger double tap that zooms.
//
// Thread: main queue only. Ownership: the view owns the engine, the scroll view and the content
// view; calls the engine queued for a view that is gone are dropped with the engine.
//
//   auto webView = std::make_shared<platform::WebView>(frame, platform::WebViewConfiguration{});
//   webView->scrollView().setBounces(false);
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/View.hpp"
#include "platform/web/PageEngine.hpp"

#include <memory>

namespace platform {

class WebViewBase;

// The page's scroll view: an offset set in code is handed to the page.
class WebScrollView final : public ScrollView {
public:
    explicit WebScrollView(WebViewBase& webView);

protected:
    void didChangeContentOffset() override;

private:
    friend class WebViewBase;
    WebViewBase& webView_;
    bool followingPage_ = false;  // the offset comes from the page: nothing to send back
};

class WebViewBase : public View, private web::PageEngineClient {
public:
    ~WebViewBase() override;

    web::PageEngine& engine() const { return *engine_; }
    ScrollView& scrollView() const { return *scrollView_; }
    // The view standing for the page's content (a direct subview of the scroll view).
    View& contentView() const { return *contentView_; }

    void layoutSubviews() override;

protected:
    explicit WebViewBase(Rect frame);

    // Hands the view's size to the engine when it changed since the last time.
    void updateViewportSize();

private:
    friend class WebScrollView;

    // The navigation and load calls belong to each kind of web view.
    void decideNavigation(const web::NavigationRequest& request,
                          std::function<void(web::NavigationDecision)> decide) override = 0;
    void didFinishLoad() override = 0;
    void didFailLoad(const Error& error, bool provisional) override = 0;
    void contentSizeDidChange(Size size) override;
    void scrollOffsetDidChange(Point offset) override;

    std::unique_ptr<web::PageEngine> engine_;
    std::shared_ptr<WebScrollView> scrollView_;
    std::shared_ptr<View> contentView_;
    std::optional<Size> viewportSize_;
};

}  // namespace platform
