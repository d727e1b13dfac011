// The preferences screen: the stored values as shown, what Update sends and stores signed in and
// out, the language switch (strings, layout direction, the shut-down prompt), and leaving with
// unsaved choices.
#include "tests/library/UI/Settings/SettingsScreenFixture.hpp"

#include "Classes/UI/Settings/PreferencesViewController.hpp"
#include "Classes/Utils/Localization.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/ui/Application.hpp"

#include <gmock/gmock.h>

namespace {

using settingstests::SettingsScreenFixture;
using settingstests::text;
using testsupport::ScriptedReply;
using ::testing::ElementsAre;

// The tests pick options in the screen's drop-down lists, run "updateClicked", and then compare
// the stored settings, the usage events, the requests and what the user is shown. Signed out, the
// choices are stored directly; signed in, changed steps and decimals go to the service first, and
// nothing is stored unless it accepts them. A changed language takes effect at once and brings up
// a prompt to close the app, whose exit code lands in exits. Application, language and layout
// direction outlive a test, so the fixture sets them back.
class PreferencesTest : public SettingsScreenFixture {
protected:
    PreferencesTest() {
        // Records the exit code so that a test can go on after the user chose to close the app.
        // The hook holds this fixture's address and must not outlive it.
        platform::Application::shared().setExitHook([this](int code) { exits.push_back(code); });
    }
    // Takes out the hook that points into this object, and undoes the language and the
    // right-to-left layout a test may have switched to, so that the next test starts in English.
    ~PreferencesTest() override {
        norvalix::resetLanguageSwitchForTesting();
        platform::Application::shared().setExitHook({});
        platform::Application::shared().setLayoutDirectionForLanguage("en");
    }
    std::shared_ptr<norvalix::PreferencesViewController> openPreferences() {
        return open(std::make_shared<norvalix::PreferencesViewController>(app));
    }
    // Picks the option as a user does: a tap on the field opens the list, a tap on the option.
    void pick(norvalix::DropDownField& field, const std::string& option) {
        // A fatal assertion returns only from the function it stands in, so a failure here ends
        // pick() and not the test that called it. Such assertions also need this function to
        // return void.
        ASSERT_TRUE(platform::uitest::tapCenter(field));
        ui.pump();
        ASSERT_NE(alert(), nullptr);
        ASSERT_EQ(alert()->preferredStyle(), platform::AlertControllerStyle::actionSheet);
        ASSERT_TRUE(answer(option));
    }
    // Finds a language by its code, the first half of each pair; the second half is the name shown
    // in the list. It gives -1 for an unknown code, but the callers turn the result straight into
    // an index, so the code they ask for must be in the list.
    int indexOfLanguage(const norvalix::PreferencesViewController& screen, const std::string& code) {
        for (std::size_t i = 0; i < screen.languages.size(); ++i) {
            if (screen.languages[i].first == code) return static_cast<int>(i);
        }
        return -1;
    }
    std::vector<int> exits;
};

TEST_F(PreferencesTest, TheListsAreFixedAndTheStoredValuesAreShown) {
    // The three values differ from what an untouched app has (steps shown, 5 decimals, suggestions
    // on), so a field that ignored the store would be noticed.
    app.settings().setSteps(norvalix::StepOption::stepByStep);
    app.settings().setNumDecimalDisplay(7);
    app.settings().setSuggestionPreference(false);
    auto screen = openPreferences();
    // The options start at 2, so a value sits at its number less 2: the stored 7 is at index 5.
    EXPECT_THAT(screen->decimalSpinner->optionArray(), ElementsAre("2", "3", "4", "5", "6", "7", "8", "9", "10"));
    EXPECT_THAT(screen->stepsSpinner->optionArray(),
                ElementsAre(text("SHOW_STEPS"), text("HIDE_STEPS"), text("STEP_BY_STEP")));
    EXPECT_THAT(screen->suggestionsSpinner->optionArray(), ElementsAre(text("SUGGESTIONS_ON"), text("SUGGESTIONS_OFF")));
    ASSERT_EQ(screen->languageSpinner->optionArray().size(), 4u);
    EXPECT_EQ(screen->languageSpinner->text(), "English");
    EXPECT_EQ(screen->stepsSpinner->text(), text("STEP_BY_STEP"));
    EXPECT_EQ(screen->decimalSpinner->text(), "7");
    EXPECT_EQ(screen->suggestionsSpinner->text(), text("SUGGESTIONS_OFF"));
    for (auto* field : {screen->languageSpinner.get(), screen->stepsSpinner.get(), screen->decimalSpinner.get(),
                        screen->suggestionsSpinner.get()}) {
        EXPECT_FALSE(field->isSearchable());
        EXPECT_FALSE(field->canBecomeFirstResponder()) << "no keyboard: a tap only opens the list";
        EXPECT_EQ(field->actionsForTarget(field, platform::ControlEvents::touchUpInside).size(), 1u);
        EXPECT_EQ(field->borderStyle(), platform::TextBorderStyle::roundedRect);
    }
    // The back button asks first.
    auto back = screen->navigationItem().leftBarButtonItem();
    ASSERT_NE(back, nullptr);
    picture("preferences");
}

// The stored 42 is not among 2 to 10, so nothing is selected. Update then treats the missing
// selection as the first entry and overwrites 42 with 2, even though the user picked nothing.
TEST_F(PreferencesTest, AStoredValueThatMatchesNoEntryLeavesTheFieldEmptyAndUpdateTakesTheFirstEntry) {
    app.settings().setNumDecimalDisplay(42);
    auto screen = openPreferences();
    EXPECT_EQ(screen->decimalSpinner->selectedIndex(), std::nullopt);
    EXPECT_EQ(screen->decimalSpinner->text(), "");
    screen->perform("updateClicked");
    ui.pump();
    EXPECT_EQ(app.settings().numDecimalDisplay(), 2);
}

// Without an account the app itself logs each change as an event with the new value as text, and
// the service's update route must stay unused.
TEST_F(PreferencesTest, SignedOutNothingGoesToTheServiceAndTheChangesAreLoggedAndStored) {
    auto screen = openPreferences();
    pick(*screen->stepsSpinner, text("HIDE_STEPS"));
    pick(*screen->decimalSpinner, "4");
    pick(*screen->suggestionsSpinner, text("SUGGESTIONS_OFF"));
    screen->perform("updateClicked");
    ASSERT_TRUE(waitForOutcome());
    EXPECT_THAT(toasts(), ElementsAre(text("UPDATE_SETTINGS_SUCCESS")));
    EXPECT_EQ(app.settings().steps(), norvalix::StepOption::hideSteps);
    EXPECT_EQ(app.settings().numDecimalDisplay(), 4);
    EXPECT_FALSE(app.settings().suggestionPreference());
    EXPECT_THAT(usageEvents("Update_settings.steps"), ElementsAre("hideSteps"));
    EXPECT_THAT(usageEvents("Update_settings.numDecimalDisplay"), ElementsAre("4"));
    EXPECT_THAT(usageEvents("Update_settings.mobileAsYouTypeSuggestions"), ElementsAre("false"));
    EXPECT_EQ(requestsTo("/api/user/updateUserField").size(), 0u);
    EXPECT_TRUE(isShown(screen.get()));
}

// Only the decimals were picked, so exactly one request goes out. Steps and suggestions keep their
// values and must not be sent along.
TEST_F(PreferencesTest, SignedInOnlyChangedStepsAndDecimalsGoToTheServiceFirst) {
    signIn();
    apiStandIn.reply("POST", "/api/user/updateUserField", ScriptedReply::json({{"success", true}}));
    auto screen = openPreferences();
    pick(*screen->decimalSpinner, "9");
    screen->perform("updateClicked");
    ASSERT_TRUE(waitForOutcome());
    EXPECT_THAT(toasts(), ElementsAre(text("UPDATE_SETTINGS_SUCCESS")));
    auto sent = requestsTo("/api/user/updateUserField");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].formValue("field"), std::optional<std::string>("settings.numDecimalDisplay"));
    EXPECT_EQ(sent[0].formValue("value"), std::optional<std::string>("9"));
    // Stored only after the service has accepted the value.
    EXPECT_EQ(app.settings().numDecimalDisplay(), 9);
    EXPECT_TRUE(usageEvents("Update_settings.numDecimalDisplay").empty()) << "a signed-in user's change is the service's";
}

