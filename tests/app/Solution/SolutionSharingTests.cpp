// The solution screen's share button, feedback mail and banner ad on the scripted page engine,
// against the loopback stand-in of the service.
#include "Classes/AdsInformation.hpp"
#include "Classes/Interfaces/LoggerType.hpp"
#include "Classes/Model/NoteDataFinder.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Solution/FullPageScreenshot.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Solution/StepsFetchingStrategy.hpp"
#include "Classes/Utils/WebSolverLinks.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/sdk/MobileAds.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ShareAndMail.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/FakeDisplayConfiguration.hpp"
#include "support/RecordingSplitScreen.hpp"
#include "support/ServiceStandIn.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using norvalix::SolutionScreen;
using platform::web::ScriptedPageEngine;
using testsupport::ScriptedReply;

// Stands in for the app's logger and does nothing. The tests here force the fetch from the
// service, so no cached steps are logged that would be worth keeping.
class QuietLogger final : public norvalix::LoggerType {
public:
    void resendCachedLogs() override {}
    void sendNextCachedLogs() override {}
    void logCachedSteps(const std::string&, const std::optional<std::string>&, bool) override {}
};

// Brings a screen to the state where its steps are rendered and the share button shows, then tests
// what leaves it: the share sheet, the feedback mail and the banner. Pictures are made by
// scrolling the scripted page and taking snapshots, whose count shows how many pieces were taken.
// Ads are switched through the display configuration and observed through the recording ads
// client.
class SolutionSharingTest : public ::testing::Test {
protected:
    // The display configuration and the recording ads client are in place before any screen
    // exists, because the screen consults them when it loads. The steps reply has no topic or
    // subject, which these tests do not look at.
    SolutionSharingTest() {
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        app.makeNetworking<norvalix::Networking>(testsupport::FakeConstants::forStandIns(standIn, standIn));
        app.setLogger(&logger);
        app.setNoteDataFinder(&finder);
        app.setDisplayConfiguration(&display);
        platform::MobileAds::setShared(ads);
        standIn.reply("POST", "/detailedLog", ScriptedReply::text("ok"));
        standIn.reply("GET", "/pub_api/steps", ScriptedReply::text(R"({"steps":[{"title":"Answer","latex":"x=2"}]})"));
    }
    // Takes the screen down first and pumps while its collaborators are still alive. Then it
    // resets the ads client, the snapshot switch, the mail switch and the languages: they are
    // static, so a value left behind would change later tests.
    ~SolutionSharingTest() override {
        if (navigation) navigation->setViewControllers({});
        screen.reset();
        navigation.reset();
        ui.pump();
        platform::MobileAds::setShared(nullptr);
        SolutionScreen::setPageSnapshotsAvailableForTesting(std::nullopt);
        platform::MailComposeViewController::setCanSendMailForTesting(false);
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
    }

    // Shows the screen and plays the page until its steps are on it (the share button shows).
    void showRendered(const std::string& expression) {
        // May be called again within a test: the new screen and navigation controller replace the
        // old ones, which the link test uses to go through its cases.
        screen = std::make_shared<SolutionScreen>(app);
        screen->setSolutionExpression(expression, true, 0, 0);
        screen->setSplitViewDelegate(&splitScreen);
        // Without a settle delay the pieces of a picture follow each other with no added pause.
        screen->setScreenshotSettleDelay(std::chrono::microseconds(0));
        navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        ui.show(navigation);
        navigation->pushViewController(screen, false);
        ASSERT_TRUE(platform::uitest::pumpUntil([&] {
            return screen->webview() && !page().loads().empty() && page().isQuiet() && !page().isLoading();
        }));
        page().navigate("bridge://render/stepsReady");
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return screen->isShareShown(); }));
        // The size is set once the page is rendered, and the wait makes sure the scroll view has
        // taken it over. A picture begun earlier would be measured from the old height.
        page().setPageContentSize({375, 1500});
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return screen->webview()->scrollView().contentSize().height == 1500; }));
    }
    ScriptedPageEngine& page() { return *ScriptedPageEngine::of(*screen->webview()); }
    // Gives null both when nothing is presented and when what is presented has another type, so
    // tests can wait for one kind of sheet or rule it out. The pointer is borrowed from the screen
    // and must not be used after a dismissal.
    template <class T>
    T* presented() { return dynamic_cast<T*>(screen->presentedViewController()); }
    // Looks the button up at each call, since the item is there only while sharing is possible. A
    // missing button fails the helper before the tap.
    void tapShare() {
        auto item = screen->navigationItem().rightBarButtonItem();
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(platform::uitest::tap(*item));
    }

    // The finder is built from the app and the strategy and so stands after both. The screen comes
    // last and is released first.
    platform::uitest::UITestEnvironment ui;
    testsupport::ServiceStandIn standIn;
    testsupport::FakeApplication app;
    testsupport::FakeDisplayConfiguration display;
    QuietLogger logger;
    norvalix::StepsFetchingStrategy strategy{app};
    norvalix::NoteDataFinder finder{app, strategy};
    testsupport::RecordingSplitScreen splitScreen;
    std::shared_ptr<platform::RecordingMobileAds> ads = std::make_shared<platform::RecordingMobileAds>();
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<SolutionScreen> screen;
};

