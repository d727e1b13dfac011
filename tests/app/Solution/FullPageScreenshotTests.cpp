// The full-page picture on the scripted page engine: which rectangles of the page are pictured
// at which scroll positions, how the pieces are stitched under the banner, and how it fails.
#include "Classes/Solution/FullPageScreenshot.hpp"

#include "platform/ui/Screen.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

using norvalix::FullPageScreenshot;
using norvalix::SnapshotErrors;
using Piece = FullPageScreenshot::Piece;
using platform::web::ScriptedPageEngine;

bool near(const platform::Color& a, const platform::Color& b) {
    return std::abs(a.red - b.red) < 0.02 && std::abs(a.green - b.green) < 0.02 && std::abs(a.blue - b.blue) < 0.02 &&
           std::abs(a.alpha - b.alpha) < 0.02;
}

// The colour of the picture at a point (points), read at its scale.
platform::Color at(const platform::Image& image, double x, double y) {
    return image.pixel(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale()));
}

TEST(FullPageScreenshotPlan, WholeViewHeightsFromTheTopThenTheRestRoundedUp) {
    struct Case {
        double content;
        double view;
        std::optional<std::vector<Piece>> pieces;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {250.4, 500, std::vector<Piece>{{0, 251}}},                               // shorter than the view
        {1500, 500, std::vector<Piece>{{0, 500}, {500, 500}, {1000, 500}}},       // exactly three views
        {1250, 500, std::vector<Piece>{{0, 500}, {500, 500}, {1000, 250}}},       // two and a half
        {1000.2, 400, std::vector<Piece>{{0, 400}, {400, 400}, {800, 201}}},      // a partial piece rounded up
        {0, 500, std::vector<Piece>{}},                                          // an empty page
        {1000, 0, std::nullopt},                                                 // a view of no height
        {1000, -3, std::nullopt},
        {inf, 500, std::nullopt},
        {std::nan(""), 500, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FullPageScreenshot::plan(c.content, c.view), c.pieces) << c.content << " in " << c.view;
    }
}

TEST(FullPageScreenshotCompose, PiecesGoUnderTheBannerAndTheCanvasEndsShortOfThePage) {
    const auto red = platform::Color::rgba(1, 0, 0, 1);
    const auto green = platform::Color::rgba(0, 1, 0, 1);
    const auto blue = platform::Color::rgba(0, 0, 1, 1);
    const auto white = platform::Color::rgba(1, 1, 1, 1);
    // A page of 250 points in a view of 100: two whole pieces and one of 50.
    const std::vector<platform::Image> pieces = {*platform::Image::withColor(red, {120, 100}, 2),
                                                 *platform::Image::withColor(green, {120, 100}, 2),
                                                 *platform::Image::withColor(blue, {120, 50}, 2)};
    const auto logo = platform::Image::withColor(white, {30, 30}, 2);
    const auto picture = FullPageScreenshot::compose(pieces, 120, 250, 100, logo, 2);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size(), (platform::Size{120, 245}));
    EXPECT_DOUBLE_EQ(picture->scale(), 2);

    EXPECT_TRUE(near(at(*picture, 2, 2), FullPageScreenshot::bannerColor()));
    EXPECT_TRUE(near(at(*picture, 2, 52), FullPageScreenshot::bannerColor()));
    // The logo, fitted into the banner less 5 points at top and bottom: 45 x 45 in the middle.
    EXPECT_TRUE(near(at(*picture, 60, 27), white));
    EXPECT_TRUE(near(at(*picture, 60, 6), white));
    EXPECT_TRUE(near(at(*picture, 60, 3), FullPageScreenshot::bannerColor()));
    EXPECT_TRUE(near(at(*picture, 30, 27), FullPageScreenshot::bannerColor()));
    EXPECT_TRUE(near(at(*picture, 10, 56), red));
    EXPECT_TRUE(near(at(*picture, 10, 154), red));
    EXPECT_TRUE(near(at(*picture, 10, 156), green));
    // The canvas ends 60 points before the page does: the second piece reaches its bottom row
    // and the last piece is not in the picture.
    EXPECT_TRUE(near(at(*picture, 10, 244.6), green));
    EXPECT_FALSE(near(at(*picture, 10, 244.6), blue));

    // A canvas of no height (a page of 5 points or less) gives nothing.
    EXPECT_FALSE(FullPageScreenshot::compose({}, 120, 5, 100, logo, 2).has_value());
    EXPECT_FALSE(FullPageScreenshot::compose({}, 120, 0, 100, logo, 2).has_value());
    EXPECT_TRUE(FullPageScreenshot::compose({}, 120, 6, 100, std::nullopt, 2).has_value());
}

