// The start page's line "Input": it opens the input screen of the running app, with the first
// screen standing in for the split screen (so that Go pushes the solution screen).
#include "tests/app/AppTestFixture.hpp"

#include "Classes/Input/HomeScreen.hpp"
#include "Classes/MainStoryboard.hpp"
#include "Classes/Solution/SolutionScreen.hpp"

#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The app's bundle with the pages that the input screen, its suggestion rows and the solution
// screen load.
class InputStartPageTest : public apptests::AppDelegateFixture {
protected:
    InputStartPageTest() {
        const auto built = std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources";
        for (const auto& entry : std::filesystem::directory_iterator(built)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".html")) std::filesystem::copy_file(entry.path(), bundleFolder() / name);
        }
    }
};

TEST_F(InputStartPageTest, TheInputLineOpensTheInputScreenWhoseGoPushesTheSolution) {
    auto& app = launch();
    auto* first = dynamic_cast<platform::NavigationController*>(app.window()->rootViewController());
    ASSERT_NE(first, nullptr);
    auto* start = dynamic_cast<norvalix::FirstScreenViewController*>(first->topViewController());
    ASSERT_NE(start, nullptr);
    platform::Button* line = nullptr;
    for (const auto& button : start->entryButtons())
        if (button->titleForState(platform::ControlState::normal) == std::optional<std::string>("Input")) line = button.get();
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(platform::uitest::tap(*line));
    platform::uitest::pumpUntil([&] { return dynamic_cast<norvalix::HomeScreen*>(first->topViewController()) != nullptr; });
    auto* home = dynamic_cast<norvalix::HomeScreen*>(first->topViewController());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->mainSplitViewDelegate(), start);
    // The app's examples fill the strip.
    EXPECT_FALSE(home->firstLevelTabsArray().empty());

    home->clickedGo(0);
    platform::uitest::pumpUntil([&] { return dynamic_cast<norvalix::SolutionScreen*>(first->topViewController()) != nullptr; });
    auto* solution = dynamic_cast<norvalix::SolutionScreen*>(first->topViewController());
    ASSERT_NE(solution, nullptr);
    EXPECT_EQ(solution->currentExpression(), std::optional<std::string>(home->getLocalizedExampleTextForTableRow(0)));
    EXPECT_EQ(solution->solutionOrigin(), 1);
}

}  // namespace
