#include "Classes/StartPage.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Camera/CameraOCRViewController.hpp"
#include "Classes/Main/MainContainerViewController.hpp"
#include "Classes/Input/HomeScreen.hpp"
#include "Classes/CheatSheets/CheatSheetViewController.hpp"
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"
#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"
#include "Classes/Notebook/StartPageNoteHandler.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/UI/Settings/AccountDetailsViewController.hpp"
#include "Classes/UI/Settings/AccountManagementViewController.hpp"
#include "Classes/UI/Settings/ChangePasswordViewController.hpp"
#include "Classes/UI/Settings/PreferencesViewController.hpp"

#include "platform/ui/Storyboard.hpp"

#include <memory>

namespace norvalix {

const std::vector<StartPageEntry>& startPageEntries() {
    static const std::vector<StartPageEntry> entries = {
        // One line a feature: {"Title", [](AppDelegate& app, platform::NavigationController& navigation) { ... }},
        // The app's main screen in its container, over the whole window (the road's way back to
        // the start page dismisses it).
        {"Main screen",
         [](AppDelegate&, platform::NavigationController& navigation) {
             auto board = platform::Storyboard::named("Main");
             auto container = board ? board->instantiateViewController("container") : nullptr;
             if (!container) return;
             container->setModalPresentationStyle(platform::ModalPresentationStyle::fullScreen);
             navigation.presentViewController(std::move(container), false);
         }},
        // The input screen, with the first screen standing in for the split screen.
        {"Input",
         [](AppDelegate& app, platform::NavigationController& navigation) {
             auto home = std::make_shared<HomeScreen>(app);
             home->setSplitViewDelegate(app.topLevelViewController());
             navigation.pushViewController(home, true);
         }},
        {"Sign in",
         [](AppDelegate& app, platform::NavigationController& navigation) {
             navigation.pushViewController(std::make_shared<LoginView>(app, "StartPage"), true);
         }},
        {"Settings", [](AppDelegate& app, platform::NavigationController& navigation) {
             navigation.pushViewController(std::make_shared<PreferencesViewController>(app), true);
         }},
        // The account screens close themselves for a signed-out user.
        {"Account", [](AppDelegate& app, platform::NavigationController& navigation) {
             navigation.pushViewController(std::make_shared<AccountDetailsViewController>(app), true);
         }},
        {"Account management", [](AppDelegate& app, platform::NavigationController& navigation) {
             navigation.pushViewController(std::make_shared<AccountManagementViewController>(app), true);
         }},
        {"Change password", [](AppDelegate& app, platform::NavigationController& navigation) {
             navigation.pushViewController(std::make_shared<ChangePasswordViewController>(app), true);
         }},
        // The camera's Go shows the solution through the first screen, which stands in for the split screen.
        {"Camera", [](AppDelegate& app, platform::NavigationController& navigation) {
             auto camera = CameraOCRViewController::instantiateFromStoryboard();
             if (!camera) return;
             camera->setSplitScreenDelegate(app.topLevelViewController());
             navigation.pushViewController(camera, true);
         }},
        {"Cheat sheets", [](AppDelegate& app, platform::NavigationController& navigation) {
             navigation.pushViewController(std::make_shared<CheatSheetViewController>(app), true);
         }},
        // The account tab's menu, as the storyboard "Settings" makes it.
        {"Settings menu", [](AppDelegate&, platform::NavigationController& navigation) {
             registerSettingsStoryboardIfNeeded();
             auto storyboard = platform::Storyboard::named(MainSettingsViewController::storyboardName);
             if (auto menu = storyboard ? storyboard->instantiateInitialViewController() : nullptr)
                 navigation.pushViewController(std::move(menu), true);
         }},
        // The solver's notebook; its saved problems open as solutions on the start page, and its
        // edit button sits on its own navigation bar.
        {"Notebook", [](AppDelegate& app, platform::NavigationController& navigation) {
             auto& handler = StartPageNoteHandler::shared();
             handler.setNavigationController(&navigation);
             auto notebook = std::make_shared<NotebookViewController>(
                 app, HostMode::norvalix, &handler, std::vector<std::string>{NotebookEntryRepository::Solutions}, std::nullopt);
             notebook->setNavigationItem(notebook->navigationItem());
             navigation.pushViewController(notebook, true);
         }},
    };
    return entries;
}

}  // namespace norvalix