// The height can be checked by hand: the page is 1500 points, 60 are cut from its end, which
// leaves 1440, and the banner on top adds 55, giving 1495. The width stays that of the page.
TEST_F(SolutionSharingTest, TheShareSheetHoldsOnlyThePictureOfTheWholePage) {
    showRendered("2x+3=7");
    auto item = screen->navigationItem().rightBarButtonItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->accessibilityLabel(), "Share");
    EXPECT_NE(item->image(), nullptr) << "share_white.png";
    EXPECT_EQ(item->tintColor(), platform::Color::white(1));

    tapShare();
    // The loader covers the screen from the tap until the sheet is up, while the page is being
    // scrolled for the picture.
    EXPECT_FALSE(screen->screenshotLoader()->isHidden());
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return presented<platform::ActivityViewController>() != nullptr; }));
    auto* sheet = presented<platform::ActivityViewController>();
    ASSERT_EQ(sheet->activityItems().size(), 1u);
    const auto& only = sheet->activityItems()[0];
    ASSERT_NE(only.image, nullptr);
    EXPECT_FALSE(only.text.has_value());
    EXPECT_FALSE(only.url.has_value());
    EXPECT_TRUE(sheet->applicationActivities().empty());
    // The banner over the page less its last 60 points.
    EXPECT_EQ(only.image->size(), (platform::Size{375, 1495}));
    EXPECT_TRUE(screen->screenshotLoader()->isHidden());
    // The page was taken in three pieces and joined into the one image above.
    EXPECT_EQ(page().snapshots().size(), 3u);
}

// When snapshots are not available the sheet falls back to a link that opens the same problem on
// the web site.
TEST_F(SolutionSharingTest, WithoutPageSnapshotsTheSheetHoldsOnlyTheLink) {
    SolutionScreen::setPageSnapshotsAvailableForTesting(false);
    struct Case {
        std::string expression;
        std::string link;
    };
    // The expression is one path segment, so characters with a meaning in an address are escaped:
    // ^ becomes %5E, + becomes %2B, / becomes %2F and & becomes %26. An unescaped slash would
    // split the segment.
    const std::vector<Case> cases = {
        {"x^2+1/2", norvalix::webSolverSiteAddress() + "/solver/step-by-step/x%5E2%2B1%2F2?or=ios"},
        {"a&b", norvalix::webSolverSiteAddress() + "/solver/step-by-step/a%26b?or=ios"},
    };
    for (const auto& c : cases) {
        showRendered(c.expression);
        EXPECT_EQ(screen->getLinkToSolution(), c.link);
        tapShare();
        // One pump is enough, as there are no page snapshots to wait for.
        ui.pump();
        auto* sheet = presented<platform::ActivityViewController>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->activityItems().size(), 1u);
        EXPECT_EQ(sheet->activityItems()[0].url, c.link);
        EXPECT_EQ(sheet->activityItems()[0].image, nullptr);
        EXPECT_TRUE(screen->screenshotLoader()->isHidden());
        EXPECT_TRUE(page().snapshots().empty());
        // Takes the screen and its open sheet off the stack before the next case shows a fresh
        // one.
        navigation->setViewControllers({});
        ui.pump();
    }
}

TEST_F(SolutionSharingTest, OnAPadTheSheetPointsAtTheShareButton) {
    // Copies the current device and changes the idiom alone, before the screen is created, so the
    // screen sees a pad from the start.
    platform::DeviceInfo pad = platform::currentDevice();
    pad.idiom = platform::DeviceIdiom::pad;
    platform::setDeviceInfoForTesting(pad);
    SolutionScreen::setPageSnapshotsAvailableForTesting(false);
    showRendered("x");
    tapShare();
    ui.pump();
    auto* sheet = presented<platform::ActivityViewController>();
    ASSERT_NE(sheet, nullptr);
    // On a pad the sheet is a popover and needs something to point at; the anchor has to be the
    // very item that was tapped.
    ASSERT_NE(sheet->popoverPresentationController(), nullptr);
    EXPECT_EQ(sheet->popoverPresentationController()->barButtonItem(), screen->navigationItem().rightBarButtonItem());
}