// A page of any height gets its picture: one too tall for a canvas at the screen's scale is
// pictured at the scale that fits, its pieces still in place.
TEST(FullPageScreenshotCompose, ATallPageIsPicturedAtALowerScale) {
    const auto red = platform::Color::rgba(1, 0, 0, 1);
    const auto green = platform::Color::rgba(0, 1, 0, 1);
    for (double content : {8200.0, 8250.0, 20000.0, 200000.0}) {
        SCOPED_TRACE(content);
        const std::vector<platform::Image> pieces = {*platform::Image::withColor(red, {375, 600}, 2),
                                                     *platform::Image::withColor(green, {375, 600}, 2)};
        const auto picture = FullPageScreenshot::compose(pieces, 375, content, 600, std::nullopt, 2);
        ASSERT_TRUE(picture.has_value());
        // At a lower scale a whole number of pixels covers the page: within a pixel of its size.
        EXPECT_NEAR(picture->size().width, 375, 1 / picture->scale());
        EXPECT_NEAR(picture->size().height, content - 5, 1 / picture->scale());
        EXPECT_LE(picture->pixelHeight(), platform::Image::kMaxDimension);
        EXPECT_LE(picture->scale(), 2);
        if (content * 2 <= platform::Image::kMaxDimension) {
            EXPECT_DOUBLE_EQ(picture->scale(), 2);
        }
        EXPECT_TRUE(near(at(*picture, 187, 55 + 300), red));
        EXPECT_TRUE(near(at(*picture, 187, 55 + 900), green));
    }
}

class FullPageScreenshotTest : public ::testing::Test {
protected:
    FullPageScreenshotTest() {
        webView = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 400), platform::WebViewConfiguration{});
        ui.window().addSubview(webView);
        webView->loadHTMLString("<p>page</p>", "");
        EXPECT_TRUE(platform::uitest::pumpUntil([&] { return !page().isLoading() && page().isQuiet(); }));
    }
    ScriptedPageEngine& page() { return *ScriptedPageEngine::of(*webView); }
    void setContentHeight(double height) {
        page().setPageContentSize({320, height});
        EXPECT_TRUE(platform::uitest::pumpUntil([&] { return webView->scrollView().contentSize().height == height; }));
    }
    // Takes the picture and waits for the task, pumping the main queue meanwhile.
    platform::Task<platform::Image> take() {
        auto task = norvalix::takeFullPageScreenshot(*webView, std::chrono::microseconds(0));
        auto finished = std::make_shared<std::atomic<bool>>(false);
        task.continueWith([finished](const platform::Task<platform::Image>&) { *finished = true; },
                          platform::immediateExecutor());
        EXPECT_TRUE(platform::uitest::pumpUntil([&] { return finished->load(); }));
        // The last scroll back to the top follows on the main queue.
        ui.pump();
        return task;
    }
    std::vector<platform::Rect> snapshotRects() {
        std::vector<platform::Rect> rects;
        for (const auto& s : page().snapshots()) rects.push_back(s.rect);
        return rects;
    }

    platform::uitest::UITestEnvironment ui;
    std::shared_ptr<platform::WebView> webView;
};

TEST_F(FullPageScreenshotTest, ALongPageIsPicturedPieceByPieceAndScrolledBackToTheTop) {
    setContentHeight(1000);
    page().setSnapshotColor(platform::Color::rgba(0, 0, 1, 1));
    const auto task = take();
    ASSERT_FALSE(task.isFaulted()) << task.error()->description();
    ASSERT_NE(task.result(), nullptr);
    // The last piece (800 to 1000) from the furthest position the page scrolls to (600), as the
    // lower half of the view. The page starts at the top: the first piece needs no scroll.
    EXPECT_EQ(snapshotRects(), (std::vector<platform::Rect>{{0, 0, 320, 400}, {0, 0, 320, 400}, {0, 200, 320, 200}}));
    EXPECT_EQ(page().scrollOffsetsSet(), (std::vector<platform::Point>{{0, 400}, {0, 600}, {0, 0}}));
    EXPECT_EQ(webView->scrollView().contentOffset(), (platform::Point{0, 0}));
    const platform::Image& picture = *task.result();
    EXPECT_EQ(picture.size(), (platform::Size{320, 995}));
    EXPECT_DOUBLE_EQ(picture.scale(), platform::Screen::main().scale());
    EXPECT_TRUE(near(at(picture, 5, 5), FullPageScreenshot::bannerColor()));
    EXPECT_TRUE(near(at(picture, 5, 60), platform::Color::rgba(0, 0, 1, 1)));
    EXPECT_TRUE(near(at(picture, 5, 990), platform::Color::rgba(0, 0, 1, 1)));
}

