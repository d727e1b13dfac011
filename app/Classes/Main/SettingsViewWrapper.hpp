#pragma once
// The account tab of the main screen: holds the settings menu (the initial controller of the
// storyboard "Settings") as its only child and passes the main-screen calls on to it. The menu
// must be the settings menu; any other controller there stops the process.
//
// Thread: main queue only. Ownership: owns the menu.
#include "Classes/Interfaces/NorvalixAppMainScreenInterfaces.hpp"

#include "platform/ui/ViewController.hpp"

#include <memory>

namespace norvalix {

class MainSettingsViewController;

class SettingsViewWrapper final : public platform::ViewController, public MainScreenViewController {
public:
    SettingsViewWrapper();
    ~SettingsViewWrapper() override;

    MainSettingsViewController& settings() const { return *settings_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // ---- MainScreenViewController: passed on unchanged.
    void becameActive() override;
    void enteredForeground() override;
    void setSplitViewDelegate(MainSplitViewControllerDetailDelegate* delegate) override;

private:
    std::shared_ptr<MainSettingsViewController> settings_;
};

}  // namespace norvalix