TEST_F(PreferencesTest, ChoicesTheServiceTookAfterTheUserLeftAreAllStored) {
    signIn();
    apiStandIn.reply("POST", "/api/user/updateUserField", ScriptedReply::json({{"success", true}}));
    // Keeps the replies back so that the user can leave while both updates are still out.
    apiStandIn.holdUntil("POST", "/api/user/updateUserField", 1000, std::chrono::seconds(10));
    {
        auto screen = openPreferences();
        pick(*screen->stepsSpinner, text("HIDE_STEPS"));
        pick(*screen->decimalSpinner, "4");
        pick(*screen->suggestionsSpinner, text("SUGGESTIONS_OFF"));
        pick(*screen->languageSpinner, screen->languages[static_cast<std::size_t>(indexOfLanguage(*screen, "es"))].second);
        screen->perform("updateClicked");
        // Four choices were made but only two requests are awaited, for steps and decimals;
        // suggestions and language have no request of their own.
        ASSERT_TRUE(waitForRequestTo("/api/user/updateUserField", 2));
        navigation->popToRootViewControllerAnimated(false);
    }
    ui.pump();
    apiStandIn.releaseHeld();
    // The stored decimals serve as the sign that the update has finished. The other three settings
    // are checked straight after, without a further wait, so they must be stored by then.
    ASSERT_TRUE(waitForTask([&] { return app.settings().numDecimalDisplay() == 4; }));
    EXPECT_EQ(app.settings().steps(), norvalix::StepOption::hideSteps);
    EXPECT_FALSE(app.settings().suggestionPreference());
    EXPECT_EQ(app.settings().userChosenLanguage(), std::optional<std::string>("es"));
    EXPECT_EQ(alert(), nullptr) << "nobody is left to ask about closing the app";
    EXPECT_THAT(exits, ::testing::IsEmpty());
}

