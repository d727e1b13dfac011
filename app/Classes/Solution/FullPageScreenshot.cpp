/*
 * Builds one tall picture of a scrolling page in three stages: `plan` cuts the page height into
 * rectangles, a chain of tasks scrolls to each and pictures it, and `compose` stitches the results
 * under the banner. The chain hands a shared, unchanging list of pictures from link to link, each
 * link producing a list one longer. Scrolling and picturing happen on the main queue because there
 * is one view with one scroll position; the stitch works from values captured beforehand.
 */
#include "Classes/Solution/FullPageScreenshot.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/graphics/Canvas.hpp"
#include "platform/ui/Screen.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace norvalix {

namespace {

using Pieces = std::shared_ptr<const IntermediateImagePiecesResult>;

// On the main queue: scrolls to `offset` and, once the page has had `settleDelay` to draw there,
// pictures `height` points of the view from `top` down, after the pieces of `previous`. Nothing
// waits meanwhile: the picture is delayed work on the main queue.
platform::Task<Pieces> capturePiece(platform::WeakResponder weakView, double offset, double top, double height,
                                    double width, const Pieces& previous, std::chrono::microseconds settleDelay) {
    // Both callbacks below hold the source, so whichever one ends the step completes the task
    // returned here.
    platform::TaskCompletionSource<Pieces> source;
    // A view that is gone is not reported here: the delayed block looks again, since the view can
    // also go away during the delay, and fails the step there.
    if (auto* view = static_cast<platform::WebView*>(weakView.get())) {
        view->scrollView().setContentOffset(platform::Point{0, offset}, false);
    }
    platform::DispatchQueue::main().asyncAfter(settleDelay, [source, weakView, top, height, width, previous]() mutable {
        auto* view = static_cast<platform::WebView*>(weakView.get());
        if (view == nullptr) {
            source.trySetError(makeSnapshotError(SnapshotErrors::noImage));
            return;
        }
        platform::SnapshotConfiguration configuration;
        // The rectangle is in the view's coordinates, not the page's, so `top` is 0 except where
        // the scroll stopped short of the piece's offset.
        configuration.rect = platform::Rect(0, top, width, height);
        view->takeSnapshot(configuration, [source, previous](std::optional<platform::Image> image,
                                                             std::optional<platform::Error> error) mutable {
            // The error is looked at first, so a picture that came along with an error is not
            // used.
            if (error) {
                source.trySetError(*error);
            } else if (image) {
                source.trySetResult(std::make_shared<const IntermediateImagePiecesResult>(previous->adding(*image)));
            } else {
                source.trySetError(makeSnapshotError(SnapshotErrors::noImage));
            }
        });
    });
    return source.task();
}

}  // namespace

platform::Error makeSnapshotError(SnapshotErrors error) {
    return platform::Error(snapshotErrorsDomain, static_cast<long>(error));
}

// The domain is compared too, because the codes are just 0 and 1 and another domain may use the
// same numbers.
bool isSnapshotError(const platform::Error& error, SnapshotErrors which) {
    return error.domain == snapshotErrorsDomain && error.code == static_cast<long>(which);
}

// Copies the list before appending, so a step that still holds the earlier list sees no change.
IntermediateImagePiecesResult IntermediateImagePiecesResult::adding(platform::Image next) const {
    std::vector<platform::Image> images = images_;
    images.push_back(std::move(next));
    return IntermediateImagePiecesResult(std::move(images));
}

std::optional<std::vector<FullPageScreenshot::Piece>> FullPageScreenshot::plan(double contentHeight, double viewHeight) {
    // Written as a negated comparison so that a NaN view height is refused as well as zero and
    // negative ones.
    if (!(viewHeight > 0) || !std::isfinite(contentHeight)) return std::nullopt;
    const double pages = contentHeight / viewHeight;
    // Two finite heights can still divide to infinity when the view height is tiny, and the loop
    // below would then never end. A content height of 0 passes and gives an empty list, not
    // nothing.
    if (!std::isfinite(pages) || pages < 0) return std::nullopt;
    const double whole = std::floor(pages);
    std::vector<Piece> pieces;
    for (double i = 0; i < whole; i += 1) pieces.push_back(Piece{i * viewHeight, viewHeight});
    const double fraction = pages - whole;
    if (fraction > 0) {
        // For a page of 1500 in a view of 600, `pages` is 2.5: whole pieces start at 0 and 600,
        // and the rest starts at 1500 - 300 = 1200 with height 300.
        const double offset = pages * viewHeight - fraction * viewHeight;
        pieces.push_back(Piece{offset, std::ceil(contentHeight - offset)});
    }
    return pieces;
}

