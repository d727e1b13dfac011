/*
 * Makes the settings menu once, in the constructor, so the calls that are passed on have a menu to
 * reach even before the view loads. The menu's view joins this one in viewDidLoad, and its
 * activity indicator is made when the view is about to appear.
 */
#include "Classes/Main/SettingsViewWrapper.hpp"

#include "Classes/SettingsMenu/MainSettingsViewController.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "Classes/Utils/ViewExtensions.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/View.hpp"

namespace norvalix {

namespace {

std::shared_ptr<MainSettingsViewController> settingsMenu() {
    registerSettingsStoryboardIfNeeded();
    auto board = platform::Storyboard::named(MainSettingsViewController::storyboardName);
    // A storyboard that is not found, one without an initial controller and a controller of
    // another type all end as null here, so the single check below covers the three.
    auto menu = std::dynamic_pointer_cast<MainSettingsViewController>(board ? board->instantiateInitialViewController()
                                                                            : nullptr);
    if (!menu) platform::fatalError("The storyboard \"Settings\" must start with the settings menu");
    return menu;
}

}  // namespace

SettingsViewWrapper::SettingsViewWrapper() : settings_(settingsMenu()) {}

SettingsViewWrapper::~SettingsViewWrapper() = default;

void SettingsViewWrapper::viewDidLoad() {
    embedChildViewController(*this, settings_, view());
}

void SettingsViewWrapper::viewWillAppear(bool) {
    // Runs at every appearance; the null check keeps the indicator made the first time.
    if (!settings_->inAppLoader()) settings_->setInAppLoader(createActivityIndicator(*this));
    addBottomEdgeShadow(*this);
}

void SettingsViewWrapper::becameActive() { settings_->becameActive(); }

void SettingsViewWrapper::enteredForeground() { settings_->enteredForeground(); }

void SettingsViewWrapper::setSplitViewDelegate(MainSplitViewControllerDetailDelegate* delegate) {
    settings_->setSplitViewDelegate(delegate);
}

}  // namespace norvalix
