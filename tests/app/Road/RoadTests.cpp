// The road's registry, its context's finders and taps on the launched app's window, and the
// driver's order, bounded waits, failures and pictures (the picture hook records instead of
// drawing; tests/appdisplay walks the real road in the window).
#include "tests/app/AppTestFixture.hpp"

#include "Classes/Main/MainScreen.hpp"
#include "Classes/Main/MainSplitScreenViewController.hpp"
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"
#include "Road/Road.hpp"
#include "Road/RoadDriver.hpp"

#include "Classes/CheatSheets/CheatSheetViewController.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include "platform/graphics/Canvas.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Renderer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <set>
#include <sstream>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class RoadTest : public apptests::AppDelegateFixture {
protected:
    RoadTest() { norvalix::resetRoadStepsForTesting(); }
    ~RoadTest() override { norvalix::resetRoadStepsForTesting(); }

    // Hooks over the main queue alone; pictures are recorded, not drawn.
    norvalix::RoadHooks hooks(std::chrono::milliseconds timeout = std::chrono::milliseconds(300)) {
        norvalix::RoadHooks made;
        made.pump = [this](const std::function<bool()>& condition, std::chrono::milliseconds limit) {
            return platform::runMainUntil([&] { playPages(); return condition(); }, limit);
        };
        made.savePicture = [this](const std::filesystem::path& file) {
            saved.push_back(file.filename().string());
            const int shown = pictureOf ? pictureOf(saved.size()) : static_cast<int>(saved.size());
            return pictureWorks && platform::writePNG(pictureShowing(shown), file.string());
        };
        made.stepTimeout = timeout;
        return made;
    }

    // No page runs headless: the solution screen's page is played here as the real one behaves
    // (once loaded it reports "stepsReady" and grows to hold its steps); the window's road runs
    // the real page.
    void playPages() {
        if (!delegate) return;
        norvalix::RoadContext road(*delegate);
        playCheatSheetPage(road);
        auto* screen = road.topViewControllerAs<norvalix::SolutionScreen>();
        if (screen == nullptr || screen->webview() == nullptr) return;
        auto* page = platform::web::ScriptedPageEngine::of(*screen->webview());
        if (page == nullptr || page->loads().empty() || page->isLoading() || !page->isQuiet()) return;
        // Once a page: an engine's address may come again for a later screen's page, so the page's
        // own offered navigations tell whether it has reported.
        const auto& offered = page->navigations();
        if (std::none_of(offered.begin(), offered.end(),
                         [](const auto& n) { return n.request.url == "bridge://render/stepsReady"; })) {
            page->navigate("bridge://render/stepsReady");
            // Its steps make the page taller than the view, as in the window.
            page->setPageContentSize({screen->webview()->frame().size.width, 1500});
        }
    }

    // A cheat sheet's page reports "ready" once loaded, while the screen still hides it.
    void playCheatSheetPage(norvalix::RoadContext& road) {
        auto* sheets = road.topViewControllerAs<norvalix::CheatSheetViewController>();
        if (sheets == nullptr || sheets->webView() == nullptr || !sheets->webView()->isHidden()) return;
        auto* page = platform::web::ScriptedPageEngine::of(*sheets->webView());
        if (page == nullptr || page->loads().empty() || page->isLoading() || !page->isQuiet()) return;
        page->navigate("bridge://cheatsheet/ready");
    }
    // A small picture standing for the window: white with dot `n` black for n > 0, all white
    // for 0, all black below.
    static platform::Image pictureShowing(int n) {
        auto canvas = platform::Canvas::begin({16, 16}, platform::Canvas::Opacity::opaque, 1);
        canvas->setFillColor(n < 0 ? platform::Color::white(0) : platform::Color::white(1));
        canvas->fillRect({0, 0, 16, 16});
        canvas->setFillColor(platform::Color::white(0));
        if (n > 0) canvas->fillRect({double(n % 16), double(n / 16 % 16), 1, 1});
        return canvas->makeImage();
    }

    std::vector<std::string> saved;
    // What the picture of the nth saved step (from 1) shows; by default a picture of its own.
    std::function<int(std::size_t)> pictureOf;
    bool pictureWorks = true;
    std::ostringstream errors;
};

std::vector<std::string> names(const std::vector<norvalix::RoadStep>& steps) {
    std::vector<std::string> out;
    for (const auto& step : steps) out.push_back(step.name);
    return out;
}

TEST_F(RoadTest, StepsComeByOrderAndEqualOrdersKeepTheirRegistration) {
    norvalix::registerRoadStep({"c", 20, nullptr, nullptr});
    norvalix::registerRoadStep({"a", 10, nullptr, nullptr});
    norvalix::registerRoadStep({"d", 20, nullptr, nullptr});
    norvalix::registerRoadStep({"b", 15, nullptr, nullptr});
    EXPECT_THAT(names(norvalix::roadSteps()), ElementsAre("a", "b", "c", "d"));
}

