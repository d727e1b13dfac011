// The solution screen's sharing, feedback mail and banner ad: the parts around its page.
#include "Classes/AdsInformation.hpp"
#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Interfaces/InterfaceDisplayConfigurationType.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Solution/FullPageScreenshot.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Utils/Feedback.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/WebSolverLinks.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/Application.hpp"

namespace norvalix {

namespace {

// The override is one static for the whole process, shared by all solution screens. While it is
// empty, value_or(true) lets pictures be taken; setting it back to nullopt restores that.
std::optional<bool>& snapshotsOverride() {
    static std::optional<bool> value;
    return value;
}

}  // namespace

bool SolutionScreen::pageSnapshotsAvailable() { return snapshotsOverride().value_or(true); }

void SolutionScreen::setPageSnapshotsAvailableForTesting(std::optional<bool> available) {
    snapshotsOverride() = available;
}

std::string SolutionScreen::getLinkToSolution() {
    return webSolverLinkOfEncodedProblem(application_.networking().urlEncode(currentExpression_.value_or("")));
}

void SolutionScreen::share() {
    // Without page pictures the share sheet offers a link to the web solver instead, which needs
    // no web view.
    if (!pageSnapshotsAvailable()) {
        presentShareSheet({platform::ActivityItem::withURL(getLinkToSolution())});
        return;
    }
    if (!webview_) return;
    // The callback can hold a plain this because takePagePicture looks the screen up through a
    // weak reference and calls back only if it is still there.
    takePagePicture([this](const std::optional<platform::Image>& image) {
        if (image) {
            presentShareSheet({platform::ActivityItem::withImage(std::make_shared<const platform::Image>(*image))});
        } else {
            presentAlert(std::nullopt, LocalizationMacro::Localize(pictureFailedKey), platform::AlertActionStyle::cancel, {},
                         true);
        }
    });
}

void SolutionScreen::takePagePicture(std::function<void(const std::optional<platform::Image>&)> done) {
    // The picture scrolls the page: a second one at the same time would picture the scrolls of
    // the first. A request while one is being made is ignored.
    if (pictureInProgress_) return;
    // The flag and the opaque cover go on together here and come off together on the main queue,
    // whether the picture succeeded or not. The cover hides the scrolling from the user.
    pictureInProgress_ = true;
    setHidden(screenshotLoader_.get(), false);
    takeFullPageScreenshot(*webview_, screenshotSettleDelay_)
        .continueWith(
            [self = weak(), done = std::move(done)](const platform::Task<platform::Image>& picture) {
                // On the snapshot's thread: everything else belongs to the main queue.
                std::optional<platform::Image> image;
                // A failed task has no result, so the image stays empty; that is how callers learn
                // of the failure.
                if (const auto* result = picture.result()) image = *result;
                platform::DispatchQueue::main().async([self, done, image = std::move(image), error = picture.error()] {
                    auto* responder = self.get();
                    // With the screen gone there is nobody to tell: done is dropped, not called
                    // with an empty image.
                    if (responder == nullptr) return;
                    auto& screen = *static_cast<SolutionScreen*>(responder);
                    if (!image && error) screen.application_.crashReporter().recordError(*error);
                    screen.pictureInProgress_ = false;
                    screen.setHidden(screen.screenshotLoader_.get(), true);
                    done(image);
                });
            },
            platform::immediateExecutor());
}

void SolutionScreen::presentShareSheet(std::vector<platform::ActivityItem> items) {
    auto sheet = std::make_shared<platform::ActivityViewController>(std::move(items), std::vector<std::string>{});
    // On an iPad a share sheet is a popover and needs an anchor, so it is tied to the share
    // button. Where there is no popover controller the step is skipped.
    if (auto* popover = sheet->popoverPresentationController()) {
        popover->setBarButtonItem(navigationItem().rightBarButtonItem());
    }
    presentViewController(sheet, true);
}

void SolutionScreen::sendFeedback() {
    if (!pageSnapshotsAvailable() || !webview_) {
        composeFeedback(std::nullopt);
        return;
    }
    // Without a picture the mail goes all the same, once the user has been told.
    takePagePicture([this](const std::optional<platform::Image>& image) {
        if (image) {
            composeFeedback(image);
            return;
        }
        // The mail is composed from the alert's handler, so it opens only after the user has
        // answered the alert.
        presentAlert(std::nullopt, LocalizationMacro::Localize(pictureFailedKey), platform::AlertActionStyle::cancel,
                     guarded([](SolutionScreen& screen) { screen.composeFeedback(std::nullopt); }), true);
    });
}

void SolutionScreen::composeFeedback(const std::optional<platform::Image>& attachment) {
    Feedback().sendFeedback(*this, this, currentExpression_, attachment, application_,
                            LocalizationMacro::Localize(feedbackSubjectKey));
}

void SolutionScreen::mailComposeControllerDidFinish(platform::MailComposeViewController&, platform::MailComposeResult,
                                                    std::optional<platform::Error>) {
    dismissViewControllerAnimated(true);
}

void SolutionScreen::setupAds() {
    if (!application_.displayConfiguration().shouldDisplayAds()) {
        hideAdView();
        return;
    }
    // The banner is made once and kept; later refreshes reuse it and only load a new ad.
    if (!bannerAd_) bannerAd_ = platform::MobileAds::shared()->makeBanner();
    bannerAd_->setAdUnitID(AdsInformation::bannerAdUnit());
    bannerAd_->setDelegate(this);
    bannerAd_->setRootViewController(this);
    bannerAd_->load(platform::AdRequest{AdsInformation::testDevices()});
    displayAdView();
}

void SolutionScreen::displayAdView() {
    // The check is repeated here because keypadWillClose calls this method directly, without
    // passing through setupAds.
    if (!application_.displayConfiguration().shouldDisplayAds()) return;
    setHidden(bannerView_.get(), false);
    setBannerHeight(adBannerShownHeight);
}

void SolutionScreen::hideAdView() {
    setHidden(bannerView_.get(), true);
    setBannerHeight(0.0);
}

void SolutionScreen::setBannerHeight(double height) {
    // The constraint is updated even when the frames below cannot be set yet.
    if (adBannerHeight_) adBannerHeight_->setConstant(height);
    if (!bannerView_ || !isViewLoaded()) return;
    // The banner sits on the bottom edge; the page takes the rest.
    const platform::Rect area = view()->bounds();
    // In a view of 375 by 667, a height of 50 puts the banner at y 617 and leaves the page 617
    // high; a height of 0 gives the page all 667.
    bannerView_->setFrame(platform::Rect(0, area.size.height - height, area.size.width, height));
    if (webview_) webview_->setFrame(platform::Rect(0, 0, area.size.width, area.size.height - height));
}

void SolutionScreen::adViewDidFailToReceiveAd(platform::BannerAd&, const platform::Error& error) {
    application_.crashReporter().recordError(error);
}

}  // namespace norvalix
