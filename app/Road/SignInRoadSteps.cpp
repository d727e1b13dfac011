// The road's account: the main screen's account tab shows the settings menu; its account row,
// while nobody is signed in, opens the sign-in screen, where a person signs up a new account
// against the service; then signs out and signs in again with the same address and password.
#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Main/MainScreen.hpp"
#include "Classes/SettingsMenu/MainSettingsViewController.hpp"
#include "Classes/UI/LoginView.hpp"
#include "Road/Road.hpp"
#include "Road/RoadAccount.hpp"

#include <string>

namespace norvalix {
namespace {

// The sign-in screen on top, in the given mode, with its mode animations over.
bool loginScreenShows(RoadContext& road, bool signingUp) {
    auto* screen = road.topViewControllerAs<LoginView>();
    if (!screen || !screen->isViewLoaded() || !screen->view()->window()) return false;
    const double forgetAlpha = signingUp ? 0.0 : 1.0;
    const float priority = signingUp ? 250.0f : 750.0f;
    return screen->isSigningUp() == signingUp && screen->forgetLbl->alpha() == forgetAlpha &&
           screen->collapseFirstLastName->priority() == priority;
}

// The screen closes itself only once the account model has the service's reply (an alert, a
// refusal, keeps it open): the settings menu is on top again.
bool signedInOnTheMenu(RoadContext& road) { return road.topViewControllerIs<MainSettingsViewController>(); }

}  // namespace

void addSignInRoadSteps() {
    registerRoadStep({"10-account-tab", 10, [](RoadContext& road) { road.openTab(MainScreen::accountTab); },
                      [](RoadContext& road) {
                          auto* menu = road.topViewControllerAs<MainSettingsViewController>();
                          return menu && menu->rows().size() == 6 && menu->view()->window() != nullptr;
                      }});
    registerRoadStep({"11-sign-up-screen", 11, [](RoadContext& road) { openAccountMenuRow(road, "ACCOUNT_DETAILS"); },
                      [](RoadContext& road) { return loginScreenShows(road, true); }});
    registerRoadStep({"12-sign-up-form", 12,
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<LoginView>();
                          if (!screen) return;
                          road.type(*screen->firstNameTxtFld, "Road");
                          road.type(*screen->lastNameTxtFld, "Runner");
                          road.type(*screen->emailTxtFld, roadEmail());
                          road.type(*screen->passwordTxtFld, roadPassword());
                          screen->closeKeyBoard();
                      },
                      [](RoadContext& road) {
                          auto* screen = road.topViewControllerAs<LoginView>();
                          return screen && screen->emailTxtFld->text() == roadEmail();
                      }});
    registerRoadStep({"13-signed-up", 13,
                      [](RoadContext& road) {
                          if (auto* screen = road.topViewControllerAs<LoginView>()) road.tap(*screen->createOrLoginBtn);
                      },
                      signedInOnTheMenu});
    // A person signs out from the account screens (the settings steps do, at the road's end);
    // here the road asks the account model directly.
    // Nothing on the screen changes with it.
    RoadStep signedOut{"14-signed-out", 14, [](RoadContext& road) { road.delegate().userAccountModel().logOut(); },
                       [](RoadContext& road) { return !road.delegate().userAccountModel().isLoggedIn(); }};
    signedOut.unchangedPictureExpected = true;
    registerRoadStep(std::move(signedOut));
    registerRoadStep({"15-sign-in-form", 15,
                      [](RoadContext& road) {
                          openAccountMenuRow(road, "ACCOUNT_DETAILS");
                          auto* screen = road.topViewControllerAs<LoginView>();
                          if (!screen) return;
                          road.tap(*screen->signInOrCreateBtn);
                          road.type(*screen->emailTxtFld, roadEmail());
                          road.type(*screen->passwordTxtFld, roadPassword());
                          screen->closeKeyBoard();
                      },
                      [](RoadContext& road) { return loginScreenShows(road, false); }});
    registerRoadStep({"16-signed-in", 16,
                      [](RoadContext& road) {
                          if (auto* screen = road.topViewControllerAs<LoginView>()) road.tap(*screen->createOrLoginBtn);
                      },
                      signedInOnTheMenu});
}

}  // namespace norvalix
