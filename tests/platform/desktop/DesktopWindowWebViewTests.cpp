// Web views in the desktop window: each one's WebKit widget sits at its view's frame, follows
// moves, hiding and scrolling, leaves with its view, and the window's picture shows its page.
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/web/WebView.hpp"

#include "DesktopWindowTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;
using desktoptests::waitFor;
using platform::Color;
using platform::Point;
using platform::Rect;

// Checks that the GTK widget behind a web view keeps to its view's place in the window, takes the
// clicks on it and appears in the window's picture. The fixture puts a web view with an all-red
// page into a scroll view, waits for the load and keeps the engine's widget. The tests then change
// the kit's views and wait for the widget to follow, comparing in the kit's points. The delegate
// counts successes and failures apart, so that set-up stops waiting on either outcome and can tell
// them apart.
class LoadDelegate : public platform::WebViewNavigationDelegate {
public:
    void didFinish(platform::WebView&) override { ++finished; }
    void didFail(platform::WebView&, const platform::Error&) override { ++failed; }
    void didFailProvisionalNavigation(platform::WebView&, const platform::Error&) override { ++failed; }
    int finished = 0;
    int failed = 0;
};

// A page that is red to its edges.
constexpr const char* redPage =
    "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:#ff0000}</style></head>"
    "<body><script>window.clicks=0;document.addEventListener('click',function(){window.clicks++;});</script></body></html>";

class DesktopWindowWebViews : public desktoptests::DesktopWindowTest {
protected:
    void SetUp() override {
        DesktopWindowTest::SetUp();
        // A failed ASSERT in the base returns from the base's method alone, so it has to be asked
        // for here before `root` is used.
        if (HasFatalFailure()) return;
        // Comes before the web view is made, so that its engine is the WebKit one. The cast below
        // is to a reference and would throw for any other engine.
        platform::desktop::installWebKitPageEngines();
        scroll = std::make_shared<platform::ScrollView>(Rect{0, 100, 390, 400});
        scroll->setContentSize({390, 2000});
        web = std::make_shared<platform::WebView>(Rect{20, 50, 300, 200}, platform::WebViewConfiguration{});
        web->setNavigationDelegate(&delegate);
        root->view()->addSubview(scroll);
        scroll->addSubview(web);
        web->loadHTMLString(redPage, "");
        ASSERT_TRUE(waitFor([&] { return delegate.finished + delegate.failed > 0; }, 10s)) << "the page never loaded";
        ASSERT_EQ(delegate.failed, 0);
        widget = dynamic_cast<platform::desktop::WebKitPageEngine&>(web->engine()).widget();
    }

    void TearDown() override {
        // GoogleTest calls TearDown even after a failed SetUp, when `web` may still be null. The
        // web view goes before the desktop window that the base closes, and the factory is emptied
        // so that later tests do not get WebKit engines.
        if (web) web->setNavigationDelegate(nullptr);
        web.reset();
        scroll.reset();
        platform::web::setPageEngineFactory({});
        DesktopWindowTest::TearDown();
    }

    // `widget`'s bounds over the drawing area, in the kit's points.
    std::optional<Rect> boundsOf(GtkWidget* w) {
        graphene_rect_t bounds;
        // Fails when the widget and the drawing area have no common ancestor, as when the widget
        // has been taken out of the window.
        if (!gtk_widget_compute_bounds(w, desktop->drawingArea(), &bounds)) return std::nullopt;
        // At scale 0.5 a widget at (10, 75) of 150 by 100 becomes the rectangle (20, 150, 300,
        // 200).
        double s = desktop->scale();
        return Rect{bounds.origin.x / s, bounds.origin.y / s, bounds.size.width / s, bounds.size.height / s};
    }

    // Whether `w` covers `expected` (to a pixel of the window's scale).
    ::testing::AssertionResult sitsAt(GtkWidget* w, Rect expected) {
        auto bounds = boundsOf(w);
        if (!bounds) return ::testing::AssertionFailure() << "not in the window";
        // One window pixel expressed in points, since GTK places widgets on whole pixels: 2 points
        // at scale 0.5.
        double tolerance = 1 / desktop->scale();
        if (std::abs(bounds->minX() - expected.minX()) > tolerance || std::abs(bounds->minY() - expected.minY()) > tolerance ||
            std::abs(bounds->width() - expected.width()) > tolerance || std::abs(bounds->height() - expected.height()) > tolerance) {
            return ::testing::AssertionFailure() << "at " << bounds->minX() << "," << bounds->minY() << " " << bounds->width()
                                                 << "x" << bounds->height();
        }
        return ::testing::AssertionSuccess();
    }

    bool waitUntilAt(GtkWidget* w, Rect expected) {
        // Placement follows a change of the views with some delay, so the check is repeated while
        // the loop runs. Callers ask `sitsAt` once more on failure to print where the widget ended
        // up.
        return waitFor([&] { return static_cast<bool>(sitsAt(w, expected)); }, 5s);
    }

    LoadDelegate delegate;
    std::shared_ptr<platform::ScrollView> scroll;
    std::shared_ptr<platform::WebView> web;
    // A plain pointer with no reference taken, to be used while `web` is still held.
    GtkWidget* widget = nullptr;
};

