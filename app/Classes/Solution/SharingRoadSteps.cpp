// The road's look at sharing a solution: on the solution screen of the first example (as the
// solution step opens it), the share sheet with a picture of the whole page, the share sheet
// with the web solver's link, and the feedback mail composer with the page's picture attached.
// Each step opens the screen from the main screen, waits until the steps are drawn, then acts.
// Last, the shared link is handed to the app as the desktop hands a web link to the app that
// opens it, and shows that solution again.
#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Road/Road.hpp"
#include "Road/RoadExamples.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/ShareAndMail.hpp"

#include <memory>
#include <optional>
#include <string>

namespace norvalix {

namespace {

// A step whose action runs once the solution screen shows its steps, and which is settled once
// the page's picture is no longer being made (its cover is down) and `presentedIsDone` says so
// of what the screen presents.
RoadStep sharingStep(std::string name, int order, std::function<void(SolutionScreen&)> act,
                     std::function<bool(platform::ViewController*)> presentedIsDone) {
    auto acted = std::make_shared<bool>(false);
    return RoadStep{std::move(name), order,
                    [acted](RoadContext& road) {
                        *acted = false;
                        openFirstExampleSolution(road);
                    },
                    [acted, act = std::move(act), done = std::move(presentedIsDone)](RoadContext& road) {
                        auto* navigation = road.navigationController();
                        auto* screen = navigation != nullptr
                                           ? dynamic_cast<SolutionScreen*>(navigation->topViewController())
                                           : nullptr;
                        if (screen == nullptr || !screen->isShareShown()) return false;
                        if (!*acted) {
                            *acted = true;
                            act(*screen);
                            return false;
                        }
                        if (screen->screenshotLoader() && !screen->screenshotLoader()->isHidden()) return false;
                        return done(screen->presentedViewController());
                    }};
}

// The link that the link step shared, for the step that opens it.
std::optional<std::string>& sharedLink() {
    static std::optional<std::string> link;
    return link;
}

// The share sheet with one item, a picture or a link (kept for the step that opens it).
bool sheetHolds(platform::ViewController* presented, bool picture) {
    auto* sheet = dynamic_cast<platform::ActivityViewController*>(presented);
    if (sheet == nullptr || sheet->activityItems().size() != 1) return false;
    const auto& item = sheet->activityItems().front();
    if (!picture && item.url) sharedLink() = item.url;
    return picture ? item.image != nullptr : item.url.has_value();
}

}  // namespace

void addSharingRoadSteps() {
    // The share sheet is the desktop's own and is not drawn in the window: the pictures of the two
    // sharing steps show the solution as the step before left it.
    RoadStep sharePicture = sharingStep(
        "51-share-solution-as-picture", 51,
        [](SolutionScreen& screen) {
            SolutionScreen::setPageSnapshotsAvailableForTesting(std::nullopt);
            screen.share();
        },
        [](platform::ViewController* presented) { return sheetHolds(presented, true); });
    sharePicture.unchangedPictureExpected = true;
    registerRoadStep(std::move(sharePicture));
    // A system without page snapshots shares the link; the road stands in for one.
    RoadStep shareLink = sharingStep(
        "52-share-solution-as-link", 52,
        [](SolutionScreen& screen) {
            SolutionScreen::setPageSnapshotsAvailableForTesting(false);
            screen.share();
            SolutionScreen::setPageSnapshotsAvailableForTesting(std::nullopt);
        },
        [](platform::ViewController* presented) { return sheetHolds(presented, false); });
    shareLink.unchangedPictureExpected = true;
    registerRoadStep(std::move(shareLink));
    // What the page's feedback link asks for; the desktop has no mail account, so the road lets
    // the composer stand for one.
    registerRoadStep(sharingStep(
        "53-feedback-mail-with-picture", 53,
        [](SolutionScreen& screen) {
            platform::MailComposeViewController::setCanSendMailForTesting(true);
            screen.sendFeedback();
        },
        [](platform::ViewController* presented) {
            auto* mail = dynamic_cast<platform::MailComposeViewController*>(presented);
            return mail != nullptr && !mail->attachments().empty();
        }));
    // From another tab, so that the solution on show is the one the link opened.
    registerRoadStep({"54-shared-link-opened", 54,
                      [](RoadContext& road) {
                          road.openTab(MainScreen::cheatSheetTab);
                          if (!sharedLink()) return;
                          platform::Application::shared().simulateContinueUserActivity(
                              {platform::userActivityTypeBrowsingWeb, *sharedLink()});
                      },
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<SolutionScreen>();
                          return screen != nullptr && screen->isShareShown() &&
                                 screen->solutionOrigin() == static_cast<int>(SolutionOrigin::sharedLink) &&
                                 screen->currentExpression() == firstRoadExample(road.delegate());
                      }});
}

}  // namespace norvalix
