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
// A view whose own load is a local file (a file URL, or an HTML text with a file base) shows a
// local page, and keeps to its files (LocalPage.hpp): the folder it was granted, or the one file.
// Every navigation of the page is first offered to the view's delegate, which takes the page's
// routes; of those it lets through, only the files of the page load, and every other one is
// refused (another site, another folder, a file named through an escaped slash, "about:blank").
// The engine cannot tell a frame's navigation from the main frame's, so frames keep to the same
// files. While the view shows anything else than its own page (it should never), the view runs
// no script in it and offers the delegate nothing of it, so the app answers, and hands its data,
// only to its own page. A refused navigation is a console line ("Web view: refused ...").
// Each own load sets the files anew; a load of anything else than a local
// file (a web address, a text without a file base) leaves the view free to go anywhere.
//
// Thread: main queue only. Ownership: the view owns the engine, the scroll view and the content
// view; calls the engine queued for a view that is gone are dropped with the engine.
//
//   auto webView = std::make_shared<platform::WebView>(frame, platform::WebViewConfiguration{});
//   webView->scrollView().setBounces(false);
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/View.hpp"
#include "platform/web/LocalPage.hpp"
#include "platform/web/PageEngine.hpp"

#include <functional>
#include <memory>
#include <optional>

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

    // The view's own load is about to start: its page is the local page of `files`, or, with
    // nothing, a page that may go anywhere.
    void beginOwnLoad(std::optional<web::LocalPageFiles> files) { localPage_ = std::move(files); }
    // Whether the page shown is the view's own: its local page's file, or anything when the view
    // has no local page (or shows nothing yet).
    bool showsOwnPage() const;
    // Whether `request`, which the delegate let through, may load: the view's own loads, and
    // otherwise, for a view with a local page, only that page's files.
    bool mayLoad(const web::NavigationRequest& request) const;
    // Says on the console that a navigation of the page to `url` was refused: it is not one of
    // the page's files, or the page shown is not the view's own.
    static void noteRefusedNavigation(const std::string& url);
    // Hands `done` the failure of a script that was not run because the page shown is not the
    // view's own, on the main queue (dropped when the view is gone by then).
    void failNotOwnPage(std::function<void(const Error&)> done);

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
    std::optional<web::LocalPageFiles> localPage_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
