// The road through the sign-in screen against the service: open it from the start page, sign up
// a new account, sign out, and sign in again with the same address and password.
#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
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

// The screen closes itself only once the account model has the service's reply; an alert
// (a refusal) keeps it open.
bool signedInOnTheStartPage(RoadContext& road) {
    platform::NavigationController* navigation = road.navigationController();
    if (!navigation || navigation->presentedViewController()) return false;
    for (const auto& controller : navigation->viewControllers()) {
        if (dynamic_cast<LoginView*>(controller.get())) return false;
    }
    return true;
}

}  // namespace

void addSignInRoadSteps() {
    registerRoadStep({"30-sign-in-screen", 30,
                      [](RoadContext& road) {
                          road.backToStartPage();
                          road.tapButton("Sign in");
                      },
                      [](RoadContext& road) { return loginScreenShows(road, true); }});
    registerRoadStep({"31-sign-up-form", 31,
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
    registerRoadStep({"32-signed-up", 32,
                      [](RoadContext& road) {
                          if (auto* screen = road.topViewControllerAs<LoginView>()) road.tap(*screen->createOrLoginBtn);
                      },
                      signedInOnTheStartPage});
    // A person signs out from the account screens; the road asks the account model directly.
    registerRoadStep({"33-signed-out", 33, [](RoadContext& road) { road.delegate().userAccountModel().logOut(); },
                      [](RoadContext& road) { return !road.delegate().userAccountModel().isLoggedIn(); }});
    registerRoadStep({"34-sign-in-form", 34,
                      [](RoadContext& road) {
                          road.tapButton("Sign in");
                          auto* screen = road.topViewControllerAs<LoginView>();
                          if (!screen) return;
                          road.tap(*screen->signInOrCreateBtn);
                          road.type(*screen->emailTxtFld, roadEmail());
                          road.type(*screen->passwordTxtFld, roadPassword());
                          screen->closeKeyBoard();
                      },
                      [](RoadContext& road) { return loginScreenShows(road, false); }});
    registerRoadStep({"35-signed-in", 35,
                      [](RoadContext& road) {
                          if (auto* screen = road.topViewControllerAs<LoginView>()) road.tap(*screen->createOrLoginBtn);
                      },
                      signedInOnTheStartPage});
}

}  // namespace norvalix
