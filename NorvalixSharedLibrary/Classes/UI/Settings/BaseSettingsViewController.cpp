#include "Classes/UI/Settings/BaseSettingsViewController.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Networking/LogActivityType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/View.hpp"

namespace norvalix {

BaseSettingsViewController::BaseSettingsViewController(const std::string& nibName, IApplication& application,
                                                       const std::string& textIdentifier,
                                                       const std::string& nameForLogging)
    : platform::ViewController(nibName),
      application(application),
      header_(Localize(textIdentifier, NorvalixUIBundle(), "")),
      nameForLogging_(nameForLogging) {}

void BaseSettingsViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    setupNavigationControllerHeader(*this);
    setHeader(*this, header_);
    view()->setBackgroundColor(colorFrom("#f4f2f5"));
    application.networking().sendDetailedLog(LogActivityType::general, "OpenSettingsPage", nameForLogging_,
                                             std::string(), 0, false, false);
}

void BaseSettingsViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    refresh();
}

void BaseSettingsViewController::popSelf() {
    if (!navigationController()) return;
    platform::WeakResponder weakSelf = weak();
    platform::DispatchQueue::main().async([weakSelf] {
        auto* self = dynamic_cast<BaseSettingsViewController*>(weakSelf.get());
        if (!self) return;
        platform::NavigationController* navigation = self->navigationController();
        if (navigation && navigation->topViewController() == self) navigation->popViewControllerAnimated(true);
    });
}

}  // namespace norvalix
