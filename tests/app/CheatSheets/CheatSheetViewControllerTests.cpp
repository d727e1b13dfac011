// The cheat-sheet tab on the scripted page engine: which page it loads for each topic, when the
// page is shown, what the chooser offers on a phone and on a pad, and which usage events go out.
#include "Classes/CheatSheets/CheatSheetPageBridge.hpp"
#include "Classes/CheatSheets/CheatSheetViewController.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include "support/FakeApplication.hpp"
#include "support/RecordingNetworking.hpp"
#include "support/ScriptedPages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using norvalix::CheatSheetViewController;
using platform::web::ScriptedPageEngine;

// Plays both the page and the user against the cheat-sheet screen and reads back what the screen
// did. A test calls show() first: it puts the screen in a navigation controller and waits for the
// first page load, and page() and chooser() depend on what it builds. After that navigate() stands
// for the page, answerAlert() for the user, and loadedPages() and loggedTopics() give the results.
// Both lists grow through a test, so a later expectation repeats the earlier entries. Language,
// device and bundle settings are made outside the screen and must be in place before show().
class CheatSheetViewControllerTest : public ::testing::Test {
protected:
    // Language, bundle path and networking are set before a screen exists, so show() builds
    // against them. A test that needs another language replaces "en" between this constructor and
    // its call of show().
    CheatSheetViewControllerTest() {
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        networking.localURL = [](const std::string& page) { return "file:///bundle/Resources/" + page + "_iphone_en.html"; };
        app.setNetworking(&networking);
    }
    // Takes the screen out of the navigation controller before dropping the fixture's own
    // references, then pumps while the test environment and the application still exist. The check
    // on navigation covers a test that ends without calling show(). The language override is
    // undone last because it is not part of the fixture and would reach later tests.
    ~CheatSheetViewControllerTest() override {
        if (navigation) navigation->setViewControllers({});
        screen.reset();
        navigation.reset();
        ui.pump();
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
    }

    void show() {
        screen = std::make_shared<CheatSheetViewController>(app);
        navigation = std::make_shared<platform::NavigationController>(screen);
        ui.show(navigation);
        // Both conditions are needed: an engine that has not started yet can be quiet, and a
        // recorded load alone does not mean that the page has settled. A failed ASSERT here leaves
        // show() but not the calling test, which goes on to its next statement.
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return page().isQuiet() && !page().loads().empty(); }));
    }
    // Dereferences the screen and its engine without a check, so it may be called once show() has
    // created the screen.
    ScriptedPageEngine& page() { return *ScriptedPageEngine::of(*screen->webView()); }
    // The page navigates to `url`; the screen's decision.
    std::optional<platform::web::NavigationDecision> navigate(const std::string& url) {
        return testsupport::navigateAndDecide(page(), url);
    }
    // Cuts each load URL down to its file name, in load order and with repeats kept, so that
    // loading the same sheet twice shows up as two entries.
    std::vector<std::string> loadedPages() {
        std::vector<std::string> pages;
        for (const auto& load : page().loads()) pages.push_back(std::filesystem::path(load.url).filename().string());
        return pages;
    }
    std::vector<std::string> loggedTopics() {
        std::vector<std::string> topics;
        for (const auto& log : networking.logs) {
            EXPECT_EQ(log.type, norvalix::LogActivityType::solutions);
            EXPECT_EQ(log.info1, "CheatSheet");
            EXPECT_EQ(log.initialQuery, std::optional<std::string>(""));
            EXPECT_EQ(log.responseTimeMs, 0);
            EXPECT_FALSE(log.offline);
            EXPECT_FALSE(log.cached);
            topics.push_back(log.info2.value_or("<none>"));
        }
        return topics;
    }
    platform::AlertController* chooser() { return platform::uitest::currentAlert(ui.window()); }

    platform::uitest::UITestEnvironment ui;
    testsupport::FakeApplication app;
    testsupport::RecordingNetworking networking;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<CheatSheetViewController> screen;
};

