/*
 * Checks the helpers that put messages, prompts, activity indicators and a bottom shadow on a
 * screen. The dialog tests call a helper on a shown screen, read the resulting alert from the
 * window or the toast from the toast center, then answer it and count which callbacks ran.
 * Callbacks are counted after a pump, since closing an alert takes a turn of the main queue. The
 * layout tests resize the view and compare frames, which shows that the added views are pinned to
 * it and stop at its bottom margin.
 */
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/DialogExtensions.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/ui/AlertController.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/InnerShadowView.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::uitest::UITestEnvironment;

std::string libraryText(const std::string& key) { return norvalix::Localize(key, norvalix::NorvalixUIBundle(), ""); }

class DialogExtensionsTest : public ::testing::Test {
protected:
    // The screen has to be on show before a helper is called, because the tests look for alerts in
    // the window that holds it.
    void SetUp() override {
        screen_ = std::make_shared<platform::ViewController>();
        ui_.show(screen_);
    }
    platform::View& view() { return *screen_->view(); }

    UITestEnvironment ui_;
    std::shared_ptr<platform::ViewController> screen_;
};

// Covers the four combinations of the failure flag and a completion. The failure flag changes
// nothing but the title, and the completion changes nothing that is visible.
TEST_F(DialogExtensionsTest, AlertHasOneOkButtonAndTheAlertTitleOnlyForFailures) {
    struct Case {
        const char* name;
        bool isFailure;
        bool withCompletion;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {"plain, no completion", false, false, std::nullopt},
        {"plain, with completion", false, true, std::nullopt},
        {"failure, no completion", true, false, libraryText("COMMON_ALERT")},
        {"failure, with completion", true, true, libraryText("COMMON_ALERT")},
    };
    // The titles come from the library's strings, not the bare keys.
    ASSERT_NE(libraryText("COMMON_OK"), "COMMON_OK");
    ASSERT_NE(libraryText("COMMON_ALERT"), "COMMON_ALERT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int completions = 0;
        // Left empty in the rows without a completion. Calling an empty std::function throws, so
        // tapping OK in those rows also checks that the helper tests it first.
        std::function<void()> completion;
        if (c.withCompletion) completion = [&] { ++completions; };
        // The third argument chooses the form: false gives an alert with a button, true gives a
        // toast, as in the toast tests below.
        norvalix::showMessage(*screen_, "Saved.", false, c.isFailure, completion);

        platform::AlertController* alert = platform::uitest::currentAlert(ui_.window());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->preferredStyle(), platform::AlertControllerStyle::alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), std::optional<std::string>("Saved."));
        ASSERT_EQ(alert->actions().size(), 1u);
        EXPECT_EQ(alert->actions()[0]->title(), std::optional<std::string>(libraryText("COMMON_OK")));
        EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::defaultStyle);
        EXPECT_EQ(completions, 0) << "the completion waits for the tap";

        // The answer closes the alert as well as running the completion, so the next row starts
        // with a clear window and cannot read this row's alert.
        ASSERT_TRUE(platform::uitest::answerAlert(ui_.window(), libraryText("COMMON_OK")));
        ui_.pump();
        EXPECT_EQ(platform::uitest::currentAlert(ui_.window()), nullptr);
        EXPECT_EQ(completions, c.withCompletion ? 1 : 0);
    }
}

