#pragma once
// One picture of a whole web page that is taller than its web view, for sharing a solution and
// for the feedback mail: the page is scrolled one view height at a time, the visible area is
// pictured at each position, and the pieces are stitched under the app's banner (55 points of
// #FF2341 with "SplashLogo.png" fitted into it). The canvas ends 5 points short of banner plus
// page, so the last 60 points of the page are not in the picture.
//
// A page does not scroll past its end, so the last, shorter piece is taken from the furthest
// scroll position (content height less view height) as the lower part of the view.
//
// Threads: `takeFullPageScreenshot` is called on the main queue while the web view is on screen.
// The pieces are taken one after the other on the main queue: each step scrolls, and pictures
// the view as delayed work once the settle delay has passed on the dispatch clock, so no thread
// waits meanwhile. The stitch runs on a global queue of background quality, which then scrolls
// the view back to the top through the main queue. The task completes on that background
// thread; a continuation with the default (immediate) executor runs there. The main queue must
// keep running meanwhile.
// Ownership: the steps hold the web view weakly; a view that is gone fails the next piece.
//
//   takeFullPageScreenshot(*webview).continueWith([](const platform::Task<platform::Image>& t) {
//       platform::DispatchQueue::main().async([picture = t.result() ? *t.result() : ...] { share(picture); });
//   }, platform::immediateExecutor());
#include "platform/foundation/Error.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/tasks/Task.hpp"
#include "platform/web/WebView.hpp"

#include <chrono>
#include <optional>
#include <vector>

namespace norvalix {

// The two ways the operation itself fails (a snapshot's own error is passed on as it is).
enum class SnapshotErrors {
    noImage = 0,                 // a snapshot gave neither a picture nor an error; or a web view of no height
    imageCompositionFailed = 1,  // the stitching canvas gave no picture (a canvas of no height)
};
inline constexpr const char* snapshotErrorsDomain = "SnapshotErrors";
platform::Error makeSnapshotError(SnapshotErrors error);
// Whether `error` is that case of SnapshotErrors.
bool isSnapshotError(const platform::Error& error, SnapshotErrors which);

// The pieces captured so far, in page order. Each step makes a new one; none is changed.
class IntermediateImagePiecesResult {
public:
    IntermediateImagePiecesResult() = default;
    explicit IntermediateImagePiecesResult(std::vector<platform::Image> images) : images_(std::move(images)) {}
    // The previous pieces followed by `next`.
    IntermediateImagePiecesResult adding(platform::Image next) const;
    const std::vector<platform::Image>& images() const { return images_; }

private:
    std::vector<platform::Image> images_;
};

struct FullPageScreenshot {
    static constexpr double bannerHeight = 55.0;
    static constexpr double logoInset = 5.0;
    // The canvas is this much shorter than banner plus page.
    static constexpr double canvasShortfall = 60.0;
    static constexpr const char* logoImageName = "SplashLogo.png";
    static platform::Color bannerColor() { return platform::Color::rgba(1.0, 35.0 / 255.0, 65.0 / 255.0, 1.0); }

    // One rectangle of the page to picture: its offset from the top and its height (points).
    struct Piece {
        double offset = 0;
        double height = 0;
        friend bool operator==(const Piece&, const Piece&) = default;
    };
    // The pieces of a page of `contentHeight` in a view of `viewHeight`: whole view heights
    // from the top, then the rest (its height rounded up) when the page is not a whole number of
    // view heights. Nothing when the view has no height or the page count is no finite number.
    static std::optional<std::vector<Piece>> plan(double contentHeight, double viewHeight);
    // The stitched picture: `width` x (contentHeight + banner - 60) points at `scale`, or at the
    // lower scale that keeps the canvas within Image::kMaxDimension pixels for a tall page; the
    // banner with `logo` fitted into it inset 5 points at top and bottom, piece i at
    // 55 + i x pieceHeight. Nothing when the canvas cannot be made (no height, no width).
    static std::optional<platform::Image> compose(const std::vector<platform::Image>& pieces, double width,
                                                  double contentHeight, double pieceHeight,
                                                  const std::optional<platform::Image>& logo, double scale);
};

// The operation itself. `settleDelay` is how long a step lets pass on the dispatch clock after
// scrolling before it pictures the page, so that the page has drawn at its new position.
platform::Task<platform::Image> takeFullPageScreenshot(platform::WebView& webView,
                                                       std::chrono::microseconds settleDelay = std::chrono::microseconds(200000));

}  // namespace norvalix