// A snapshot error ends the attempt: no sheet, the loader removed, the error recorded with its own
// code 7, and a message for the user. Nothing falls back to the link here.
TEST_F(SolutionSharingTest, AFailedPictureSharesNothingIsRecordedAndSaidToTheUser) {
    showRendered("x");
    page().setSnapshotError(platform::Error("WKErrorDomain", 7));
    tapShare();
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !app.recordingCrashReporter().records().empty(); }));
    // The record is what the wait looks for; the extra pump lets the alert be presented as well.
    ui.pump();
    EXPECT_EQ(presented<platform::ActivityViewController>(), nullptr);
    auto* alert = presented<platform::AlertController>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "We couldn't make a picture of this solution.");
    EXPECT_TRUE(screen->screenshotLoader()->isHidden());
    EXPECT_EQ(app.recordingCrashReporter().records().back().error.code, 7);
}

// The picture scrolls the page: a second tap (share or feedback) while one is being made is
// ignored, so no second chain of scrolls pictures the first one's positions.
TEST_F(SolutionSharingTest, OnePictureIsMadeAtATime) {
    // Mail has to be possible, otherwise the feedback request would show nothing for a reason that
    // has nothing to do with the running picture.
    platform::MailComposeViewController::setCanSendMailForTesting(true);
    showRendered("2x+3=7");
    tapShare();
    tapShare();
    page().navigate("bridge://render/leaveFeedback");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return presented<platform::ActivityViewController>() != nullptr; }));
    // Leaves a second for any further picture to run. A second chain would raise the count above
    // three or present something else.
    ui.advance(std::chrono::seconds(1));
    EXPECT_EQ(page().snapshots().size(), 3u) << "the pieces of one picture";
    auto* sheet = presented<platform::ActivityViewController>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->activityItems().size(), 1u);
    ASSERT_NE(sheet->activityItems()[0].image, nullptr);
    EXPECT_EQ(sheet->activityItems()[0].image->size(), (platform::Size{375, 1495}));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(ui.faults().empty()) << ui.faults().front();

    // Once it is made, the next tap makes the next picture.
    screen->dismissViewControllerAnimated(false);
    ui.pump();
    tapShare();
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return presented<platform::ActivityViewController>() != nullptr; }));
    // Three pieces from the first picture and three from this one: the count runs on for the life
    // of the page.
    EXPECT_EQ(page().snapshots().size(), 6u);
}

// A page far taller than a canvas at the screen's scale holds is still shared as one picture.
TEST_F(SolutionSharingTest, AVeryTallPageIsSharedAsOnePicture) {
    // The page is first rendered at 1500 points and then grown. The expected height follows the
    // same sum as before: 20000 less 60 plus 55 is 19995.
    showRendered("x");
    page().setPageContentSize({375, 20000});
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return screen->webview()->scrollView().contentSize().height == 20000; }));
    tapShare();
    // Some thirty pieces are pictured one after another: a loaded machine needs a while.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return presented<platform::ActivityViewController>() != nullptr; },
                                            std::chrono::seconds(60)));
    auto* sheet = presented<platform::ActivityViewController>();
    ASSERT_EQ(sheet->activityItems().size(), 1u);
    ASSERT_NE(sheet->activityItems()[0].image, nullptr);
    // At the lower scale a whole number of pixels covers the page: within a pixel of its size.
    const auto& image = *sheet->activityItems()[0].image;
    // One divided by the scale is the size of a pixel in points; at a scale of 0.5, for example,
    // the result may be off by up to 2 points.
    EXPECT_NEAR(image.size().width, 375, 1 / image.scale());
    EXPECT_NEAR(image.size().height, 19995, 1 / image.scale());
    EXPECT_TRUE(app.recordingCrashReporter().records().empty());
}