TEST_F(DesktopWindowWebViews, TheWidgetSitsAtTheFrameAndFollowsMovesScrollingHidingAndLeaving) {
    // The scroll view starts at 100 and the web view 50 below that, so the widget belongs at 150
    // in the window.
    ASSERT_TRUE(waitUntilAt(widget, {20, 150, 300, 200})) << sitsAt(widget, {20, 150, 300, 200});
    // The box cuts the widget: it covers the visible part, while the widget inside keeps the full
    // size of the frame.
    GtkWidget* box = gtk_widget_get_parent(widget);
    ASSERT_NE(box, nullptr);

    // A click on the page goes to WebKit, not to the kit's views under it.
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    int kitTaps = 0;
    tap->addHandler([&](platform::GestureRecognizer&) { ++kitTaps; });
    scroll->addGestureRecognizer(tap);
    ASSERT_TRUE(click({170, 250}));
    std::optional<nlohmann::json> clicks;
    EXPECT_TRUE(waitFor([&] {
        // Takes up an answer that arrived after the previous round had ended. Scripts answer later
        // through the loop, so a round asks, waits for a value and compares it.
        if (clicks && *clicks == 1) return true;
        web->evaluateJavaScript("window.clicks", [&](std::optional<nlohmann::json> value, std::optional<platform::Error>) {
            clicks = value;
        });
        return waitFor([&] { return clicks.has_value(); }, 2s) && *clicks == 1;
    }, 5s)) << "the page never saw the click";
    // Asked after the page has counted the click, when the press has already been delivered.
    EXPECT_EQ(kitTaps, 0);

    web->setFrame({40, 60, 300, 200});
    EXPECT_TRUE(waitUntilAt(widget, {40, 160, 300, 200})) << sitsAt(widget, {40, 160, 300, 200});

    // Scrolled half out of the top of its scroll view: it moves up and is cut where the scroll
    // view begins.
    scroll->setContentOffset({0, 100});
    // 100 + 60 - 100 puts the widget's top at 60, 40 points above the scroll view. The box keeps
    // the remaining 160, from 100 to 260.
    EXPECT_TRUE(waitUntilAt(widget, {40, 60, 300, 200})) << sitsAt(widget, {40, 60, 300, 200});
    EXPECT_TRUE(sitsAt(box, {40, 100, 300, 160})) << "the visible part";

    scroll->setAlpha(0.5);
    // The alpha was set on the scroll view, so the box has to take up its ancestors' alpha as well
    // as the web view's own.
    EXPECT_TRUE(waitFor([&] { return std::abs(gtk_widget_get_opacity(box) - 0.5) < 0.01; }, 5s));
    scroll->setHidden(true);
    EXPECT_TRUE(waitFor([&] { return !gtk_widget_get_mapped(widget); }, 5s)) << "hidden with its scroll view";
    scroll->setHidden(false);
    EXPECT_TRUE(waitFor([&] { return gtk_widget_get_mapped(widget); }, 5s));
    // The web view ends at 260 in the content, so an offset of 400 leaves nothing of it to see,
    // and the widget is unmapped instead of cut to nothing.
    scroll->setContentOffset({0, 400});
    EXPECT_TRUE(waitFor([&] { return !gtk_widget_get_mapped(widget); }, 5s)) << "scrolled out of sight";

    web->removeFromSuperview();
    // `web` is still held by the fixture, so leaving the view tree takes the widget out without
    // ending the web view.
    EXPECT_TRUE(waitFor([&] { return gtk_widget_get_parent(widget) == nullptr; }, 5s)) << "taken out with its view";
}

TEST_F(DesktopWindowWebViews, TheWindowsPictureShowsThePageInTheFrameAndTheRendererElsewhere) {
    auto block = std::make_shared<platform::View>(Rect{20, 600, 100, 100});
    block->setBackgroundColor(Color::rgba(0, 0, 1));
    root->view()->addSubview(block);
    // A quarter of the page scrolled above the scroll view.
    scroll->setContentOffset({0, 100});
    ASSERT_TRUE(waitUntilAt(widget, {20, 50, 300, 200}));

    std::optional<platform::Image> picture;
    // Kept apart from `picture`, because the answer may come without an image; the wait then ends
    // at once and the next check fails.
    bool answered = false;
    desktop->snapshotWindow([&](std::optional<platform::Image> image) {
        picture = std::move(image);
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return answered; }, 10s));
    ASSERT_TRUE(picture);
    const double s = picture->scale();
    EXPECT_EQ(picture->size(), (platform::Size{390, 844}));
    // Takes points and reads the pixel there: at scale 0.5, (170, 150) is pixel (85, 75).
    auto at = [&](double x, double y) { return picture->pixel(int(x * s), int(y * s)); };
    EXPECT_EQ(at(170, 150), Color::rgba(1, 0, 0)) << "the page's ink inside the web view's visible part";
    // Five points from the page's left and bottom edges, which shows that the page fills its frame
    // and not just the middle.
    EXPECT_EQ(at(25, 245), Color::rgba(1, 0, 0));
    // Within the widget's frame, which starts at 50, but above the scroll view's top at 100, so
    // the root view's white shows.
    EXPECT_EQ(at(170, 75), Color::white(1)) << "the part above the scroll view is cut away";
    EXPECT_EQ(at(70, 650), Color::rgba(0, 0, 1)) << "the renderer's ink elsewhere";
    // Inside the scroll view but right of the web view, which ends at 320.
    EXPECT_EQ(at(360, 400), Color::white(1));
}

}  // namespace
