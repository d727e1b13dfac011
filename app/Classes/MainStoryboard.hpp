#pragma once
// The storyboard "Main": its initial scene is a navigation controller whose first screen is the
// start page: the app's name over a column of buttons, one a line of the start page's table
// (StartPage.hpp), in the library's main navigation-bar look with the name as its title. One
// switch in MainStoryboard.cpp (`mainContainerIsInitialScene`) makes the main container the
// initial scene instead, as the app ships.
//
// Scenes: "navigation" (the start page), "container" (the main container, which embeds "split"
// through the segue "toSplitVC"), "split" (the split screen, with an empty navigation controller
// as its primary column and "BlankSolution" as its detail) and "BlankSolution" (the detail's
// placeholder). The container and the split screen are made for the application object.
//
// Until then the first screen stands in for the split screen: it is the application object's
// top-level controller while it lives, shows a solution by pushing the solution screen onto its
// navigation controller and the sign-in prompt as an alert whose sign-in action pushes the
// sign-in screen. It has no notebook to open and never shows an interstitial.
//
// Thread: main queue only.
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"
#include "Classes/StartPage.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <vector>

namespace norvalix {

// The first screen of the storyboard "Main". A tap on a button opens its entry with the
// application object (`AppDelegate::sharedDelegate()`) and this screen's navigation controller;
// nothing without either.
class FirstScreenViewController final : public platform::ViewController,
                                          public MainSplitViewControllerDetailDelegate {
public:
    // The app's table; tests give their own.
    FirstScreenViewController();
    explicit FirstScreenViewController(std::vector<StartPageEntry> entries);
    ~FirstScreenViewController() override;

    void viewDidLoad() override;
    // The label that shows the app's name.
    platform::Label* nameLabel() const { return nameLabel_.get(); }
    // The buttons, in the table's order.
    const std::vector<std::shared_ptr<platform::Button>>& entryButtons() const { return buttons_; }

    // --- MainSplitViewControllerDetailDelegate
    void showSolutionWith(const std::string& problem, int origin, bool forceWeb, bool alwaysShowSteps) override;
    void showLoginPrompt(const std::string& message, const std::string& reason, const std::string& loginText,
                         const std::string& cancelText) override;
    void showFailedUserAction() override {}
    void openNotebookWithID(const std::string&) override {}
    bool wasDisplayingInterstitial() const override { return false; }

private:
    void open(std::size_t index);

    std::vector<StartPageEntry> entries_;
    std::shared_ptr<platform::Label> nameLabel_;
    std::vector<std::shared_ptr<platform::Button>> buttons_;
};

// Registers "Main" unless a storyboard of that name is registered already; its initial scene is
// the one that the switch chooses.
void registerMainStoryboardIfNeeded();
// Registers "Main" (replacing one registered before) with the main container or the start page
// as its initial scene.
void registerMainStoryboard(bool mainContainerFirst);
// Whether the switch makes the main container the initial scene.
bool mainStoryboardStartsWithMainContainer();

}  // namespace norvalix