TEST_F(FullPageScreenshotTest, EachPieceIsPicturedOnceItsSettleDelayHasPassedOnTheDispatchClock) {
    setContentHeight(1000);
    page().setSnapshotColor(platform::Color::rgba(0, 0, 1, 1));
    // Far longer than any test could wait: only the dispatch clock can let it pass.
    const auto settle = std::chrono::minutes(10);
    auto task = norvalix::takeFullPageScreenshot(*webView, settle);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    task.continueWith([finished](const platform::Task<platform::Image>&) { *finished = true; },
                      platform::immediateExecutor());

    // Each step scrolls at once and pictures the view only when the delay is over; the main
    // queue keeps running meanwhile.
    const std::vector<std::size_t> scrollsBefore = {0, 1, 2};
    for (std::size_t piece = 0; piece < 3; ++piece) {
        SCOPED_TRACE(piece);
        ui.pump();
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return page().scrollOffsetsSet().size() == scrollsBefore[piece]; }));
        ui.advance(settle - std::chrono::milliseconds(1));
        ui.pump();
        EXPECT_EQ(page().snapshots().size(), piece);
        ui.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return page().snapshots().size() == piece + 1; }));
    }
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return finished->load(); }));
    ui.pump();
    ASSERT_FALSE(task.isFaulted()) << task.error()->description();
    EXPECT_EQ(snapshotRects(), (std::vector<platform::Rect>{{0, 0, 320, 400}, {0, 0, 320, 400}, {0, 200, 320, 200}}));
    EXPECT_EQ(page().scrollOffsetsSet(), (std::vector<platform::Point>{{0, 400}, {0, 600}, {0, 0}}));
    EXPECT_EQ(task.result()->size(), (platform::Size{320, 995}));
    EXPECT_TRUE(near(at(*task.result(), 5, 990), platform::Color::rgba(0, 0, 1, 1)));
}

TEST_F(FullPageScreenshotTest, AFailedPieceEndsTheChainWhereThePageStands) {
    setContentHeight(1000);
    page().setSnapshotError(platform::Error("WKErrorDomain", 1));
    const auto task = take();
    ASSERT_TRUE(task.isFaulted());
    EXPECT_EQ(task.error()->domain, "WKErrorDomain");
    EXPECT_EQ(page().snapshots().size(), 1u);
    // Nothing more is scrolled: the page stays at the failed piece.
    EXPECT_TRUE(page().scrollOffsetsSet().empty());
}

TEST_F(FullPageScreenshotTest, NoHeightFailsWithNoImageAndATinyPageWithTheComposition) {
    setContentHeight(3);
    auto tiny = take();
    ASSERT_TRUE(tiny.isFaulted());
    EXPECT_TRUE(norvalix::isSnapshotError(*tiny.error(), SnapshotErrors::imageCompositionFailed))
        << tiny.error()->description();
    EXPECT_EQ(snapshotRects(), (std::vector<platform::Rect>{{0, 0, 320, 3}}));

    webView->setFrame(platform::Rect(0, 0, 320, 0));
    auto flat = take();
    ASSERT_TRUE(flat.isFaulted());
    EXPECT_TRUE(norvalix::isSnapshotError(*flat.error(), SnapshotErrors::noImage)) << flat.error()->description();
    EXPECT_EQ(page().snapshots().size(), 1u);
    EXPECT_EQ(static_cast<long>(SnapshotErrors::noImage), 0);
    EXPECT_EQ(static_cast<long>(SnapshotErrors::imageCompositionFailed), 1);
}

}  // namespace
