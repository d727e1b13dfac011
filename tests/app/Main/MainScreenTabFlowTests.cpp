// What a person does across the main screen's tabs and the split screen, in the launched app on a
// phone: an example's Go on the input tab shows its solution through the split screen; a saved
// note on the notebook tab opens as a solution, offline from the store's cache without a request.
#include "ShellFixture.hpp"

#include "Classes/Input/HomeScreen.hpp"
#include "Classes/Model/Filter.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/ui/AlertController.hpp"

#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include "support/CachedNotes.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace apptests {
namespace {

using norvalix::MainScreen;
using platform::web::ScriptedPageEngine;

constexpr const char* kSteps =
    R"({"query":"2x+3=7","subject":"Algebra","topic":"Equations","subtopic":"Linear","steps":[{"title":"Answer","latex":"x=2"}]})";

class MainScreenTabFlowTest : public ShellFixture {
protected:
    norvalix::SolutionScreen* pushedSolution() {
        return dynamic_cast<norvalix::SolutionScreen*>(primary().topViewController());
    }
};

TEST_F(MainScreenTabFlowTest, AnExamplesGoOnTheInputTabPushesItsSolution) {
    launchShell(Device::phone, phonePortrait);
    auto* home = dynamic_cast<norvalix::HomeScreen*>(mainScreen().selectedViewController());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->mainSplitViewDelegate(), &split());
    // The app's examples fill the strip.
    ASSERT_FALSE(home->firstLevelTabsArray().empty());

    home->clickedGo(0);
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return pushedSolution() != nullptr; }));
    EXPECT_EQ(pushedSolution()->currentExpression(),
              std::optional<std::string>(home->getLocalizedExampleTextForTableRow(0)));
    EXPECT_EQ(pushedSolution()->solutionOrigin(), static_cast<int>(norvalix::SolutionOrigin::example));
}

// The open keypad hides the tab bar and the navigation bar; when the input screen stops being
// shown, by whatever way, its keypad closes and both bars come back.
TEST_F(MainScreenTabFlowTest, TheInputTabsOpenKeypadClosesWhenTheScreenStopsBeingShown) {
    standIn.reply("POST", "/api/notebook/getList",
                  testsupport::ScriptedReply::json({{"name", "Week 3"}, {"notes", nlohmann::json::array()}}));
    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const std::vector<Way> ways = {
        {"another tab", [this] { EXPECT_TRUE(mainScreen().selectTabAsUser(MainScreen::notebookTab)); }},
        {"a pushed screen", [this] { primary().pushViewController(std::make_shared<platform::ViewController>(), false); }},
        {"a shared list's link", [this] { split().openNotebookWithID("list-42"); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        launchShell(Device::phone, phonePortrait);
        auto* home = dynamic_cast<norvalix::HomeScreen*>(mainScreen().selectedViewController());
        ASSERT_NE(home, nullptr);
        home->keypadViewController()->openKeypad();
        pump();
        ASSERT_TRUE(mainScreen().tabBar().isHidden());
        ASSERT_TRUE(primary().isNavigationBarHidden());

        way.leave();
        pump();
        EXPECT_FALSE(home->keypadViewController()->isKeypadOpen());
        EXPECT_FALSE(mainScreen().tabBar().isHidden());
        EXPECT_FALSE(primary().isNavigationBarHidden());
        if (std::string(way.name) == "a shared list's link") {
            // The preview shows its way back, and an empty list's OK lands on the notebook tab with
            // both bars there.
            auto* preview = dynamic_cast<norvalix::NotebookViewController*>(primary().topViewController());
            ASSERT_NE(preview, nullptr);
            const auto& item = preview->navigationItem();
            EXPECT_TRUE(!item.hidesBackButton() || item.leftBarButtonItem() != nullptr) << "no way back";
            auto& page = *ScriptedPageEngine::of(*preview->webView);
            ASSERT_TRUE(platform::uitest::pumpUntil([&] { return page.isQuiet() && !page.loads().empty(); }));
            page.navigate("bridge://notebook/ready");
            platform::AlertController* alert = nullptr;
            ASSERT_TRUE(platform::uitest::pumpUntil([&] { return (alert = platform::uitest::currentAlert(window())) != nullptr; }));
            ASSERT_TRUE(platform::uitest::answerAlert(*alert, norvalix::localized("COMMON_OK")));
            pump();
            EXPECT_NE(dynamic_cast<norvalix::NotebookViewController*>(mainScreen().selectedViewController()), nullptr);
            EXPECT_EQ(primary().topViewController(), &mainScreen());
            EXPECT_FALSE(mainScreen().tabBar().isHidden());
            EXPECT_FALSE(primary().isNavigationBarHidden());
        }
        discardDelegate();
    }
}

TEST_F(MainScreenTabFlowTest, ACachedNoteOnTheNotebookTabOpensOfflineWithoutARequest) {
    launchShell(Device::phone, phonePortrait);
    accountModel->setLoggedIn(true);
    testsupport::insertCachedNote(delegate->dataController().managedObjectContext(), "2x+3=7", kSteps, "n1");
    ASSERT_TRUE(mainScreen().selectTabAsUser(MainScreen::notebookTab));
    pump();
    auto* notebook = dynamic_cast<norvalix::NotebookViewController*>(mainScreen().selectedViewController());
    ASSERT_NE(notebook, nullptr);
    auto& page = *ScriptedPageEngine::of(*notebook->webView);
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return page.isQuiet() && !page.loads().empty(); }));
    page.navigate("bridge://notebook/ready");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return notebook->notes().size() == 1 && page.isQuiet(); }));

    // Offline. The stand-in stays the service's host, so that any request would show in its record.
    reachability->connected = false;
    standIn.clearRecord();
    page.navigate("bridge://notebook/noteClicked?remoteID=n1");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return pushedSolution() != nullptr; }));
    auto* solution = pushedSolution();
    EXPECT_EQ(solution->currentExpression(), "2x+3=7");
    EXPECT_EQ(solution->solutionOrigin(), static_cast<int>(norvalix::SolutionOrigin::notebook));
    EXPECT_FALSE(solution->forceWeb());
    auto& render = *ScriptedPageEngine::of(*solution->webview());
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return render.isQuiet() && !render.loads().empty(); }));
    render.navigate("bridge://render/stepsReady");
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return solution->isShareShown(); }));
    bool drewCachedSteps = false;
    for (const auto& call : render.calls()) {
        if (call.rfind("readStepsResponse(", 0) == 0 && call.find("Answer") != std::string::npos) drewCachedSteps = true;
    }
    EXPECT_TRUE(drewCachedSteps) << "the cached steps were drawn";
    platform::drainMain();
    EXPECT_EQ(standIn.requestCount("/pub_api/steps"), 0u) << "no request for the steps";
}

}  // namespace
}  // namespace apptests
