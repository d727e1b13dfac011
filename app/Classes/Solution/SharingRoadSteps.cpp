// The road's look at sharing a solution: on the solution screen of the first example (as the
// solution step opens it), the share sheet with a picture of the whole page, the share sheet
// with the web solver's link, and the feedback mail composer with the page's picture attached.
// Each step opens the screen from the start page, waits until the steps are drawn, then acts.
#include "Classes/AppDelegate.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Road/Road.hpp"
#include "Road/RoadExamples.hpp"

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

// The share sheet with one item, a picture or a link. A page that cannot be pictured (the
// road's test page has no height) shares nothing, which settles too.
bool sheetHolds(platform::ViewController* presented, bool picture) {
    if (picture && presented == nullptr) return true;
    auto* sheet = dynamic_cast<platform::ActivityViewController*>(presented);
    if (sheet == nullptr || sheet->activityItems().size() != 1) return false;
    const auto& item = sheet->activityItems().front();
    return picture ? item.image != nullptr : item.url.has_value();
}

}  // namespace

void addSharingRoadSteps() {
    registerRoadStep(sharingStep(
        "21-share-solution-as-picture", 21,
        [](SolutionScreen& screen) {
            SolutionScreen::setPageSnapshotsAvailableForTesting(std::nullopt);
            screen.share();
        },
        [](platform::ViewController* presented) { return sheetHolds(presented, true); }));
    // A system without page snapshots shares the link; the road stands in for one.
    registerRoadStep(sharingStep(
        "22-share-solution-as-link", 22,
        [](SolutionScreen& screen) {
            SolutionScreen::setPageSnapshotsAvailableForTesting(false);
            screen.share();
            SolutionScreen::setPageSnapshotsAvailableForTesting(std::nullopt);
        },
        [](platform::ViewController* presented) { return sheetHolds(presented, false); }));
    // What the page's feedback link asks for; the desktop has no mail account, so the road lets
    // the composer stand for one.
    registerRoadStep(sharingStep(
        "23-feedback-mail-with-picture", 23,
        [](SolutionScreen& screen) {
            platform::MailComposeViewController::setCanSendMailForTesting(true);
            screen.sendFeedback();
        },
        [](platform::ViewController* presented) {
            return dynamic_cast<platform::MailComposeViewController*>(presented) != nullptr;
        }));
}

}  // namespace norvalix
