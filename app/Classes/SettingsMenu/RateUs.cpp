/*
 * Counts searches in the user defaults and, at fixed intervals, offers an alert that asks for a
 * rating. The count and the declined mark live in the defaults and so outlast the object, while a
 * flag limits repeats of the alert. The alert and the settings menu share rateApplication, which
 * sets the declined mark before it tries the store page.
 */
#include "Classes/SettingsMenu/RateUs.hpp"

#include "Classes/SdkCrashReporter.hpp"
#include "Classes/Support/BuildSettings.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/foundation/Format.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/foundation/Value.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ViewController.hpp"

namespace norvalix {

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// The presence of the key is what counts: runRateUsLogic does not read the value, so storing false
// would stop the prompt as well.
void markDeclined() { defaults().set(RateUs::declinedKey, platform::Value(true)); }

}  // namespace

// An empty clock function falls back to the real time, so now_ can be called without a check.
RateUs::RateUs(platform::ViewController& viewController, std::function<platform::Date()> now)
    : viewController_(viewController.weak()), now_(now ? std::move(now) : [] { return platform::Date::now(); }) {}

platform::ViewController* RateUs::viewController() const {
    return static_cast<platform::ViewController*>(viewController_.get());
}

void RateUs::runRateUsLogic() {
    // The new count is stored before the test, so searches are counted even after the user has
    // declined. If promptEvery were 10, counts 10 and 20 would qualify and 11 would not.
    const long long count = defaults().integer(numberOfSearchesKey) + 1;
    defaults().set(numberOfSearchesKey, platform::Value(static_cast<std::int64_t>(count)));
    if (count % promptEvery == 0 && !defaults().object(declinedKey)) popRateUs();
}

void RateUs::popRateUs() {
    // The flag is not reset here, so reaching the next multiple does not bring up a second alert.
    if (didDisplayPopUp_) return;
    auto alert = platform::AlertController::make(LocalizationMacro::Localize("RATE_TITLE"),
                                                 LocalizationMacro::Localize("RATE_MESSAGE"),
                                                 platform::AlertControllerStyle::alert);
    alert->addAction(platform::AlertAction::make(LocalizationMacro::Localize("RATE_NOW_BUTTON"),
                                                 platform::AlertActionStyle::defaultStyle,
                                                 [](platform::AlertAction&) { rateApplication(); }));
    // This button has no handler and leaves the declined mark unset, so the question can come up
    // again in a later run of the app.
    alert->addAction(platform::AlertAction::make(LocalizationMacro::Localize("RATE_LATER_BUTTON"),
                                                 platform::AlertActionStyle::defaultStyle));
    alert->addAction(platform::AlertAction::make(LocalizationMacro::Localize("RATE_NEVER_BUTTON"),
                                                 platform::AlertActionStyle::defaultStyle,
                                                 [](platform::AlertAction&) { markDeclined(); }));
    if (auto* screen = viewController()) screen->showViewController(alert, nullptr);
    didDisplayPopUp_ = true;
    defaults().set(lastPopUpKey, platform::Value(now_()));
}

std::string RateUs::reviewPageURL() {
    const BuildSettingsValues settings = BuildSettings::current();
    return "itms-apps://" + settings.storeHost + "/app/viewContentsUserReviews?id=" + settings.appStoreIdentifier;
}

void RateUs::rateApplication() {
    // Asked once: whether or not the page opens, the prompt is not offered again.
    markDeclined();
    const std::string url = reviewPageURL();
    auto& application = platform::Application::shared();
    // The return inside this branch keeps the log line below for the case where the address cannot
    // be opened. There the address is passed as an argument, so percent signs in it are not read
    // as format codes.
    if (application.canOpenURL(url)) {
        application.open(url, nlohmann::json::object());
        return;
    }
    // The app's crash reporter writes the line to the crash-report log and the console.
    SdkCrashReporter().logFormat("Could not open URL: %@", {platform::FormatArgument(url)});
}

}  // namespace norvalix
