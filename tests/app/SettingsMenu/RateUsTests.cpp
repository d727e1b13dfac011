// The rate prompt's rules: a run counter in the user defaults, a prompt on every tenth run while
// the user has not declined, at most once per object, with the time of each prompt stored; and
// the store's review page made from the build's settings.
#include "Classes/SettingsMenu/RateUs.hpp"

#include "Classes/NorvalixConstants.hpp"
#include "Classes/Support/BuildSettings.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/sdk/CrashReportClient.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include "support/FakeApplication.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using norvalix::RateUs;

// One thing that happens to the counter, and what must be true after it.
struct Event {
    enum Kind { run, newObject, answer } kind;
    std::string choice;                 // answer: the button's title
    long long searches;                 // "NumberOfSearches" after it
    bool prompted;                      // a prompt is on show after it
    std::optional<double> lastPopUp;    // "RateUsLastPopUp" after it (seconds since 1970)
    bool declined;                      // "RateUsDecliend" present after it
};

class RateUsTest : public ::testing::Test {
protected:
    RateUsTest() {
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::CrashReportClient::setShared(crashClient);
        host = std::make_shared<platform::ViewController>();
        ui.show(host);
    }
    ~RateUsTest() override {
        rate.reset();
        ui.pump();
        platform::CrashReportClient::setShared(nullptr);
        norvalix::BuildSettings::reset();
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
    }
    platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    void newObject() {
        rate = std::make_unique<RateUs>(*host, [this] { return now; });
    }
    // Runs `count` times, moving the clock a minute each run.
    void runTimes(int count) {
        for (int i = 0; i < count; ++i) {
            now = now.addingTimeInterval(60);
            rate->runRateUsLogic();
            if (auto* alert = platform::uitest::currentAlert(ui.window())) promptsSeen.push_back(alert);
        }
    }

    platform::uitest::UITestEnvironment ui;
    testsupport::FakeApplication app;  // a private user-defaults store
    std::shared_ptr<platform::RecordingCrashReportClient> crashClient = std::make_shared<platform::RecordingCrashReportClient>();
    std::shared_ptr<platform::ViewController> host;
    std::unique_ptr<RateUs> rate;
    platform::Date now{1'700'000'000};
    std::vector<platform::AlertController*> promptsSeen;
};

TEST_F(RateUsTest, EveryTenthRunPromptsOncePerObjectUntilTheUserDeclines) {
    // The clock starts at 1'700'000'000 and moves 60 s a run.
    const std::vector<Event> events = {
        {Event::newObject, "", 0, false, std::nullopt, false},
        {Event::run, "", 9, false, std::nullopt, false},                       // runs 1-9: nothing
        {Event::run, "", 10, true, 1'700'000'600, false},                      // run 10: the prompt
        {Event::answer, "Later", 10, false, 1'700'000'600, false},
        {Event::run, "", 20, false, 1'700'000'600, false},                     // run 20: the same object asks no more
        {Event::newObject, "", 20, false, 1'700'000'600, false},
        {Event::run, "", 29, false, 1'700'000'600, false},
        {Event::run, "", 30, true, 1'700'001'800, false},                      // run 30: a new object asks
        {Event::answer, "No, thanks", 30, false, 1'700'001'800, true},
        {Event::newObject, "", 30, false, 1'700'001'800, true},
        {Event::run, "", 50, false, 1'700'001'800, true},                      // declined: never again
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        SCOPED_TRACE("event " + std::to_string(i));
        switch (e.kind) {
            case Event::newObject: newObject(); break;
            case Event::run: runTimes(static_cast<int>(e.searches - defaults().integer(RateUs::numberOfSearchesKey))); break;
            case Event::answer: ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), e.choice)); ui.pump(); break;
        }
        EXPECT_EQ(defaults().integer(RateUs::numberOfSearchesKey), e.searches);
        EXPECT_EQ(platform::uitest::currentAlert(ui.window()) != nullptr, e.prompted);
        const auto last = defaults().date(RateUs::lastPopUpKey);
        EXPECT_EQ(last.has_value(), e.lastPopUp.has_value());
        if (last && e.lastPopUp) {
            EXPECT_DOUBLE_EQ(last->timeIntervalSince1970, *e.lastPopUp);
        }
        EXPECT_EQ(defaults().object(RateUs::declinedKey).has_value(), e.declined);
    }
    EXPECT_EQ(promptsSeen.size(), 2u);
}

TEST_F(RateUsTest, ThePromptOffersRateNowLaterAndNeverAndRateNowOpensTheStorePage) {
    platform::Application::shared().registerOpenableScheme("itms-apps");
    newObject();
    defaults().set(RateUs::numberOfSearchesKey, platform::Value(std::int64_t{9}));
    runTimes(1);
    auto* prompt = platform::uitest::currentAlert(ui.window());
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->title(), std::optional<std::string>("Enjoying Norvalix?"));
    EXPECT_EQ(prompt->message(), std::optional<std::string>("If Norvalix helps you, please take a moment to rate it. Thank you!"));
    std::vector<std::string> titles;
    for (const auto& action : prompt->actions()) {
        titles.push_back(action->title().value_or(""));
        EXPECT_EQ(action->style(), platform::AlertActionStyle::defaultStyle);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Rate now", "Later", "No, thanks"}));
    EXPECT_TRUE(rate->didDisplayPopUp());

    ASSERT_TRUE(platform::uitest::answerAlert(*prompt, "Rate now"));
    ui.pump();
    EXPECT_TRUE(defaults().boolean(RateUs::declinedKey));
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(platform::Application::shared().openedURLs()[0].url,
              "itms-apps://apps.norvalix.example/app/viewContentsUserReviews?id=1000000000");
    // Sent to the store counts as declined: a new object at the next tenth run asks no more.
    newObject();
    runTimes(10);
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);

    // A prompt shown directly comes once per object too.
    newObject();
    rate->popRateUs();
    ASSERT_NE(platform::uitest::currentAlert(ui.window()), nullptr);
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), "Later"));
    rate->popRateUs();
    EXPECT_EQ(platform::uitest::currentAlert(ui.window()), nullptr);
}

TEST_F(RateUsTest, TheReviewPageComesFromTheBuildSettingsWhichTakeOnlyAHostAndDigits) {
    EXPECT_EQ(norvalix::BuildSettings::compiledIn()["storeHost"], "apps.norvalix.example");
    EXPECT_EQ(norvalix::BuildSettings::compiledIn()["appStoreIdentifier"], "1000000000");
    ASSERT_EQ(norvalix::BuildSettings::use({{"storeHost", "store.example:8443"}, {"appStoreIdentifier", "42"}}), std::nullopt);
    EXPECT_EQ(RateUs::reviewPageURL(), "itms-apps://store.example:8443/app/viewContentsUserReviews?id=42");

    const std::vector<nlohmann::json> refused = {
        {{"appStoreIdentifier", "42&id=7"}},
        {{"appStoreIdentifier", ""}},
        {{"appStoreIdentifier", 42}},
        {{"storeHost", "evil.example/path?x="}},
    };
    for (const auto& settings : refused) {
        SCOPED_TRACE(settings.dump());
        EXPECT_NE(norvalix::BuildSettings::use(settings), std::nullopt);
        EXPECT_EQ(RateUs::reviewPageURL(), "itms-apps://store.example:8443/app/viewContentsUserReviews?id=42")
            << "refused settings leave the page as it was";
    }
}

}  // namespace