TEST_F(RoadTest, TheAppsStepsAreRegisteredOnceAndStartWithTheMainScreen) {
    norvalix::registerRoadSteps();
    norvalix::registerRoadSteps();
    const auto steps = norvalix::roadSteps();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().name, "01-main-screen");
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const auto& s) { return s.name == "01-main-screen"; }), 1);
}

TEST_F(RoadTest, TheAppsRoadSettlesOnTheLaunchedWindow) {
    // What the road's sign-up and sign-in need of the service.
    const nlohmann::json signedIn = {{"connected", "road-user"}, {"jwt", "road-token"}};
    standIn.reply("POST", "/mobileSignup", testsupport::ScriptedReply::json(signedIn));
    standIn.reply("POST", "/mobileLogin", testsupport::ScriptedReply::json(signedIn));
    standIn.reply("GET", "/pub_api/steps",
                  testsupport::ScriptedReply::json({{"steps", {{{"title", "The problem"}, {"latex", "x"}}}}}));
    // The recognition of the camera's photographed problem.
    standIn.reply("POST", "/api/getLatex", testsupport::ScriptedReply::json({{"success", true}, {"latex", "x^2-5x+6=0"}}));
    standIn.reply("POST", "/logCamera", testsupport::ScriptedReply::text("ok"));
    auto& app = launch();
    norvalix::registerRoadSteps();
    norvalix::RoadContext context(app);
    // The steps whose pages are played here. The input and notebook pages need the real engine:
    // the whole road walks in the window (tests/appdisplay).
    std::vector<norvalix::RoadStep> steps;
    for (auto& step : norvalix::roadSteps()) {
        const bool needsRealPages =
            step.name.find("-input-") != std::string::npos || step.name.find("-notebook-") != std::string::npos;
        if (!needsRealPages) steps.push_back(std::move(step));
    }
    const auto result = norvalix::runRoad(steps, context, dataFolder.path(), hooks(std::chrono::seconds(20)), errors);
    EXPECT_TRUE(result.failedSteps.empty()) << errors.str();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.front(), "01-main-screen.png");
    EXPECT_EQ(result.pictures.front(), dataFolder.path() / "01-main-screen.png");
}

TEST_F(RoadTest, TheContextFindsTheTopScreenThroughTheShellNavigationAndPresentation) {
    auto& app = launch();
    norvalix::RoadContext context(app);
    norvalix::MainScreen* main = context.mainScreen();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(context.splitScreen(), nullptr);
    EXPECT_EQ(context.topViewController(), main->selectedViewController()) << "the input tab, through the container";
    ASSERT_EQ(context.navigationController(), context.splitScreen()->primaryNavigationController());

    auto pushed = std::make_shared<platform::ViewController>();
    context.navigationController()->pushViewController(pushed, false);
    EXPECT_EQ(context.topViewController(), pushed.get());

    auto sheet = std::make_shared<platform::ViewController>();
    auto sheetNavigation = std::make_shared<platform::NavigationController>(sheet);
    pushed->presentViewController(sheetNavigation, false);
    EXPECT_EQ(context.topViewController(), sheet.get());
    EXPECT_EQ(context.navigationController(), sheetNavigation.get());

    // Back to the main screen: the sheet dismissed, the push popped, the tab selected; the account
    // tab shows its settings menu.
    context.openTab(norvalix::MainScreen::accountTab);
    platform::drainMain();
    EXPECT_EQ(app.window()->rootViewController()->presentedViewController(), nullptr);
    EXPECT_EQ(context.navigationController()->viewControllers().size(), 1u);
    EXPECT_EQ(main->selectedIndex(), norvalix::MainScreen::accountTab);
    EXPECT_TRUE(context.topViewControllerIs<norvalix::MainSettingsViewController>());
}

TEST_F(RoadTest, ATapReachesOnlyAnEnabledShownControlInTheWindow) {
    auto& app = launch();
    norvalix::RoadContext context(app);
    // Titles of its own: the main screen has buttons of its own (the examples' Go).
    platform::View& root = *context.window();
    int taps = 0;
    auto button = std::make_shared<platform::Button>(platform::Rect(10, 100, 120, 44));
    button->setTitle("Tap me", platform::ControlState::normal);
    button->addHandler(platform::ControlEvents::touchUpInside, [&](platform::Control&) { ++taps; });
    root.addSubview(button);

    EXPECT_TRUE(context.tapButton("Tap me"));
    EXPECT_EQ(taps, 1);
    button->setEnabled(false);
    EXPECT_FALSE(context.tapButton("Tap me"));
    button->setEnabled(true);
    button->setHidden(true);
    EXPECT_FALSE(context.tapButton("Tap me"));
    button->setHidden(false);
    button->setAccessibilityLabel("Tap me, please");
    EXPECT_TRUE(context.tapButton("Tap me, please"));
    EXPECT_EQ(taps, 2);
    EXPECT_FALSE(context.tapButton("Nowhere"));

    auto loose = std::make_shared<platform::Button>(platform::Rect(0, 0, 10, 10));
    EXPECT_FALSE(context.tap(*loose)) << "a control outside the window takes no tap";
}