TEST_F(DialogExtensionsTest, ToastShowsTheSameWhateverTheFailureFlagAndNeverCallsTheCompletion) {
    // A style of the app's own as the shared default: the toast takes it.
    platform::ToastStyle style;
    style.displayShadow = true;
    style.cornerRadius = 4;
    // The style is set on the shared center and not passed to showMessage, so the equality check
    // on the toast's style shows that the helper falls back to this default.
    platform::ToastCenter::shared().setDefaultStyle(style);

    // Holds copies, because both toasts have left the center by the time they are compared after
    // the loop.
    std::vector<platform::Toast> shown;
    for (bool isFailure : {false, true}) {
        SCOPED_TRACE(isFailure ? "failure" : "plain");
        int completions = 0;
        norvalix::showMessage(*screen_, "Copied", true, isFailure, [&] { ++completions; });

        EXPECT_EQ(platform::uitest::currentAlert(ui_.window()), nullptr) << "a toast is not an alert";
        // Toasts are kept per view, so this also pins that the helper attaches the toast to the
        // screen's own view.
        auto toasts = platform::ToastCenter::shared().toastsOn(&view());
        ASSERT_EQ(toasts.size(), 1u);
        const platform::Toast& toast = toasts.front();
        EXPECT_EQ(toast.message, "Copied");
        EXPECT_DOUBLE_EQ(toast.duration, 2.5);
        EXPECT_EQ(toast.position, platform::ToastPosition::center);
        EXPECT_EQ(toast.title, std::nullopt);
        EXPECT_EQ(toast.image, nullptr);
        EXPECT_EQ(toast.style, style);
        shown.push_back(toast);

        // Still on show just before its time, gone after it; the completion never runs.
        ui_.advance(std::chrono::milliseconds(2400));
        EXPECT_EQ(platform::ToastCenter::shared().toastsOn(&view()).size(), 1u);
        // 2400 ms plus 200 ms makes 2600 ms, just past the 2.5 second duration. A change to the
        // duration has to move both steps, or the checks on either side of the end stop bracketing
        // it.
        ui_.advance(std::chrono::milliseconds(200));
        EXPECT_TRUE(platform::ToastCenter::shared().toastsOn(&view()).empty());
        ui_.pump();
        EXPECT_EQ(completions, 0);
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, shown[1].message);
    EXPECT_EQ(shown[0].style, shown[1].style);
}

// A tap is the other way for a toast to end besides running out of time. The tap itself is
// asserted, since a count of zero would mean nothing if no toast had been hit.
TEST_F(DialogExtensionsTest, ATappedToastDoesNotCallTheCompletionEither) {
    int completions = 0;
    norvalix::showMessage(*screen_, "Copied", true, false, [&] { ++completions; });
    auto toasts = platform::ToastCenter::shared().toastsOn(&view());
    ASSERT_EQ(toasts.size(), 1u);
    ASSERT_TRUE(platform::ToastCenter::shared().tapToast(toasts.front().identifier));
    ui_.pump();
    EXPECT_EQ(completions, 0);
}

// The destructive title is shown exactly as passed in, while the Cancel title is supplied by the
// helper from the library's strings. That is why the test compares one with a bare text and the
// other with libraryText.
TEST_F(DialogExtensionsTest, PromptListsTheDestructiveChoiceBeforeCancel) {
    struct Case {
        const char* name;
        bool withCancelAction;
        std::string tapped;
        int expectedDestructive;
        int expectedCancel;
    };
    // Two counters per row show that a tap runs its own callback once and leaves the other alone.
    // In the last row there is no cancel callback, so Cancel must close the prompt with both
    // counts still at zero.
    const Case cases[] = {
        {"destructive", true, "DELETE_ACCOUNT", 1, 0},
        {"cancel with an action", true, libraryText("COMMON_CANCEL"), 0, 1},
        {"cancel without an action only closes", false, libraryText("COMMON_CANCEL"), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int destructive = 0;
        int cancel = 0;
        // Stays empty in the last row, where tapping Cancel must not try to call it.
        std::function<void()> onCancel;
        if (c.withCancelAction) onCancel = [&] { ++cancel; };
        norvalix::showPrompt(*screen_, "Delete your account?", "DELETE_ACCOUNT", [&] { ++destructive; }, onCancel);

        platform::AlertController* alert = platform::uitest::currentAlert(ui_.window());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->preferredStyle(), platform::AlertControllerStyle::alert);
        EXPECT_EQ(alert->title(), std::nullopt);
        EXPECT_EQ(alert->message(), std::optional<std::string>("Delete your account?"));
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0]->title(), std::optional<std::string>("DELETE_ACCOUNT"));
        EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::destructive);
        EXPECT_EQ(alert->actions()[1]->title(), std::optional<std::string>(libraryText("COMMON_CANCEL")));
        EXPECT_EQ(alert->actions()[1]->style(), platform::AlertActionStyle::cancel);

        ASSERT_TRUE(platform::uitest::answerAlert(ui_.window(), c.tapped));
        ui_.pump();
        EXPECT_EQ(platform::uitest::currentAlert(ui_.window()), nullptr);
        EXPECT_EQ(destructive, c.expectedDestructive);
        EXPECT_EQ(cancel, c.expectedCancel);
    }
}

