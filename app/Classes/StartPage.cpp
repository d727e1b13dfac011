#include "Classes/StartPage.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Model/CoreData/NotebookEntryRepository.hpp"
#include "Classes/Notebook/StartPageNoteHandler.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/UI/Settings/AccountDetailsViewController.hpp"
#include "Classes/UI/Settings/AccountManagementViewController.hpp"
#include "Classes/UI/Settings/ChangePasswordViewController.hpp"
#include "Classes/UI/Settings/PreferencesViewController.hpp"

#include <memory>

namespace norvalix {

const std::vector<StartPageEntry>& startPageEntries() {
    static const std::vector<StartPageEntry> entries = {
        // One line a feature: {"Title", [](AppDelegate& app, platform::NavigationController& navigation) { ... }},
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