// Suggestions are not sent to the service even for a signed-in user. With no request to wait for,
// they are stored and logged by the app, unlike steps and decimals.
TEST_F(PreferencesTest, SignedInWithOnlySuggestionsChangedTheyAreStoredAtOnce) {
    signIn();
    auto screen = openPreferences();
    pick(*screen->suggestionsSpinner, text("SUGGESTIONS_OFF"));
    screen->perform("updateClicked");
    // Nothing to wait for: the list holds only the completed task.
    ui.pump();
    EXPECT_FALSE(app.settings().suggestionPreference());
    EXPECT_THAT(usageEvents("Update_settings.mobileAsYouTypeSuggestions"), ElementsAre("false"));
    EXPECT_EQ(requestsTo("/api/user/updateUserField").size(), 0u);
}

// Suggestions and language are picked as well, although neither is sent to the service: a failure
// with the steps must hold them back too, so that the settings are never stored in part.
TEST_F(PreferencesTest, AnyFailedServiceUpdateStoresNothingAtAll) {
    struct Case {
        const char* name;
        std::optional<ScriptedReply> reply;  // none: no connection
    };
    const Case cases[] = {
        {"refused", ScriptedReply::json({{"success", false}, {"message", "No"}})},
        {"no connection", std::nullopt},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) {
            // The refusal is a readable reply whose "success" is false, so the screen has to look
            // at the content and not only at whether a reply came.
            apiStandIn.reply("POST", "/api/user/updateUserField", *c.reply);
        } else {
            // Nothing in this loop restores the connection, so the case without one has to stay
            // last.
            goOffline();
        }
        // The failed update stored nothing, so each round's new screen starts from the same values
        // and the same picks count as changes again.
        auto screen = openPreferences();
        pick(*screen->stepsSpinner, text("STEP_BY_STEP"));
        pick(*screen->suggestionsSpinner, text("SUGGESTIONS_OFF"));
        pick(*screen->languageSpinner, screen->languages[static_cast<std::size_t>(indexOfLanguage(*screen, "es"))].second);
        screen->perform("updateClicked");
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(alertMessage(), std::optional<std::string>(text("UPDATE_SETTINGS_FAIL")));
        EXPECT_TRUE(isFailureAlert());
        answer(text("COMMON_OK"));
        EXPECT_EQ(app.settings().steps(), norvalix::StepOption::showSteps);
        EXPECT_TRUE(app.settings().suggestionPreference());
        EXPECT_EQ(app.settings().userChosenLanguage(), std::nullopt);
        // The strings are still English, so the language was not switched ahead of the service's
        // answer.
        EXPECT_EQ(text("COMMON_CANCEL"), "Cancel");
        navigation->popToRootViewControllerAnimated(false);
    }
}

