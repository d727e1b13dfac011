// The settings screens on the road, each opened from a row of the account tab's settings menu, for
// the account that the sign-in steps signed in: the preferences, where a person switches the
// language to Hebrew (the screen turns right to left and offers to close the app; the road keeps
// it open and goes back to English); the account details, where the name changes; the e-mail
// screen; the account management screen; the change-password screen (the password changes);
// last, the account details' sign-out.
#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Classes/UI/Settings/AccountDetailsViewController.hpp"
#include "Classes/UI/Settings/AccountManagementViewController.hpp"
#include "Classes/UI/Settings/AddChangeEmailViewController.hpp"
#include "Classes/UI/Settings/ChangePasswordViewController.hpp"
#include "Classes/UI/Settings/PreferencesViewController.hpp"
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"
#include "Road/Road.hpp"
#include "Road/RoadAccount.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Toast.hpp"

namespace norvalix {
namespace {


// Null unless the topmost screen is an alert, so it serves both to wait for one and to wait for
// its end.
platform::AlertController* shownAlert(RoadContext& road) {
    return dynamic_cast<platform::AlertController*>(road.topViewController());
}

bool toastShown() { return !platform::ToastCenter::shared().allToasts().empty(); }

// The cancel text in the language the road found on the preferences screen, to tell that the
// language is back to it.
std::string& launchCancelText() {
    // Set by the action of 71 and read by the settled test of 72; a function's static outlives
    // both lambdas' calls.
    static std::string text;
    return text;
}

bool signedIn(RoadContext& road) { return road.delegate().userAccountModel().isLoggedIn(); }

}  // namespace

// The steps lean on one another through the screen left on top: 71 needs the one 70 opened, 72 the
// alert from 71, and 74 and 75 the account details from 73. The others start again from the menu
// through openAccountMenuRow, whatever was on top. Sign-out has the highest order here because the
// account steps before it need the session.
void addSettingsRoadSteps() {
    registerRoadStep({"70-preferences", 70, [](RoadContext& road) { openAccountMenuRow(road, "PREFERENCES"); },
                      [](RoadContext& road) { return road.topViewControllerIs<PreferencesViewController>(); }});
    registerRoadStep({"71-preferences-hebrew", 71,
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<PreferencesViewController>();
                          if (!screen) return;
                          // Hebrew, or English when the app was started in Hebrew: a switch either way.
                          launchCancelText() = localized("COMMON_CANCEL");
                          const auto current = screen->languageSpinner->selectedIndex();
                          // No selection, or an index outside the list, counts as not Hebrew, so
                          // the target is then "he".
                          const bool inHebrew = current && *current >= 0 &&
                                                static_cast<std::size_t>(*current) < screen->languages.size() &&
                                                screen->languages[static_cast<std::size_t>(*current)].first == "he";
                          const std::string target = inHebrew ? "en" : "he";
                          for (std::size_t i = 0; i < screen->languages.size(); ++i) {
                              // A position in `languages` is used as the spinner's index, so the
                              // two must keep the same order.
                              if (screen->languages[i].first == target) screen->languageSpinner->setSelectedIndex(static_cast<int>(i));
                          }
                          // The action is named by a string, so renaming it on the screen gives no
                          // compile error here.
                          screen->perform("updateClicked");
                      },
                      [](RoadContext& road) { return shownAlert(road) != nullptr; }});
    registerRoadStep({"72-preferences-english-again", 72,
                      [](RoadContext& road) {
                          // The title is looked up at the moment of the tap, in the language then
                          // current, not taken from the saved text.
                          if (auto* alert = shownAlert(road)) alert->userTapAction(localized("COMMON_CANCEL"));
                      },
                      [](RoadContext& road) {
                          // The alert's end alone is not enough: the word must also be the saved
                          // one again. Started in English, the step waits while the lookup still
                          // gives the Hebrew word.
                          return shownAlert(road) == nullptr && localized("COMMON_CANCEL") == launchCancelText();
                      }});
    registerRoadStep({"73-account-details", 73,
                      [](RoadContext& road) { openAccountMenuRow(road, "ACCOUNT_DETAILS"); },
                      [](RoadContext& road) {
                          // Nobody signed in: the menu's row opens the sign-in screen instead.
                          if (!signedIn(road)) return road.topViewControllerIs<LoginView>();
                          // Waiting for "Road" in the field holds the step until the account's
                          // data is shown; the account must have that first name when the road
                          // gets here.
                          auto* screen = road.topViewControllerAs<AccountDetailsViewController>();
                          return screen && screen->firstName && screen->firstName->text() == "Road";
                      }});
    registerRoadStep({"74-account-name-changed", 74,
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<AccountDetailsViewController>();
                          if (!screen) return;
                          screen->firstName->setText("Rowan");
                          screen->lastName->setText("Walker");
                          screen->perform("updateUserFields");
                      },
                      [](RoadContext& road) {
                          // Another screen on top, such as the sign-in screen that 73 ends on when
                          // nobody is signed in, means there is no update to wait for.
                          if (!road.topViewControllerIs<AccountDetailsViewController>()) return true;
                          // A toast could be about something else, so the stored last name ties
                          // the wait to this update.
                          return road.delegate().persistence().lastName() == std::optional<std::string>("Walker") &&
                                 toastShown();
                      }});
    registerRoadStep({"75-email", 75,
                      [](RoadContext& road) {
                          if (auto* screen = road.topViewControllerAs<AccountDetailsViewController>()) {
                              screen->perform("changeEmail");
                          }
                      },
                      [](RoadContext& road) {
                          // Signed out, the step settles at once on whatever is shown.
                          return !signedIn(road) || road.topViewControllerIs<AddChangeEmailViewController>();
                      }});
    registerRoadStep({"76-account-management", 76,
                      [](RoadContext& road) { openAccountMenuRow(road, "ACCOUNT_MANAGEMENT"); },
                      [](RoadContext& road) {
                          return !signedIn(road) || road.topViewControllerIs<AccountManagementViewController>();
                      }});
    registerRoadStep({"77-change-password", 77,
                      [](RoadContext& road) {
                          openAccountMenuRow(road, "CHANGE_PASSWORD");
                          if (!signedIn(road)) return;
                          auto* screen = road.topViewControllerAs<ChangePasswordViewController>();
                          if (!screen) return;
                          // The old password must still be the account's here. roadPassword() does
                          // not follow the change, so a sign-in with it has to come before this
                          // step.
                          road.type(*screen->currentPassword, roadPassword());
                          road.type(*screen->password1, "road-Pw2");
                          road.type(*screen->password2, "road-Pw2");
                          screen->perform("changePassword");
                      },
                      [](RoadContext& road) {
                          if (!road.topViewControllerIs<ChangePasswordViewController>()) return true;
                          return toastShown() || shownAlert(road) != nullptr;
                      }});
    registerRoadStep({"78-signed-out", 78,
                      [](RoadContext& road) {
                          openAccountMenuRow(road, "ACCOUNT_DETAILS");
                          auto* screen = road.topViewControllerAs<AccountDetailsViewController>();
                          // With nobody signed in the row leads to the sign-in screen, so the cast
                          // gives null and no sign-out is sent.
                          if (screen && signedIn(road)) screen->perform("logOut");
                      },
                      [](RoadContext& road) {
                          // The session must be over and one of these two screens on top. The
                          // sign-in screen is accepted for a road that had nobody signed in to
                          // begin with.
                          return !signedIn(road) && (road.topViewControllerIs<MainSettingsViewController>() ||
                                                     road.topViewControllerIs<LoginView>());
                      }});
}

}  // namespace norvalix
