/*
 * Keeps a scroll view and the page engine in step, in both directions, and decides which page
 * counts as the view's own. Offsets set on the scroll view go to the engine, while offsets and
 * content sizes the engine reports go to the scroll view. `localPage_` limits which URLs the page
 * may move to, and `viewportSize_` remembers the last size sent.
 */
#include "platform/web/WebViewBase.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/UIThread.hpp"

namespace platform {

WebScrollView::WebScrollView(WebViewBase& webView) : webView_(webView) {}

void WebScrollView::didChangeContentOffset() {
    if (!followingPage_) webView_.engine().setScrollOffset(contentOffset());
}

WebViewBase::WebViewBase(Rect frame) : View(frame), engine_(web::makePageEngine()) {
    requireMainThread("WebViewBase");
    scrollView_ = std::make_shared<WebScrollView>(*this);
    scrollView_->setFrame(Rect{{0, 0}, frame.size});
    scrollView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    addSubview(scrollView_);

    contentView_ = std::make_shared<View>(Rect{{0, 0}, frame.size});
    auto zoom = std::make_shared<TapGestureRecognizer>();
    zoom->setNumberOfTapsRequired(2);
    zoom->setNumberOfTouchesRequired(1);
    zoom->name = "page zoom";
    contentView_->addGestureRecognizer(std::move(zoom));
    scrollView_->addSubview(contentView_);

    // Set after both child views exist, because the size and scroll callbacks dereference them.
    engine_->setClient(this);
    updateViewportSize();
}

WebViewBase::~WebViewBase() {
    *alive_ = false;
    engine_->setClient(nullptr);
}

void WebViewBase::updateViewportSize() {
    Size size = bounds().size;
    if (viewportSize_ == size) return;
    viewportSize_ = size;
    engine_->setViewportSize(size);
}

bool WebViewBase::showsOwnPage() const {
    // Without a local page no limit applies. With one, an empty URL still counts as the view's
    // own, since no page is shown yet.
    if (!localPage_) return true;
    const std::string shown = engine_->currentURL();
    return shown.empty() || localPage_->holds(shown);
}

bool WebViewBase::mayLoad(const web::NavigationRequest& request) const {
    return request.ownLoad || !localPage_ || localPage_->holds(request.url);
}

void WebViewBase::noteRefusedNavigation(const std::string& url) {
    consolePrint("Web view: refused a navigation away from its local page to " + url);
}

void WebViewBase::failNotOwnPage(std::function<void(const Error&)> done) {
    if (!done) return;
    // Posted so that the caller does not hear the failure from inside its own call; the block
    // shares `alive_`, so it can still read the flag after the view is destroyed.
    DispatchQueue::main().async([alive = alive_, done = std::move(done)] {
        if (*alive) {
            done(Error::withDescription(web::javaScriptErrorDomain, web::javaScriptFrameNotTheViewsPage,
                                        "The page shown is not the web view's own page"));
        }
    });
}

void WebViewBase::layoutSubviews() {
    Rect b = bounds();
    if (scrollView_->frame() != b) scrollView_->setFrame(b);
    updateViewportSize();
}

void WebViewBase::contentSizeDidChange(Size size) {
    scrollView_->setContentSize(size);
    Rect content = contentView_->frame();
    contentView_->setFrame(Rect{content.origin, size});
}

void WebViewBase::scrollOffsetDidChange(Point offset) {
    // Raised around the update so that `didChangeContentOffset` does not send the page's own
    // offset back to the engine.
    scrollView_->followingPage_ = true;
    scrollView_->setContentOffset(offset);
    scrollView_->followingPage_ = false;
}

}  // namespace platform