TEST_F(CheatSheetViewControllerTest, TheFirstSheetLoadsHiddenAndIsShownWhenItsPageIsReady) {
    show();
    EXPECT_EQ(screen->cheatSheetArray(),
              (std::vector<std::string>{"Algebra", "Derivatives", "Integrals", "Limits", "Trigonometry"}));
    EXPECT_EQ(screen->selectedCheatSheet(), 0u);
    EXPECT_EQ(screen->spinnerSelect()->text(), "Algebra");
    ASSERT_EQ(page().loads().size(), 1u);
    // Loaded by its file URL: the engine lets it read its folder (KaTeX beside it) and nothing
    // above it.
    EXPECT_EQ(page().loads()[0].kind, ScriptedPageEngine::LoadKind::url);
    EXPECT_EQ(page().loads()[0].url, "file:///bundle/Resources/CheatSheet-Algebra_iphone_en.html");
    EXPECT_TRUE(screen->webView()->isHidden());
    // Fatal, because the next line dereferences the loader.
    ASSERT_NE(screen->inAppLoader(), nullptr);
    EXPECT_TRUE(screen->inAppLoader()->isAnimating());
    EXPECT_TRUE(networking.logs.empty()) << "the first load sends no usage event";
    // The formulas are typeset again once the screen is on show.
    EXPECT_THAT(page().calls(), ::testing::Contains("$('.mathquill-embedded-latex').mathquill('redraw')"));

    // Navigations other than the ready route: the page's own files go through, anything else is
    // refused, and the page stays hidden.
    EXPECT_EQ(navigate("file:///bundle/Resources/CheatSheet-Algebra_iphone_en.html#exponents"),
              platform::web::NavigationDecision::allow);
    // The bridge scheme by itself does not reveal the page: another route is cancelled and leaves
    // the page hidden, as the checks below confirm.
    EXPECT_EQ(navigate("bridge://cheatsheet/readme"), platform::web::NavigationDecision::cancel);
    EXPECT_EQ(navigate("https://example.invalid/help"), platform::web::NavigationDecision::cancel);
    EXPECT_TRUE(screen->webView()->isHidden());
    EXPECT_TRUE(screen->inAppLoader()->isAnimating());

    // The ready navigation is a signal and not a page to open, so it is cancelled even though it
    // succeeds in showing the web view and stopping the loader.
    EXPECT_EQ(navigate(std::string(norvalix::CheatSheetPageBridge::readyURL)), platform::web::NavigationDecision::cancel);
    EXPECT_FALSE(screen->webView()->isHidden());
    EXPECT_FALSE(screen->inAppLoader()->isAnimating());

    // The main screen tells the tab it became active: the topic shown is logged.
    screen->becameActive();
    EXPECT_EQ(loggedTopics(), std::vector<std::string>{"Algebra"});
    // Coming to the foreground adds no event: the count stays at the one that becameActive()
    // logged.
    screen->enteredForeground();
    EXPECT_EQ(networking.logs.size(), 1u);
}

TEST_F(CheatSheetViewControllerTest, APickLoadsThatTopicAndLogsItEvenWhenItIsTheOneShown) {
    show();
    navigate(std::string(norvalix::CheatSheetPageBridge::readyURL));
    // Drops the recorded script calls but not the loads: the Algebra load still heads
    // loadedPages() further down.
    page().clearCalls();

    // The first opening goes through the control's touch event, to prove that the button is wired
    // to the chooser; later openings call showTopicSelect() directly.
    screen->selectButton()->sendActionsForControlEvents(platform::ControlEvents::touchUpInside);
    ASSERT_NE(chooser(), nullptr) << "the select control opens the chooser";
    EXPECT_EQ(chooser()->preferredStyle(), platform::AlertControllerStyle::alert);
    EXPECT_EQ(chooser()->title(), "Select a cheat sheet");
    EXPECT_EQ(chooser()->message(), std::optional<std::string>(""));
    std::vector<std::string> titles;
    for (const auto& action : chooser()->actions()) titles.push_back(action->title().value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Algebra", "Derivatives", "Integrals", "Limits", "Trigonometry", "Cancel"}));
    EXPECT_EQ(chooser()->actions().back()->style(), platform::AlertActionStyle::cancel);
    EXPECT_EQ(chooser()->view()->tintColor(), platform::Color::black());

    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), "Limits"));
    ui.pump();
    // The index counts from zero in cheatSheetArray(): Algebra 0, Derivatives 1, Integrals 2,
    // Limits 3. "Cancel" is an extra action of the chooser and has no index there.
    EXPECT_EQ(screen->selectedCheatSheet(), 3u);
    EXPECT_EQ(screen->spinnerSelect()->text(), "Limits");
    EXPECT_TRUE(screen->webView()->isHidden()) << "hidden again until the new page is ready";
    EXPECT_TRUE(screen->inAppLoader()->isAnimating());

    // The same topic again: loaded and logged again. Cancel: nothing.
    screen->showTopicSelect();
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), "Limits"));
    screen->showTopicSelect();
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), "Cancel"));
    ui.pump();
    EXPECT_EQ(loadedPages(), (std::vector<std::string>{"CheatSheet-Algebra_iphone_en.html", "CheatSheet-Limits_iphone_en.html",
                                                       "CheatSheet-Limits_iphone_en.html"}));
    // Three loads but two events: the opening Algebra load is not logged, while both picks of
    // "Limits" are.
    EXPECT_EQ(loggedTopics(), (std::vector<std::string>{"Limits", "Limits"}));
    EXPECT_EQ(screen->selectedCheatSheet(), 3u);
    // Activation logs the topic on show whether or not it was just logged, which gives the third
    // "Limits".
    screen->becameActive();
    EXPECT_EQ(loggedTopics(), (std::vector<std::string>{"Limits", "Limits", "Limits"}));
}

