// The start page, the first screen of "Main": the app's name over one button a line of its table,
// in the table's order, each opening its screen with the application object and the page's
// navigation controller; the library's main navigation-bar look with a readable title.
#include "tests/app/AppTestFixture.hpp"

#include "Classes/MainStoryboard.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/StartPage.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/Utils/ColorExtensions.hpp"

#include "platform/ui/AlertController.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

// Checks the start page both as the app launches it and with small tables made up by a test. Tests
// about layout, taps and the bar go through show, which launches the app and then replaces the
// window's root with a new page inside its own navigation controller. The others walk from the
// launched window's root to its top screen. The fixture holds the page and its controller, so the
// reference show returns stays valid until the page member is replaced.
class StartPageTest : public apptests::AppDelegateFixture {
protected:
    // Launches the app, then shows a start page with `entries` as the window's first screen.
    norvalix::FirstScreenViewController& show(std::vector<norvalix::StartPageEntry> entries) {
        auto& app = launch();
        page = std::make_shared<norvalix::FirstScreenViewController>(std::move(entries));
        navigation = std::make_shared<platform::NavigationController>(page);
        app.window()->setRootViewController(navigation);
        // Layout is forced now because tests read button and label frames straight after show
        // returns.
        app.window()->layoutIfNeeded();
        return *page;
    }

    std::shared_ptr<norvalix::FirstScreenViewController> page;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(StartPageTest, TheAppsTableIsTheDefaultAndEveryLineHasATitleAndAnAction) {
    auto& app = launch();
    // Each cast gives null for another type, and the ASSERT after it stops the test before the
    // pointer is used.
    auto* first = dynamic_cast<platform::NavigationController*>(app.window()->rootViewController());
    ASSERT_NE(first, nullptr);
    auto* screen = dynamic_cast<norvalix::FirstScreenViewController*>(first->topViewController());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->entryButtons().size(), norvalix::startPageEntries().size());
    for (const auto& entry : norvalix::startPageEntries()) {
        EXPECT_FALSE(entry.title.empty());
        // An empty callable converts to false, so a line of the app's table without an action
        // fails under its title.
        EXPECT_TRUE(static_cast<bool>(entry.open)) << entry.title;
    }
}

TEST_F(StartPageTest, OneButtonALineInTheTablesOrderBelowTheName) {
    // Null actions are enough here, as no button is tapped.
    auto& screen = show({{"Solution", nullptr}, {"Keypad", nullptr}, {"Settings", nullptr}});
    std::vector<std::string> titles;
    // Holds the lower edge of the item above: first the name label, then each button in turn.
    double below = screen.nameLabel()->frame().maxY();
    for (const auto& button : screen.entryButtons()) {
        titles.push_back(button->titleForState(platform::ControlState::normal).value_or(""));
        // The small tolerance lets a button start exactly where the previous one ends, despite
        // rounding in the frames.
        EXPECT_GT(button->frame().minY(), below - 1e-9) << titles.back();
        below = button->frame().maxY();
        EXPECT_GT(button->frame().width(), 100);
    }
    EXPECT_THAT(titles, ElementsAre("Solution", "Keypad", "Settings"));
    EXPECT_EQ(screen.nameLabel()->text(), "Norvalix");
    // Everything lies on the screen.
    const platform::Rect bounds = screen.view()->bounds();
    // After the loop this is the last button's lower edge, so one comparison covers the whole
    // column.
    EXPECT_LE(below, bounds.size.height);
}

TEST_F(StartPageTest, ATapOpensItsLineWithTheApplicationAndTheNavigationController) {
    norvalix::AppDelegate* opener = nullptr;
    platform::NavigationController* openedIn = nullptr;
    std::vector<std::string> opened;
    // Builds one action per name. The inner lambda copies the name, since the parameter is gone
    // once the outer call returns, and takes the recording locals by reference, since they live
    // until the test ends.
    auto open = [&](const std::string& name) {
        return [&, name](norvalix::AppDelegate& app, platform::NavigationController& navigationController) {
            opener = &app;
            openedIn = &navigationController;
            opened.push_back(name);
            // Pushed without animation, so the stack can be counted right after the tap: the page
            // plus this screen makes 2.
            navigationController.pushViewController(std::make_shared<platform::ViewController>(), false);
        };
    };
    auto& screen = show({{"First", open("first")}, {"Second", open("second")}});
    // Tapping the second line shows that a button is tied to its own entry; a mix-up would record
    // "first" or both names.
    ASSERT_TRUE(platform::uitest::tap(*screen.entryButtons()[1]));
    EXPECT_THAT(opened, ElementsAre("second"));
    EXPECT_EQ(opener, delegate.get());
    EXPECT_EQ(openedIn, navigation.get());
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(StartPageTest, TheBarHasTheLibrarysMainLookWithAWhiteTitle) {
    // An empty table is valid: the bar is still styled, and the page has no buttons.
    auto& screen = show({});
    auto& bar = navigation->navigationBar();
    ASSERT_TRUE(bar.barTintColor().has_value());
    EXPECT_EQ(*bar.barTintColor(), norvalix::colorFrom("#DE2745"));
    EXPECT_FALSE(bar.isTranslucent());
    // The title is read from the item's title view, which has to be a label for its colour to be
    // checked.
    auto* title = dynamic_cast<platform::Label*>(screen.navigationItem().titleView().get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Norvalix");
    EXPECT_EQ(title->textColor(), platform::Color::white(1));
    EXPECT_TRUE(screen.entryButtons().empty());
}

// Until the main container exists, the first screen stands in for the split screen.
TEST_F(StartPageTest, TheFirstScreenShowsSolutionsAndTheSignInPromptUntilTheSplitScreenExists) {
    auto& app = launch();
    auto* first = dynamic_cast<platform::NavigationController*>(app.window()->rootViewController());
    ASSERT_NE(first, nullptr);
    auto* screen = dynamic_cast<norvalix::FirstScreenViewController*>(first->topViewController());
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(delegate->topLevelViewController(), screen);

    // The origin 3 comes back unchanged, and the two true flags come back as forceWeb true and
    // alwaysShowSteps 1, the latter compared as a number.
    screen->showSolutionWith("x^2=4", 3, true, true);
    auto* solution = dynamic_cast<norvalix::SolutionScreen*>(first->topViewController());
    ASSERT_NE(solution, nullptr);
    EXPECT_EQ(solution->currentExpression(), std::optional<std::string>("x^2=4"));
    EXPECT_EQ(solution->solutionOrigin(), 3);
    EXPECT_TRUE(solution->forceWeb());
    EXPECT_EQ(solution->alwaysShowSteps(), 1);
    EXPECT_EQ(solution->navigationControllerForDisplay(), first);

    screen->showLoginPrompt("Sign in to save", "Save", "Sign in", "Cancel");
    // The prompt is asked of the start page but presented by the solution screen, which is on top
    // of the stack by now.
    auto* alert = dynamic_cast<platform::AlertController*>(solution->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), std::optional<std::string>("Sign in to save"));
    ASSERT_EQ(alert->actions().size(), 2u);
    // "Cancel" is passed last yet has to be the first action.
    EXPECT_EQ(alert->actions()[0]->title(), std::optional<std::string>("Cancel"));
    ASSERT_TRUE(platform::uitest::answerAlert(*alert, "Sign in"));
    // Answering "Sign in" puts the login view on top of the same navigation controller the
    // solution was pushed to.
    EXPECT_NE(dynamic_cast<norvalix::LoginView*>(first->topViewController()), nullptr);
}

}  // namespace