// Runs the same checks on both creators through a function pointer; the rows differ just in the
// background and spinner colors. It does not use the fixture, because each row needs a new window
// and a view without the previous row's indicator.
TEST(ActivityIndicatorTest, IsHiddenUntilStartedAndCoversTheViewAboveItsBottomMargin) {
    using Create = std::shared_ptr<platform::ActivityIndicatorView> (*)(platform::ViewController&);
    struct Case {
        const char* name;
        Create create;
        platform::Color background;
        platform::Color spinner;
    };
    const Case cases[] = {
        {"dimmed", &norvalix::createActivityIndicator, platform::Color::white(0, 0.3), platform::Color::white(1)},
        {"clear", &norvalix::createClearActivityIndicator, platform::Color::clear(), norvalix::colorFrom("#DC3F59")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UITestEnvironment ui;
        auto screen = std::make_shared<platform::ViewController>();
        ui.show(screen);
        platform::View& root = *screen->view();
        // The bottom margin differs from the other three so that the frame check below can tell
        // which margins the pins respect.
        root.setLayoutMargins({8, 8, 30, 8});
        // Gives the indicator a sibling. Without it, being last among the subviews would not show
        // that the indicator lies on top of anything.
        root.addSubview(std::make_shared<platform::Button>(platform::Rect{10, 10, 100, 44}));

        auto indicator = c.create(*screen);
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(indicator->superview(), &root);
        EXPECT_EQ(root.subviews().back().get(), indicator.get()) << "on top of the others";
        EXPECT_EQ(indicator->activityIndicatorViewStyle(), platform::ActivityIndicatorViewStyle::whiteLarge);
        EXPECT_EQ(indicator->layer().backgroundColor(), std::optional<platform::Color>(c.background));
        EXPECT_EQ(indicator->color(), c.spinner);
        EXPECT_TRUE(indicator->hidesWhenStopped());
        EXPECT_FALSE(indicator->isAnimating());
        EXPECT_TRUE(indicator->isHidden());
        // Already centered before the layout pass that follows, so the starting position does not
        // depend on the pins having been applied.
        EXPECT_EQ(indicator->center(), root.center());

        // The pins follow the view when it changes size.
        root.setFrame({0, 0, 320, 500});
        root.layoutIfNeeded();
        indicator->startAnimating();
        EXPECT_TRUE(indicator->isVisibleInWindow());
        // The height is 500 - 30 = 470. The full width of 320 and the origin at zero show that the
        // top and side margins of 8 are ignored.
        EXPECT_EQ(indicator->frame(), (platform::Rect{0, 0, 320, 470}));

        indicator->stopAnimating();
        EXPECT_TRUE(indicator->isHidden());
        ui.pump();
    }
}

// Covers three things: a second call adds no second shadow, the shadow follows the view's size,
// and the shadow does not swallow taps although it lies over the button.
TEST_F(DialogExtensionsTest, BottomEdgeShadowIsAddedOnceAndLetsTouchesThrough) {
    int taps = 0;
    auto button = std::make_shared<platform::Button>(platform::Rect{20, 200, 120, 44});
    button->addHandler(platform::ControlEvents::touchUpInside, [&](platform::Control&) { ++taps; });
    view().addSubview(button);
    view().setLayoutMargins({0, 0, 12, 0});

    // Called twice on purpose. The count of one below fails if the helper does not notice the
    // shadow it has already added.
    norvalix::addBottomEdgeShadow(*screen_);
    norvalix::addBottomEdgeShadow(*screen_);

    // The raw pointers borrow from the view, which keeps its subviews alive for the rest of the
    // test.
    std::vector<platform::InnerShadowView*> shadows;
    for (const auto& subview : view().subviews()) {
        if (auto* shadow = dynamic_cast<platform::InnerShadowView*>(subview.get())) shadows.push_back(shadow);
    }
    ASSERT_EQ(shadows.size(), 1u);
    platform::InnerShadowView& shadow = *shadows.front();
    EXPECT_EQ(view().subviews().back().get(), &shadow);
    EXPECT_EQ(shadow.shadowEdges(), platform::ShadowEdges::bottom);
    EXPECT_DOUBLE_EQ(shadow.shadowOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(shadow.shadowCornerRadius(), 0);

    view().setFrame({0, 0, 300, 400});
    view().layoutIfNeeded();
    // The height is 400 - 12 = 388, so the shadow ends at the bottom margin and not at the view's
    // edge. The button spans 200 to 244 vertically and is therefore fully covered, which the tap
    // below depends on.
    EXPECT_EQ(shadow.frame(), (platform::Rect{0, 0, 300, 388}));

    // A tap on the button under the shadow reaches it.
    ASSERT_TRUE(platform::uitest::tapCenter(*button));
    EXPECT_EQ(taps, 1);
}

}  // namespace
