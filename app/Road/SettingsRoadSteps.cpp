// The settings screens on the road: a person signs up (against the service the road runs with),
// opens the preferences and switches the language to Hebrew (the screen turns right to left and
// offers to close the app; the road keeps it open and goes back to English), opens the account
// details and changes the name, opens the e-mail screen, the account management screen and the
// change-password screen (and changes the password), then signs out.
#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/UI/Settings/AccountDetailsViewController.hpp"
#include "Classes/UI/Settings/AccountManagementViewController.hpp"
#include "Classes/UI/Settings/AddChangeEmailViewController.hpp"
#include "Classes/UI/Settings/ChangePasswordViewController.hpp"
#include "Classes/UI/Settings/PreferencesViewController.hpp"
#include "Road/Road.hpp"
#include "Road/RoadAccount.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Toast.hpp"

namespace norvalix {
namespace {


platform::AlertController* shownAlert(RoadContext& road) {
    return dynamic_cast<platform::AlertController*>(road.topViewController());
}

bool toastShown() { return !platform::ToastCenter::shared().allToasts().empty(); }

// Whether the service has answered the sign-up (a road without a service still settles, and its
// account screens then close themselves for the signed-out user).
bool& signUpAnswered() {
    static bool answered = false;
    return answered;
}

// The cancel text in the language the road found on the preferences screen, to tell that the
// language is back to it.
std::string& launchCancelText() {
    static std::string text;
    return text;
}

bool signedIn(RoadContext& road) { return road.delegate().userAccountModel().isLoggedIn(); }

}  // namespace

void addSettingsRoadSteps() {
    registerRoadStep({"40-signed-up", 40,
                      [](RoadContext& road) {
                          AppDelegate& app = road.delegate();
                          // The sign-in screen's steps may have signed an account in already.
                          signUpAnswered() = signedIn(road);
                          if (signUpAnswered()) return;
                          app.networking().signupWith(roadEmail(), "Road", "Runner", roadPassword(),
                                                      [&app](bool success, const nlohmann::json& reply) {
                                                          if (success) app.userAccountModel().consume(reply);
                                                          signUpAnswered() = true;
                                                      });
                      },
                      [](RoadContext& road) {
                          if (!signUpAnswered()) return false;
                          return !signedIn(road) ||
                                 road.delegate().persistence().firstName().has_value();
                      }});
    registerRoadStep({"41-preferences", 41,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          road.tapButton("Settings");
                      },
                      [](RoadContext& road) { return road.topViewControllerIs<PreferencesViewController>(); }});
    registerRoadStep({"42-preferences-hebrew", 42,
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<PreferencesViewController>();
                          if (!screen) return;
                          // Hebrew, or English when the app was started in Hebrew: a switch either way.
                          launchCancelText() = settingsText("COMMON_CANCEL");
                          const auto current = screen->languageSpinner->selectedIndex();
                          const bool inHebrew = current && *current >= 0 &&
                                                static_cast<std::size_t>(*current) < screen->languages.size() &&
                                                screen->languages[static_cast<std::size_t>(*current)].first == "he";
                          const std::string target = inHebrew ? "en" : "he";
                          for (std::size_t i = 0; i < screen->languages.size(); ++i) {
                              if (screen->languages[i].first == target) screen->languageSpinner->setSelectedIndex(static_cast<int>(i));
                          }
                          screen->perform("updateClicked");
                      },
                      [](RoadContext& road) { return shownAlert(road) != nullptr; }});
    registerRoadStep({"43-preferences-english-again", 43,
                      [](RoadContext& road) {
                          if (auto* alert = shownAlert(road)) alert->userTapAction(settingsText("COMMON_CANCEL"));
                      },
                      [](RoadContext& road) {
                          return shownAlert(road) == nullptr && settingsText("COMMON_CANCEL") == launchCancelText();
                      }});
    registerRoadStep({"44-account-details", 44,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          road.tapButton("Account");
                      },
                      [](RoadContext& road) {
                          if (!signedIn(road)) return road.navigationController()->viewControllers().size() == 1;
                          auto* screen = road.topViewControllerAs<AccountDetailsViewController>();
                          return screen && screen->firstName && screen->firstName->text() == "Road";
                      }});
    registerRoadStep({"45-account-name-changed", 45,
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<AccountDetailsViewController>();
                          if (!screen) return;
                          screen->firstName->setText("Rowan");
                          screen->lastName->setText("Walker");
                          screen->perform("updateUserFields");
                      },
                      [](RoadContext& road) {
                          if (!road.topViewControllerIs<AccountDetailsViewController>()) return true;
                          return road.delegate().persistence().lastName() == std::optional<std::string>("Walker") &&
                                 toastShown();
                      }});
    registerRoadStep({"46-email", 46,
                      [](RoadContext& road) {
                          if (auto* screen = road.topViewControllerAs<AccountDetailsViewController>()) {
                              screen->perform("changeEmail");
                          }
                      },
                      [](RoadContext& road) {
                          return !signedIn(road) || road.topViewControllerIs<AddChangeEmailViewController>();
                      }});
    registerRoadStep({"47-account-management", 47,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          road.tapButton("Account management");
                      },
                      [](RoadContext& road) {
                          return !signedIn(road) || road.topViewControllerIs<AccountManagementViewController>();
                      }});
    registerRoadStep({"48-change-password", 48,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          road.tapButton("Change password");
                          if (!signedIn(road)) return;
                          auto* screen = road.topViewControllerAs<ChangePasswordViewController>();
                          if (!screen) return;
                          road.type(*screen->currentPassword, roadPassword());
                          road.type(*screen->password1, "road-Pw2");
                          road.type(*screen->password2, "road-Pw2");
                          screen->perform("changePassword");
                      },
                      [](RoadContext& road) {
                          if (!road.topViewControllerIs<ChangePasswordViewController>()) return true;
                          return toastShown() || shownAlert(road) != nullptr;
                      }});
    registerRoadStep({"49-signed-out", 49,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          road.tapButton("Account");
                          auto* screen = road.topViewControllerAs<AccountDetailsViewController>();
                          if (screen && signedIn(road)) screen->perform("logOut");
                      },
                      [](RoadContext& road) {
                          return !signedIn(road) && road.navigationController() &&
                                 road.navigationController()->viewControllers().size() == 1;
                      }});
}

}  // namespace norvalix