std::optional<platform::Image> FullPageScreenshot::compose(const std::vector<platform::Image>& pieces, double width,
                                                           double contentHeight, double pieceHeight,
                                                           const std::optional<platform::Image>& logo, double scale) {
    // A page of 1500 gives 1500 + 55 - 60 = 1495 points. A page of 5 points or less leaves no
    // height and so no picture.
    const double height = contentHeight + bannerHeight - canvasShortfall;
    if (!(height > 0) || !(width > 0)) return std::nullopt;
    // A page too tall for a canvas at the screen's scale is pictured at the scale that fits.
    const double largest = static_cast<double>(platform::Image::kMaxDimension) / std::max(width, height);
    // The pixel limit divided by the longer side is the most pixels a point may take. A scale of
    // zero or below counts as 1.
    const double pictureScale = std::min(scale > 0 ? scale : 1, largest);
    auto canvas = platform::Canvas::begin(platform::Size{width, height}, platform::Canvas::Opacity::transparent, pictureScale);
    if (!canvas) return std::nullopt;
    canvas->setFillColor(bannerColor());
    canvas->setStrokeColor(bannerColor());
    canvas->fillRect(platform::Rect(0, 0, width, bannerHeight));
    if (logo) {
        // The logo gets 55 - 2 x 5 = 45 points of height; without a logo the banner stays plain.
        canvas->drawImage(*logo, platform::Rect(0, logoInset, width, bannerHeight - 2 * logoInset),
                          platform::ImageContentMode::aspectFit);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Placement goes by index, which holds because every piece before the last is a full
        // `pieceHeight` tall. With 600-point pieces the third lands at 55 + 1200 = 1255.
        canvas->drawImage(pieces[i], platform::Point{0, bannerHeight + static_cast<double>(i) * pieceHeight});
    }
    return canvas->makeImage();
}

platform::Task<platform::Image> takeFullPageScreenshot(platform::WebView& webView, std::chrono::microseconds settleDelay) {
    platform::Executor& mainQueue = platform::DispatchQueue::main();
    platform::Executor& background = platform::DispatchQueue::global(platform::QualityOfService::background);
    // The geometry is read once, here, and every step of the chain works from it.
    const double contentHeight = webView.scrollView().contentSize().height;
    const platform::Rect frame = webView.frame();
    const double width = frame.size.width;
    const double viewHeight = frame.size.height;
    const auto pieces = FullPageScreenshot::plan(contentHeight, viewHeight);
    // A view of no height has no page count: there is nothing to picture.
    if (!pieces) return platform::Task<platform::Image>::fromError(makeSnapshotError(SnapshotErrors::noImage));

    const double scale = platform::Screen::main().scale();
    std::optional<platform::Image> logo = platform::Image::named(FullPageScreenshot::logoImageName,
                                                                 platform::Bundle::main(), scale);
    const platform::WeakResponder weakView = webView.weak();

    // An already completed task with an empty list gives the first step a predecessor, so the loop
    // treats all pieces alike.
    platform::Task<Pieces> chain =
        platform::Task<Pieces>::fromResult(std::make_shared<const IntermediateImagePiecesResult>());
    for (const auto& piece : *pieces) {
        // A page does not scroll past its end: the last, shorter piece is pictured at the bottom
        // of the view, from the furthest position the page takes.
        const double scrollTo = std::max(0.0, std::min(piece.offset, contentHeight - viewHeight));
        // Page 1500, view 600: the last piece is at 1200 but the scroll stops at 900, so it is
        // pictured from 300 down. A page of 400 scrolls to 0, with `top` 0.
        const double top = piece.offset - scrollTo;
        // Each step is hung on the one before; run side by side, they would move the same scroll
        // position under each other.
        chain = chain.onSuccess(
            [weakView, piece, scrollTo, top, width, settleDelay](const Pieces& previous) {
                return capturePiece(weakView, scrollTo, top, piece.height, width, previous, settleDelay);
            },
            mainQueue);
    }
    // Read again once the pieces are planned, as the stitch measures the page it was given.
    const double finalContentHeight = webView.scrollView().contentSize().height;
    // The canvas height comes from the second reading, while the spacing of the pieces keeps the
    // view height they were planned with.
    return chain.onSuccess(
        [weakView, width, finalContentHeight, viewHeight, logo, scale](const Pieces& taken) {
            auto picture = FullPageScreenshot::compose(taken->images(), width, finalContentHeight, viewHeight, logo, scale);
            // Scrolling belongs on the main queue, and this runs in the background. It is queued
            // before the picture is checked, so the view also returns to the top when the stitch
            // fails.
            platform::DispatchQueue::main().async([weakView] {
                if (auto* view = static_cast<platform::WebView*>(weakView.get())) {
                    view->scrollView().setContentOffset(platform::Point{0, 0}, false);
                }
            });
            if (!picture) {
                return platform::Task<platform::Image>::fromError(makeSnapshotError(SnapshotErrors::imageCompositionFailed));
            }
            return platform::Task<platform::Image>::fromResult(std::move(*picture));
        },
        background);
}

}  // namespace norvalix