// Goes through three mails on one screen: with a picture, after a failed picture, and with
// snapshots switched off. Each mail is finished before the next is asked for, because the screen
// must be free to present again.
TEST_F(SolutionSharingTest, TheFeedbackMailCarriesAPictureOfTheSolutionOrGoesWithout) {
    platform::MailComposeViewController::setCanSendMailForTesting(true);
    showRendered("2x+3=7");
    page().navigate("bridge://render/leaveFeedback");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return presented<platform::MailComposeViewController>() != nullptr; }));
    auto* mail = presented<platform::MailComposeViewController>();
    EXPECT_EQ(mail->subject(), "Feedback");
    EXPECT_THAT(mail->messageBody(), ::testing::HasSubstr("\nQuery: 2x+3=7"));
    ASSERT_EQ(mail->attachments().size(), 1u);
    EXPECT_EQ(mail->attachments()[0].fileName, "Solution.png");
    EXPECT_EQ(mail->attachments()[0].mimeType, "image/png");
    EXPECT_TRUE(screen->screenshotLoader()->isHidden());
    mail->userFinish(platform::MailComposeResult::sent);
    // Moves the clock past the dismissal, so the next request finds nothing presented.
    ui.advance(std::chrono::seconds(1));
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    // A failed picture: recorded and said, and the mail goes without it.
    page().setSnapshotError(platform::Error("WKErrorDomain", 3));
    page().navigate("bridge://render/leaveFeedback");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return presented<platform::AlertController>() != nullptr; }));
    EXPECT_EQ(presented<platform::AlertController>()->message(), "We couldn't make a picture of this solution.");
    // The mail waits behind the alert: it is presented after the user has answered OK, and the
    // failed picture does not cost them the mail.
    ASSERT_TRUE(platform::uitest::answerAlert(*presented<platform::AlertController>(), "OK"));
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return presented<platform::MailComposeViewController>() != nullptr; }));
    EXPECT_TRUE(presented<platform::MailComposeViewController>()->attachments().empty());
    EXPECT_EQ(app.recordingCrashReporter().records().back().error.code, 3);
    presented<platform::MailComposeViewController>()->userFinish(platform::MailComposeResult::cancelled);
    ui.advance(std::chrono::seconds(1));

    // Without page snapshots: no picture is attempted.
    SolutionScreen::setPageSnapshotsAvailableForTesting(false);
    // Compared with a count taken now, because the earlier mails have already left snapshots
    // behind.
    const auto snapshots = page().snapshots().size();
    page().navigate("bridge://render/leaveFeedback");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return presented<platform::MailComposeViewController>() != nullptr; }));
    EXPECT_TRUE(presented<platform::MailComposeViewController>()->attachments().empty());
    EXPECT_EQ(page().snapshots().size(), snapshots);
}

// Switches ads on halfway through the life of one screen. The height constraint and the hidden
// flag have to move together, so that a hidden banner leaves no gap and a shown one has its 50
// points.
TEST_F(SolutionSharingTest, TheBannerShowsOnlyWhileAdsAreOnAndGivesWayToTheKeypad) {
    // Ads off: hidden, no height, whatever happens.
    showRendered("x");
    EXPECT_TRUE(ads->banners().empty());
    EXPECT_TRUE(screen->bannerView()->isHidden());
    EXPECT_DOUBLE_EQ(screen->adBannerHeight()->constant(), 0.0);
    // Both calls would bring the banner back if ads were on; with ads off they must leave it
    // hidden at height 0.
    screen->keypadWillClose();
    screen->displayAdView();
    EXPECT_TRUE(screen->bannerView()->isHidden());
    EXPECT_DOUBLE_EQ(screen->adBannerHeight()->constant(), 0.0);

    // Ads on: the next load sets the banner up and shows it.
    display.ads = true;
    screen->refreshSolution();
    // One banner object with one load: turning ads on alone did nothing, and refreshing the
    // solution set it up.
    ASSERT_EQ(ads->banners().size(), 1u);
    auto& banner = *ads->banners()[0];
    EXPECT_EQ(banner.adUnitID(), norvalix::AdsInformation::bannerAdUnit());
    // The screen is both the presenter for the ad and the delegate that hears of failed loads,
    // which the last part of this test relies on.
    EXPECT_EQ(banner.rootViewController(), screen.get());
    EXPECT_EQ(banner.delegate(), screen.get());
    ASSERT_EQ(banner.loads().size(), 1u);
    EXPECT_EQ(banner.loads()[0].testDevices, norvalix::AdsInformation::testDevices());
    EXPECT_FALSE(screen->bannerView()->isHidden());
    EXPECT_DOUBLE_EQ(screen->adBannerHeight()->constant(), 50.0);
    EXPECT_DOUBLE_EQ(screen->bannerView()->frame().size.height, 50.0);

    // The keypad takes the banner's place while it is open. Closing it restores the full 50 points
    // without a new load.
    screen->keypadWillOpen();
    EXPECT_DOUBLE_EQ(screen->adBannerHeight()->constant(), 0.0);
    EXPECT_TRUE(screen->bannerView()->isHidden());
    screen->keypadWillClose();
    EXPECT_DOUBLE_EQ(screen->adBannerHeight()->constant(), 50.0);

    // No ad: recorded, the banner keeps its place.
    banner.failLoading(platform::Error("AdsErrorDomain", 9));
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return !app.recordingCrashReporter().records().empty(); }));
    EXPECT_EQ(app.recordingCrashReporter().records().back().error.domain, "AdsErrorDomain");
    // A failed load is recorded for diagnosis and does not collapse the banner, so the layout does
    // not jump.
    EXPECT_DOUBLE_EQ(screen->adBannerHeight()->constant(), 50.0);
    EXPECT_FALSE(screen->bannerView()->isHidden());
}

}  // namespace