TEST_F(RoadTest, StepsActOnTheMainQueueInOrderAndEachGetsItsPicture) {
    auto& app = launch();
    norvalix::RoadContext context(app);
    std::vector<std::string> acted;
    const std::vector<norvalix::RoadStep> steps = {
        {"01-look", 1, nullptr, nullptr},
        {"02-act", 2, [&](norvalix::RoadContext&) { acted.push_back("02"); },
         [&](norvalix::RoadContext&) { return acted.size() == 1; }},
        {"03-later", 3,
         [&](norvalix::RoadContext&) {
             // Settles only after more main-queue work has run, as a reply would.
             platform::DispatchQueue::main().async([&] { acted.push_back("03 reply"); });
         },
         [&](norvalix::RoadContext&) { return acted.size() == 2; }},
    };
    const auto result = norvalix::runRoad(steps, context, dataFolder.path(), hooks(), errors);
    EXPECT_TRUE(result.failedSteps.empty()) << errors.str();
    EXPECT_THAT(acted, ElementsAre("02", "03 reply"));
    EXPECT_THAT(saved, ElementsAre("01-look.png", "02-act.png", "03-later.png"));
}

TEST_F(RoadTest, AStepThatNeverSettlesFailsByNameKeepsItsPictureAndTheRoadGoesOn) {
    auto& app = launch();
    norvalix::RoadContext context(app);
    const std::vector<norvalix::RoadStep> steps = {
        {"01-stuck", 1, nullptr, [](norvalix::RoadContext&) { return false; }},
        {"02-next", 2, nullptr, nullptr},
    };
    const auto result = norvalix::runRoad(steps, context, dataFolder.path(), hooks(), errors);
    EXPECT_THAT(result.failedSteps, ElementsAre("01-stuck"));
    EXPECT_THAT(errors.str(), HasSubstr("road: step 01-stuck failed: the screen did not settle within 300 ms"));
    EXPECT_THAT(saved, ElementsAre("01-stuck.png", "02-next.png"));
}

TEST_F(RoadTest, NamesThatAreNotPlainFileNamesOrRepeatFailWithoutRunning) {
    auto& app = launch();
    norvalix::RoadContext context(app);
    int runs = 0;
    auto act = [&](norvalix::RoadContext&) { ++runs; };
    const std::vector<norvalix::RoadStep> steps = {
        {"../outside", 1, act, nullptr}, {"a/b", 2, act, nullptr}, {".hidden", 3, act, nullptr},
        {"", 4, act, nullptr},           {"ok", 5, act, nullptr},  {"ok", 6, act, nullptr},
    };
    const auto result = norvalix::runRoad(steps, context, dataFolder.path(), hooks(), errors);
    EXPECT_EQ(runs, 1);
    EXPECT_THAT(saved, ElementsAre("ok.png"));
    EXPECT_THAT(result.failedSteps, ElementsAre("\"../outside\"", "\"a/b\"", "\".hidden\"", "\"\"", "ok"));
}

// A picture of one colour shows that nothing was drawn, one like the step before's that nothing
// happened: either fails its step, unless the step expects it; the road goes on.
TEST_F(RoadTest, APictureOfOneColourOrLikeTheStepBeforesFailsItsStepUnlessExpected) {
    auto& app = launch();
    norvalix::RoadContext context(app);
    const std::vector<int> shown = {1, 1, 1, 0, -1, 2};
    pictureOf = [&](std::size_t call) { return shown.at(call - 1); };
    std::vector<norvalix::RoadStep> steps = {
        {"01-first", 1, nullptr, nullptr},       {"02-same", 2, nullptr, nullptr},  {"03-same-expected", 3, nullptr, nullptr},
        {"04-blank", 4, nullptr, nullptr},       {"05-blank-expected", 5, nullptr, nullptr}, {"06-next", 6, nullptr, nullptr},
    };
    steps[2].unchangedPictureExpected = true;
    steps[4].blankPictureExpected = true;
    const auto result = norvalix::runRoad(steps, context, dataFolder.path(), hooks(), errors);
    EXPECT_THAT(result.failedSteps, ElementsAre("02-same", "04-blank"));
    EXPECT_THAT(errors.str(), HasSubstr("road: step 02-same failed: its picture is the same as the step before's"));
    EXPECT_THAT(errors.str(), HasSubstr("road: step 04-blank failed: its picture is of one colour"));
    EXPECT_EQ(result.pictures.size(), 6u);
}

TEST_F(RoadTest, APictureThatCannotBeWrittenFailsTheStep) {
    auto& app = launch();
    norvalix::RoadContext context(app);
    pictureWorks = false;
    const auto result = norvalix::runRoad({{"01-look", 1, nullptr, nullptr}}, context, dataFolder.path(), hooks(), errors);
    EXPECT_THAT(result.failedSteps, ElementsAre("01-look"));
    EXPECT_THAT(errors.str(), HasSubstr("its picture could not be written"));
    EXPECT_TRUE(result.pictures.empty());
}

}  // namespace
