// The main screen in the launched app: its four tabs (order, labels, icons), the primary column's
// navigation bar per tab, the tab bar's look after every layout, the notebook's note handler and
// its request to be shown with a filter.
#include "ShellFixture.hpp"

#include "Classes/CheatSheets/CheatSheetViewController.hpp"
#include "Classes/Input/HomeScreen.hpp"
#include "Classes/Main/MainScreenTabs.hpp"
#include "Classes/Main/SettingsViewWrapper.hpp"
#include "Classes/Model/Filter.hpp"
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Solution/SolutionScreen.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/graphics/Image.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Renderer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace apptests {
namespace {

using norvalix::MainScreen;

// Expected texts are looked up by key at run time, so the tests compare against the strings table
// and need no change when a wording does.
std::string localized(const char* key) { return norvalix::Localize(key, norvalix::NorvalixUIBundle(), ""); }

// The tests read the bar through the main screen's own navigation item. The tabs sit inside the
// main screen and are not on the primary column's stack, so what the column shows for a tab has to
// be written to that one item.
class MainScreenTest : public ShellFixture {
protected:
    platform::NavigationItem& item() { return mainScreen().navigationItem(); }
    // Gives nullopt both when there is no title view and when it is another kind of view, since
    // the cast of a null pointer is null too. A comparison with an expected text then fails
    // instead of crashing.
    std::optional<std::string> headerText() {
        auto* label = dynamic_cast<platform::Label*>(item().titleView().get());
        return label ? std::optional<std::string>(label->text()) : std::nullopt;
    }
    // Tells the logo from a text header by the kind of the title view alone: an image view here, a
    // label in headerText().
    bool headerIsLogo() { return dynamic_cast<platform::ImageView*>(item().titleView().get()) != nullptr; }
};

TEST_F(MainScreenTest, FourTabsInOrderWithLabelsNoTitlesAndIconsMovedDown) {
    launchShell(Device::phone, phonePortrait);
    const auto& tabs = mainScreen().viewControllers();
    // Fatal on purpose: the tabs are indexed up to 3 below, and the keys and icons arrays have
    // four entries matched to them by position.
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_NE(dynamic_cast<norvalix::HomeScreen*>(tabs[0].get()), nullptr);
    auto* notebook = dynamic_cast<norvalix::NotebookViewController*>(tabs[1].get());
    ASSERT_NE(notebook, nullptr);
    EXPECT_EQ(notebook->hostMode(), norvalix::HostMode::norvalix);
    // The notebook hands a clicked note to its handler, so this link is what makes
    // viewSolutionNote() on the main screen reachable from the tab.
    EXPECT_EQ(notebook->viewNoteHandler(), &mainScreen());
    EXPECT_FALSE(notebook->listID().has_value());
    EXPECT_TRUE(notebook->filter()->typeFilter().dict.at("Solutions"));
    EXPECT_NE(dynamic_cast<norvalix::CheatSheetViewController*>(tabs[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<norvalix::SettingsViewWrapper*>(tabs[3].get()), nullptr);
    const char* keys[] = {"HOME_TITLE", "HISTORY_OPEN_TITLE", "CHEAT_SHEETS_TITLE", "COMMON_ACCOUNT"};
    const char* icons[] = {"home", "notebook_icon", "cheatsheet", "hamburger"};
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        SCOPED_TRACE(keys[index]);
        const platform::TabBarItem& tabItem = tabs[index]->tabBarItem();
        EXPECT_EQ(tabItem.accessibilityLabel(), localized(keys[index]));
        // Equality with the looked-up text would also hold if both lookups gave back the bare key.
        // Requiring a difference from the key rules that out.
        EXPECT_NE(tabItem.accessibilityLabel(), keys[index]) << "the label has a text in the strings table";
        EXPECT_EQ(tabItem.title(), "");
        ASSERT_NE(tabItem.image(), nullptr);
        // The plain icon is loaded again to have its own size as the base for the two size checks.
        auto icon = platform::Image::named(icons[index], platform::Bundle::main(), platform::Screen::main().scale());
        ASSERT_TRUE(icon.has_value());
        EXPECT_DOUBLE_EQ(tabItem.image()->size().width, icon->size().width);
        // The tab's image is as wide as the icon but taller by iconTopInset; that extra height is
        // the room by which the icon is moved down.
        EXPECT_DOUBLE_EQ(tabItem.image()->size().height, icon->size().height + MainScreen::iconTopInset);
    }
    EXPECT_EQ(mainScreen().selectedIndex(), 0u);
    // The cheat-sheet tab's view is ready before it is first shown.
    EXPECT_TRUE(tabs[MainScreen::cheatSheetTab]->isViewLoaded());
}

TEST_F(MainScreenTest, TheInputTabHasTheCameraAndTheLogoTheOthersTheirTitle) {
    launchShell(Device::phone, phonePortrait);
    ASSERT_NE(item().leftBarButtonItem(), nullptr);
    const platform::BarButtonItem& camera = *item().leftBarButtonItem();
    EXPECT_EQ(camera.accessibilityLabel(), "CAMERA_BUTTON");
    // The action is held by name and sent to the main screen, the same name that the camera test
    // at the end passes to perform().
    EXPECT_EQ(camera.action(), "openOCRScreen");
    EXPECT_EQ(camera.target(), &mainScreen());
    EXPECT_EQ(camera.tintColor(), platform::Color::white(1.0));
    EXPECT_NE(camera.image(), nullptr);
    EXPECT_FALSE(item().title().has_value());
    EXPECT_TRUE(headerIsLogo());

    const char* keys[] = {"HOME_TITLE", "HISTORY_OPEN_TITLE", "CHEAT_SHEETS_TITLE", "COMMON_ACCOUNT"};
    // The input tab is the one selected at launch, so the loop goes through the other three and
    // leaves the return to it for the end. The keys stay indexed by tab number, which is why
    // HOME_TITLE is in the array though the loop does not reach it.
    for (std::size_t index : {MainScreen::accountTab, MainScreen::cheatSheetTab, MainScreen::notebookTab}) {
        SCOPED_TRACE(keys[index]);
        ASSERT_TRUE(platform::uitest::tapTab(mainScreen(), index));
        pump();
        EXPECT_EQ(item().leftBarButtonItem(), nullptr);
        EXPECT_EQ(item().title(), localized(keys[index]));
        // The text is expected in two places, the item's title and the label used as its title
        // view.
        EXPECT_EQ(headerText(), localized(keys[index]));
    }

    // Coming back has to undo what the other tabs did: the camera button is put back, the title is
    // cleared and the logo replaces the label.
    ASSERT_TRUE(platform::uitest::tapTab(mainScreen(), MainScreen::homeTab));
    pump();
    ASSERT_NE(item().leftBarButtonItem(), nullptr);
    EXPECT_EQ(item().leftBarButtonItem()->accessibilityLabel(), "CAMERA_BUTTON");
    EXPECT_EQ(item().rightBarButtonItem(), nullptr);
    EXPECT_FALSE(item().title().has_value());
    EXPECT_TRUE(headerIsLogo());
}

TEST_F(MainScreenTest, TheTabBarOverhangsBothSidesAndSharesItsWidthAfterEveryLayout) {
    launchShell(Device::pad, padLandscape);
    // Reads the bar and the width anew on each call, so the same checks serve both orientations. A
    // fatal failure inside leaves the lambda only, and the test goes on to the next turn.
    auto check = [&] {
        const platform::TabBar& bar = mainScreen().tabBar();
        const double width = mainScreen().view()->bounds().size.width;
        // Two points stick out on each side. For a view 320 wide the bar is 324 wide, starts at -2
        // and ends at 322, and each of the four items gets 81.
        EXPECT_DOUBLE_EQ(bar.frame().size.width, width + 4.0);
        EXPECT_DOUBLE_EQ(bar.frame().origin.x, -2.0);
        EXPECT_DOUBLE_EQ(bar.itemWidth(), (width + 4.0) / 4.0);
        ASSERT_NE(bar.selectionIndicatorImage(), nullptr);
        // The indicator picture has to follow the item width after a turn; one point of difference
        // is allowed.
        EXPECT_NEAR(bar.selectionIndicatorImage()->size().width, bar.itemWidth(), 1.0);
        EXPECT_EQ(bar.tintColor(), platform::Color::white(1.0));
        EXPECT_EQ(bar.unselectedItemTintColor(), norvalix::colorFrom(MainScreen::tabSelectionColor));
    };
    check();
    EXPECT_TRUE(mainScreen().tabBar().isTranslucent());
    turn(padPortrait);
    check();
    // Turning back shows that the sizes follow the current width in both directions and do not
    // stay at the portrait values.
    turn(padLandscape);
    check();
}

// On the platform's own version (nothing set by the test) the gates pass, and the picture of the
// bar shows the unselected tabs' icons in the app's colour, not in the platform's grey.
TEST_F(MainScreenTest, OnThePlatformsOwnVersionTheUnselectedTabsAreDrawnInTheAppsColour) {
    launchShell(Device::phone, phonePortrait);
    const platform::TabBar& bar = mainScreen().tabBar();
    const platform::Color tint = norvalix::colorFrom(MainScreen::tabSelectionColor);
    EXPECT_EQ(bar.unselectedItemTintColor(), tint);
    EXPECT_TRUE(bar.isTranslucent());

    // Drawn at scale 2, so a position in points is doubled to get its pixel, as the loops below
    // do.
    auto image = platform::snapshot(bar, 2);
    ASSERT_TRUE(image.has_value());
    // Writes the picture to a file for looking at when the variable is set; the checks do not
    // depend on it.
    if (const char* path = std::getenv("NORVALIX_SAMPLE_TAB_BAR")) platform::writePNG(*image, path);
    // Compares the three colour channels, each within 0.03 on a scale of 0 to 1, and leaves alpha
    // out. For the grey of 0.57 this takes in values between 0.54 and 0.60.
    const auto near = [](const platform::Color& a, const platform::Color& b) {
        return std::abs(a.red - b.red) < 0.03 && std::abs(a.green - b.green) < 0.03 && std::abs(a.blue - b.blue) < 0.03;
    };
    const platform::Color grey = platform::Color::white(0.57);
    // Starts at 1 because tab 0 is selected after launch, and the test is about the unselected
    // ones.
    for (std::size_t index = 1; index < bar.items().size(); ++index) {
        SCOPED_TRACE(index);
        const platform::Rect item = bar.itemFrame(index);
        int inTint = 0, inGrey = 0;
        // The first two pixel rows, one point, of each item are skipped. An item from 0 to 49
        // points is scanned from row 2 to row 97.
        for (int y = int(item.minY() * 2) + 2; y < int(item.maxY() * 2); ++y) {
            for (int x = int(item.minX() * 2); x < int(item.maxX() * 2); ++x) {
                const platform::Color c = image->pixel(x, y);
                if (near(c, tint)) ++inTint;
                if (near(c, grey)) ++inGrey;
            }
        }
        // Pixels on an icon's smooth edges are blends and may match neither colour, so a minimum
        // count of matching pixels is asked for, not an exact one.
        EXPECT_GT(inTint, 40) << "the icon in the app's colour";
        EXPECT_EQ(inGrey, 0) << "nothing in the platform's grey";
    }
}

TEST_F(MainScreenTest, OlderSystemsGetAnOpaqueBarAndBelowTenNoUnselectedTint) {
    struct Case {
        const char* version;
        bool unselectedTint;
        bool translucent;
    };
    // The two looks have separate version gates, and the cases fall on each side of them: 9.3 gets
    // neither, 10.2 gets the tint but not the translucency, 11.0 gets both.
    for (const Case& c : {Case{"9.3", false, false}, Case{"10.2", true, false}, Case{"11.0", true, true}}) {
        SCOPED_TRACE(c.version);
        launchShell(Device::phone, phonePortrait, c.version);
        EXPECT_EQ(mainScreen().tabBar().unselectedItemTintColor().has_value(), c.unselectedTint);
        EXPECT_EQ(mainScreen().tabBar().isTranslucent(), c.translucent);
        // Each case launches its own shell, so the previous one is dropped before the next round.
        discardDelegate();
    }
}

TEST_F(MainScreenTest, ASavedProblemOpensAsANotebookSolutionOnlyOnceTheSplitScreenIsKnown) {
    launchShell(Device::phone, phonePortrait);
    // A second main screen made straight from the app delegate, not the one in the window, so no
    // split screen has been given to it.
    auto alone = MainScreen::make(*delegate);
    alone->viewSolutionNote("x^2");  // no split screen yet: nothing happens
    EXPECT_EQ(alone->splitScreenDelegate(), nullptr);
    // The stack still holds just the launched main screen, so the call on the lone one pushed
    // nothing.
    EXPECT_EQ(primary().viewControllers().size(), 1u);

    // The launched main screen knows its split screen, so the same call now ends in a pushed
    // solution whose origin is the notebook.
    mainScreen().viewSolutionNote("x^2=16");
    pump();
    auto* solution = dynamic_cast<norvalix::SolutionScreen*>(primary().topViewController());
    ASSERT_NE(solution, nullptr);
    EXPECT_EQ(solution->currentExpression(), "x^2=16");
    EXPECT_EQ(solution->solutionOrigin(), static_cast<int>(norvalix::SolutionOrigin::notebook));
    EXPECT_FALSE(solution->forceWeb());
    EXPECT_EQ(solution->alwaysShowSteps(), 0);
}

TEST_F(MainScreenTest, TheSplitScreenAndTheLargeLayoutReachTheTabsThatTakeThem) {
    launchShell(Device::pad, padPortrait);
    // The casts are to references: a tab of another type throws std::bad_cast and fails the test,
    // where a pointer cast would need its own null check.
    auto& home = dynamic_cast<norvalix::HomeScreen&>(*mainScreen().viewControllers()[MainScreen::homeTab]);
    auto& wrapper = dynamic_cast<norvalix::SettingsViewWrapper&>(*mainScreen().viewControllers()[MainScreen::accountTab]);
    EXPECT_EQ(home.mainSplitViewDelegate(), &split());
    EXPECT_EQ(wrapper.settings().splitViewDelegate(), &split());
    EXPECT_TRUE(home.isBig());
    // The large layout holds in portrait and not in landscape, so the turn shows that the flag is
    // passed on again after launch.
    turn(padLandscape);
    EXPECT_FALSE(home.isBig());
}

TEST_F(MainScreenTest, TheNotebookPutsItsButtonOnTheMainScreensBar) {
    launchShell(Device::phone, phonePortrait);
    ASSERT_TRUE(platform::uitest::tapTab(mainScreen(), MainScreen::notebookTab));
    pump();
    auto& notebook = dynamic_cast<norvalix::NotebookViewController&>(*mainScreen().viewControllers()[MainScreen::notebookTab]);
    // Compared by address: the notebook has to hold the main screen's own item, because buttons
    // set on any other would not appear on the bar.
    EXPECT_EQ(notebook.parentNavItem(), &mainScreen().navigationItem());
}

TEST_F(MainScreenTest, TheAccountTabHoldsTheSettingsMenuWithTheWrappersSpinnerAndShadow) {
    launchShell(Device::phone, phonePortrait);
    ASSERT_TRUE(platform::uitest::tapTab(mainScreen(), MainScreen::accountTab));
    pump();
    auto& wrapper = dynamic_cast<norvalix::SettingsViewWrapper&>(*mainScreen().viewControllers()[MainScreen::accountTab]);
    // Fatal because the next line takes the first child.
    ASSERT_EQ(wrapper.childViewControllers().size(), 1u);
    EXPECT_EQ(wrapper.childViewControllers()[0].get(), &wrapper.settings());
    EXPECT_TRUE(wrapper.settings().view()->isDescendantOf(wrapper.view()));
    ASSERT_NE(wrapper.settings().inAppLoader(), nullptr);
    // The spinner is reached through the settings, yet its view lies within the wrapper's view.
    EXPECT_TRUE(wrapper.settings().inAppLoader()->isDescendantOf(wrapper.view()));
    platform::ActivityIndicatorView* loader = wrapper.settings().inAppLoader();
    // A second appearance keeps the spinner it has.
    ASSERT_TRUE(platform::uitest::tapTab(mainScreen(), MainScreen::homeTab));
    ASSERT_TRUE(platform::uitest::tapTab(mainScreen(), MainScreen::accountTab));
    pump();
    // The same pointer as before means that showing the tab again did not build a second spinner.
    EXPECT_EQ(wrapper.settings().inAppLoader(), loader);
}

TEST_F(MainScreenTest, TheNotebooksRequestPopsToTheMainScreenAndSelectsTheNotebook) {
    launchShell(Device::phone, phonePortrait);
    // Puts a solution over the main screen, so the stack of two gives the request something to
    // pop.
    split().showSolutionWith("x", 0, true, false);
    pump();
    ASSERT_EQ(primary().viewControllers().size(), 2u);

    // The request travels as a notification with the tag's name in its user info, so the sender
    // needs no reference to the main screen.
    platform::NotificationCenter::defaultCenter().post(norvalix::notifyOpenNotebookAndFilter(), {},
                                                       nlohmann::json{{"name", "algebra"}});
    pump();
    EXPECT_EQ(primary().viewControllers().size(), 1u);
    EXPECT_EQ(mainScreen().selectedIndex(), MainScreen::notebookTab);
    // The bar is the notebook's, not the input tab's that was selected before.
    EXPECT_EQ(item().title(), localized("HISTORY_OPEN_TITLE"));
    EXPECT_EQ(item().leftBarButtonItem(), nullptr);
    auto& notebook = dynamic_cast<norvalix::NotebookViewController&>(*mainScreen().viewControllers()[MainScreen::notebookTab]);
    // The whole map is compared: the requested tag is set and no other tag is in the filter.
    EXPECT_EQ(notebook.filter()->tagFilter().dict, (std::map<std::string, bool>{{"algebra", true}}));

    // An empty name, or none: the notebook is selected and its filter stays.
    for (const nlohmann::json& userInfo : {nlohmann::json{{"name", ""}}, nlohmann::json::object()}) {
        SCOPED_TRACE(userInfo.dump());
        // Leaves the notebook first, so that finding it selected afterwards is the work of the
        // notification.
        ASSERT_TRUE(platform::uitest::tapTab(mainScreen(), MainScreen::homeTab));
        platform::NotificationCenter::defaultCenter().post(norvalix::notifyOpenNotebookAndFilter(), {}, userInfo);
        pump();
        EXPECT_EQ(mainScreen().selectedIndex(), MainScreen::notebookTab);
        // at() throws if the tag is gone, so a filter that was cleared fails here as well as one
        // that was switched off.
        EXPECT_EQ(notebook.filter()->tagFilter().dict.at("algebra"), true);
    }
}

TEST_F(MainScreenTest, ActivationReachesTheSelectedTabOnlyWhileTheMainScreenIsOnTop) {
    launchShell(Device::phone, phonePortrait);
    ASSERT_TRUE(platform::uitest::tapTab(mainScreen(), MainScreen::notebookTab));
    pump();
    // The notebook tells of each activation with a usage event "Open".
    auto opens = [&] {
        std::size_t count = 0;
        for (const auto& request : standIn.requests("/detailedLog")) count += request.formValue("info1") == "Open";
        return count;
    };
    // Waiting for the selection's own event first keeps it from being taken for the activation's.
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return opens() == 1; }));  // the tab's selection
    platform::Application::shared().simulateDidBecomeActive();
    ASSERT_TRUE(platform::uitest::pumpUntil([&] { return opens() == 2; }));

    // A pushed solution covers the main screen: nothing is forwarded.
    split().showSolutionWith("x", 0, true, false);
    pump();
    platform::Application::shared().simulateDidBecomeActive();
    // Here running out of time is the expected result: a third event gets 300 milliseconds to turn
    // up and must not.
    EXPECT_FALSE(platform::uitest::pumpUntil([&] { return opens() > 2; }, std::chrono::milliseconds(300)));
    // With the solution popped the main screen is on top again, and the next activation is
    // forwarded as before.
    primary().popToRootViewControllerAnimated(false);
    pump();
    platform::Application::shared().simulateDidBecomeActive();
    EXPECT_TRUE(platform::uitest::pumpUntil([&] { return opens() == 3; }));
}

TEST_F(MainScreenTest, TheCameraButtonDoesNothingAwayFromTheInputTab) {
    launchShell(Device::phone, phonePortrait);
    ASSERT_TRUE(platform::uitest::tapTab(mainScreen(), MainScreen::notebookTab));
    pump();
    // Called by name because away from the input tab the bar has no camera button to tap. The true
    // result shows that the main screen took the action, so the checks below are about a call that
    // was really made.
    EXPECT_TRUE(mainScreen().perform("openOCRScreen"));
    pump();
    EXPECT_EQ(primary().viewControllers().size(), 1u);
    // The camera screen could come up from the main screen or from the split screen, so both are
    // checked, besides the stack above.
    EXPECT_EQ(mainScreen().presentedViewController(), nullptr);
    EXPECT_EQ(split().presentedViewController(), nullptr);
}

}  // namespace
}  // namespace apptests