// The language is stored, logged and applied before the prompt is answered. The user therefore
// reads the prompt in the new language, and its buttons have to be looked up after the switch.
TEST_F(PreferencesTest, SwitchingToHebrewChangesTheStringsAndTheLayoutDirectionAndOffersToClose) {
    auto screen = openPreferences();
    const std::string before = text("SHUT_DOWN");
    pick(*screen->languageSpinner, "עברית");
    // Taken after the pick but before Update: picking alone leaves the layout as it is, so this is
    // still the left-to-right position.
    const double leadingBefore = screen->languageSpinner->convertPointTo({0, 0}, nullptr).x;
    screen->perform("updateClicked");
    ui.pump();

    EXPECT_EQ(app.settings().userChosenLanguage(), std::optional<std::string>("he"));
    EXPECT_THAT(usageEvents("Update_settings.mobileLanguage"), ElementsAre("he"));
    // Texts looked up from now on are Hebrew; the user defaults carry the language to the next
    // launch, where the pages are picked in it.
    EXPECT_NE(text("SHUT_DOWN"), before);
    EXPECT_EQ(text("SHUT_DOWN"), "סגירת היישום");
    // The first entry of this list is the preferred language, so the chosen code has to be at the
    // front.
    auto stored = platform::UserDefaults::standard().array("AppleLanguages");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->front().asString(), std::optional<std::string>("he"));
    // The screen is laid out right to left at once: the field moved to the other side.
    EXPECT_EQ(screen->view()->effectiveUserInterfaceLayoutDirection(), platform::LayoutDirection::rightToLeft);
    // The field stands towards the right in a left-to-right layout, so mirroring the screen makes
    // its x smaller.
    EXPECT_LT(screen->languageSpinner->convertPointTo({0, 0}, nullptr).x, leadingBefore);
    // The prompt, in the new language, and no success toast.
    EXPECT_EQ(alertMessage(), std::optional<std::string>(text("PROMPT_LANGUAGE_CHANGE")));
    EXPECT_TRUE(toasts().empty());
    picture("preferences-hebrew-prompt");
    EXPECT_TRUE(answer(text("SHUT_DOWN")));
    // Exactly one exit, with code 0.
    EXPECT_THAT(exits, ElementsAre(0));
}