TEST_F(CheatSheetViewControllerTest, OnAPadTheChooserIsASheetPointingAtTheSelectControl) {
    // Starts from the current device and changes the idiom alone. The override comes before show()
    // so that the screen is built on a pad from the start.
    auto device = platform::currentDevice();
    device.idiom = platform::DeviceIdiom::pad;
    platform::setDeviceInfoForTesting(device);
    show();
    screen->showTopicSelect();
    auto* sheet = chooser();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->preferredStyle(), platform::AlertControllerStyle::actionSheet);
    auto* popover = sheet->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    // A sheet shown as a popover needs an anchor, here the select control and its frame.
    EXPECT_EQ(popover->sourceView(), screen->selectButton());
    EXPECT_EQ(popover->sourceRect(), screen->selectButton()->frame());
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), "Trigonometry"));
    ui.pump();
    // Looks at the last entry, since the first load of Algebra is in the list too.
    EXPECT_EQ(loadedPages().back(), "CheatSheet-Trigonometry_iphone_en.html");
    EXPECT_EQ(loggedTopics(), std::vector<std::string>{"Trigonometry"});
    // The override is not tied to the fixture, so it is taken back here for the tests that follow.
    platform::resetDeviceInfoForTesting();
}

TEST_F(CheatSheetViewControllerTest, TheTopicNameIsInTheInterfaceLanguageAndTheArrowIsTinted) {
    // Replaces the fixture's "en" before the screen is built, so the first label is already in
    // Hebrew.
    platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"he"});
    show();
    EXPECT_EQ(screen->spinnerSelect()->text(), "אלגברה");
    screen->showTopicSelect();
    ASSERT_NE(chooser(), nullptr);
    EXPECT_EQ(chooser()->title(), "בחרו דף נוסחאות");
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), "נגזרות"));
    ui.pump();
    EXPECT_EQ(screen->spinnerSelect()->text(), "נגזרות");
    EXPECT_EQ(loggedTopics(), std::vector<std::string>{"Derivatives"}) << "the event names the topic untranslated";

    // The arrow shows its shape in the tint, as a template image does.
    auto* arrow = screen->downArrow();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->tintColor(), norvalix::colorFrom("#898989"));
    ASSERT_NE(arrow->image(), nullptr);
    // Counts the pixels that were checked. Without the final count an empty or fully transparent
    // image would pass, as the loop would compare nothing.
    int inked = 0;
    for (int y = 0; y < arrow->image()->pixelHeight(); ++y) {
        for (int x = 0; x < arrow->image()->pixelWidth(); ++x) {
            const auto pixel = arrow->image()->pixel(x, y);
            // Leaves out transparent and partly covered pixels, where the colour need not match
            // the tint closely. For the rest, 0x89 is 137, so a channel must lie within 0.02 of
            // 137/255, about 0.537.
            if (pixel.alpha < 0.9) continue;
            ++inked;
            EXPECT_NEAR(pixel.red, 0x89 / 255.0, 0.02);
            EXPECT_NEAR(pixel.blue, 0x89 / 255.0, 0.02);
        }
    }
    EXPECT_GT(inked, 10);
}

}  // namespace
