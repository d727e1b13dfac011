#pragma once
// What the tests of the solution screen with its real page "Render" share: the screen's steps
// finder and notebook reader over the stand-in, which answers the steps request with the reply
// the test gives and takes usage events, a split screen that records sign-in prompts, and the
// screen shown on the window's navigation controller. Header-only.
//
// Thread: the test's (main) thread, which runs the desktop's main loop.
//
//   class LongPageTest : public apppagetests::SolutionScreenPageTest {
//   protected:
//       LongPageTest() : SolutionScreenPageTest("Norvalix long page test", longReply()) {}
//   };
//   showSolution("x^2=4"); ASSERT_TRUE(rendered());
#include "Classes/Model/NoteDataFinder.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Solution/StepsFetchingStrategy.hpp"

#include "appdisplay/AppPageTest.hpp"
#include "platform/desktop/DesktopTestSupport.hpp"
#include "support/RecordingSplitScreen.hpp"
#include "support/ServiceStandIn.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace apppagetests {

class SolutionScreenPageTest : public AppPageTest {
protected:
    // `stepsReply`: what the stand-in answers to every steps request (a test may reply anew).
    SolutionScreenPageTest(std::string title, nlohmann::json stepsReply)
        : AppPageTest(std::move(title)), stepsReply_(std::move(stepsReply)) {}

    void SetUp() override {
        AppPageTest::SetUp();
        if (HasFatalFailure()) return;
        app.setLogger(&logger);
        app.setNoteDataFinder(&finder);
        standIn.reply("POST", "/detailedLog", testsupport::ScriptedReply::text("ok"));
        standIn.reply("GET", "/pub_api/steps", testsupport::ScriptedReply::json(stepsReply_));
        showInWindow(navigation);
    }

    void TearDown() override {
        releaseScreens();
        screen.reset();
        AppPageTest::TearDown();
    }

    // Pushes a new solution screen of `expression` (an example's, steps always shown).
    void showSolution(const std::string& expression) {
        screen = std::make_shared<norvalix::SolutionScreen>(app);
        screen->setSolutionExpression(expression, true, static_cast<int>(norvalix::SolutionOrigin::example), 1);
        screen->setSplitViewDelegate(&prompts);
        screen->setNavigationControllerForDisplay(navigation.get());
        navigation->pushViewController(screen, false);
    }

    // Whether the page has its steps (the screen shows its share button then), within 20 s.
    bool rendered() {
        return desktoptests::waitFor([&] { return screen->isShareShown(); }, std::chrono::seconds(20));
    }

    // The value of `script` in the page (null after a failure, which is reported).
    nlohmann::json js(const std::string& script) { return evaluate(*screen->webview(), script); }

    QuietLogger logger;
    norvalix::StepsFetchingStrategy strategy{app};
    norvalix::NoteDataFinder finder{app, strategy};
    testsupport::RecordingSplitScreen prompts;
    std::shared_ptr<norvalix::SolutionScreen> screen;

private:
    nlohmann::json stepsReply_;
};

}  // namespace apppagetests