// Update has already stored and applied Spanish when the prompt appears, so cancelling has to undo
// the language alone. The 3 decimals chosen in the same update stay stored.
TEST_F(PreferencesTest, CancellingTheCloseRestoresThePreviousLanguageButKeepsTheOtherChoices) {
    auto screen = openPreferences();
    pick(*screen->languageSpinner, "Español");
    pick(*screen->decimalSpinner, "3");
    screen->perform("updateClicked");
    ui.pump();
    ASSERT_EQ(alertMessage(), std::optional<std::string>(text("PROMPT_LANGUAGE_CHANGE")));
    EXPECT_EQ(text("COMMON_CANCEL"), "Cancelar");
    // The button's title is looked up while Spanish is in force and so is "Cancelar"; the same key
    // gives "Cancel" again after the answer.
    EXPECT_TRUE(answer(text("COMMON_CANCEL")));
    EXPECT_TRUE(exits.empty());
    // Cancelling stores the previous language's code, "en", and does not go back to having no
    // chosen language.
    EXPECT_EQ(app.settings().userChosenLanguage(), std::optional<std::string>("en"));
    EXPECT_EQ(text("COMMON_CANCEL"), "Cancel");
    EXPECT_EQ(app.settings().numDecimalDisplay(), 3);
    EXPECT_EQ(screen->view()->effectiveUserInterfaceLayoutDirection(), platform::LayoutDirection::leftToRight);
}

// The back button and the navigation's pop gesture (a drag to the right) leave alike.
TEST_F(PreferencesTest, LeavingAsksOnlyWhenAChoiceDiffersFromWhatIsStored) {
    struct Case {
        const char* name;
        std::vector<std::string> picks;  // decimal options picked in turn
        bool asks;
    };
    // The choice is compared with the stored 5, not with whether the field was touched: 8 makes
    // the screen ask, but 8 and then 5 again lets the user go without a question.
    const Case cases[] = {
        {"no change", {}, false},
        {"changed", {"8"}, true},
        {"changed and back", {"8", "5"}, false},
    };
    struct Way {
        const char* name;
        // A plain function pointer is enough, because the two lambdas below capture nothing. The
        // result says whether the tap or the drag was taken up.
        bool (*leave)(platform::ViewController&);
    };
    const Way ways[] = {
        {"back button",
         [](platform::ViewController& screen) {
             return platform::uitest::tap(*screen.navigationItem().leftBarButtonItem());
         }},
        {"pop gesture",
         [](platform::ViewController& screen) {
             return screen.navigationController()->interactivePopGestureRecognizer()->simulatePan({2, 300},
                                                                                                  {{50, 0}, {200, 0}});
         }},
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            auto screen = openPreferences();
            // Every round relies on the stored value still being 5, which holds because no round
            // runs Update.
            ASSERT_EQ(screen->decimalSpinner->text(), "5");
            for (const auto& option : c.picks) pick(*screen->decimalSpinner, option);
            ASSERT_TRUE(way.leave(*screen));
            ui.pump();
            if (!c.asks) {
                EXPECT_FALSE(isShown(screen.get()));
                EXPECT_EQ(alert(), nullptr);
                continue;
            }
            EXPECT_EQ(alertMessage(), std::optional<std::string>(text("UNSAVED_PREFERENCES")));
            // Both answers are tried on the same screen: cancelling must keep it open with its
            // choices, and leaving a second time must ask again.
            EXPECT_TRUE(answer(text("COMMON_CANCEL")));
            EXPECT_TRUE(isShown(screen.get()));
            EXPECT_EQ(screen->decimalSpinner->text(), "8") << "cancelling keeps the choices";
            ASSERT_TRUE(way.leave(*screen));
            ui.pump();
            EXPECT_TRUE(answer(text("DISCARD_PREFERENCES")));
            EXPECT_FALSE(isShown(screen.get()));
            // Discarding leaves the stored value alone, so the picked 8 is gone and the next round
            // finds 5 again.
            EXPECT_EQ(app.settings().numDecimalDisplay(), 5);
        }
    }
}

}  // namespace
