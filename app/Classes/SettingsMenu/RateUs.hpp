#pragma once
// The rate-the-app logic: `rateApplication` opens the store's rating page (the settings menu's
// rate row calls it), and a counter object that, each tenth time it is run, offers a prompt to
// rate the app, at most once in the object's life and never again once the user declined or was
// sent to the rating page. Nothing in the app runs the counter yet.
//
// State lives in the standard user defaults: "NumberOfSearches" (how many runs, without bound),
// "RateUsDecliend" (present: never ask again; the key's spelling is the stored one) and
// "RateUsLastPopUp" (when the prompt was last shown; written only).
//
// Thread: main queue only. Ownership: the screen that runs it owns it; it holds that screen
// weakly.
//
//   auto rate = std::make_shared<norvalix::RateUs>(*this);
//   rate->runRateUsLogic();
#include "platform/foundation/Date.hpp"
#include "platform/ui/Responder.hpp"

#include <functional>
#include <string>

namespace platform {
class ViewController;
}

namespace norvalix {

class RateUs {
public:
    static constexpr const char* numberOfSearchesKey = "NumberOfSearches";
    static constexpr const char* declinedKey = "RateUsDecliend";
    static constexpr const char* lastPopUpKey = "RateUsLastPopUp";
    // The prompt comes on every run whose count is a multiple of this.
    static constexpr long long promptEvery = 10;

    // Holds `viewController` weakly: it shows the prompt. `now` gives the time stored when the
    // prompt is shown (the system's clock when none is given).
    explicit RateUs(platform::ViewController& viewController, std::function<platform::Date()> now = {});

    // Counts one run; on a multiple of ten, while the user has not declined, shows the prompt.
    void runRateUsLogic();
    // Shows the prompt unless this object has shown it already.
    void popRateUs();
    bool didDisplayPopUp() const { return didDisplayPopUp_; }
    platform::ViewController* viewController() const;

    // Marks the user as declined, then opens the store's review page when the platform can open
    // it; otherwise logs "Could not open URL: <url>" to the crash-report log and the console.
    static void rateApplication();
    // "itms-apps://<store host>/app/viewContentsUserReviews?id=<the app's store id>" from the
    // build's settings.
    static std::string reviewPageURL();

private:
    bool didDisplayPopUp_ = false;
    platform::WeakResponder viewController_;
    std::function<platform::Date()> now_;
};

}  // namespace norvalix
