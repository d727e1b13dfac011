#include "platform/foundation/Device.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

using namespace platform;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

class AlertsAndToasts : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        ui.show(screen);
        auto label = std::make_shared<Label>(Rect{10, 100, 200, 20});
        label->setText("Behind");
        screen->view()->addSubview(label);
    }

    uitest::UITestEnvironment ui;
    std::shared_ptr<ViewController> screen;
};

TEST_F(AlertsAndToasts, AnAlertShowsItsTextsOverTheScreenUntilAnswered) {
    std::vector<std::string> events;
    auto alert = AlertController::make(std::string("COMMON_ALERT"), std::string("Saved?"), AlertControllerStyle::alert);
    alert->addAction(AlertAction::make(std::string("COMMON_OK"), AlertActionStyle::defaultStyle, [&](AlertAction&) {
        // The handler runs once the alert has gone.
        events.push_back(screen->presentedViewController() ? "handler while shown" : "handler after close");
    }));
    screen->presentViewController(alert, true);

    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("Behind", "COMMON_ALERT", "Saved?", "COMMON_OK"));
    EXPECT_EQ(uitest::currentAlert(ui.window()), alert.get());

    EXPECT_FALSE(uitest::answerAlert(ui.window(), "Missing"));
    EXPECT_TRUE(uitest::answerAlert(ui.window(), "COMMON_OK"));
    EXPECT_THAT(events, ElementsAre("handler after close"));
    EXPECT_EQ(uitest::currentAlert(ui.window()), nullptr);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("Behind"));
}

TEST_F(AlertsAndToasts, TappingTheAlertsButtonOnScreenAnswersIt) {
    int destroyed = 0;
    auto alert = AlertController::make(std::nullopt, std::string("Delete?"), AlertControllerStyle::alert);
    alert->addAction(AlertAction::make(std::string("DELETE"), AlertActionStyle::destructive, [&](AlertAction&) { ++destroyed; }));
    alert->addAction(AlertAction::make(std::string("COMMON_CANCEL"), AlertActionStyle::cancel));
    screen->presentViewController(alert, true);
    ui.window().layoutIfNeeded();

    Button* button = uitest::findButton(ui.window(), "DELETE");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(uitest::tapCenter(*button));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(AlertsAndToasts, ADisabledActionCannotBeTapped) {
    auto alert = AlertController::make(std::nullopt, std::string("m"), AlertControllerStyle::alert);
    auto action = AlertAction::make(std::string("GO"), AlertActionStyle::defaultStyle);
    action->setEnabled(false);
    alert->addAction(action);
    screen->presentViewController(alert, false);
    EXPECT_FALSE(uitest::answerAlert(ui.window(), "GO"));
    EXPECT_EQ(uitest::currentAlert(ui.window()), alert.get());
}

TEST_F(AlertsAndToasts, AnActionSheetListsCancelLast) {
    auto sheet = AlertController::make(std::nullopt, std::nullopt, AlertControllerStyle::actionSheet);
    sheet->addAction(AlertAction::make(std::string("CANCEL"), AlertActionStyle::cancel));
    sheet->addAction(AlertAction::make(std::string("SHARE"), AlertActionStyle::defaultStyle));
    sheet->addAction(AlertAction::make(std::string("REMOVE"), AlertActionStyle::destructive));
    screen->presentViewController(sheet, false);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("Behind", "SHARE", "REMOVE", "CANCEL"));
    EXPECT_EQ(sheet->popoverPresentationController(), nullptr) << "a phone shows the sheet from the bottom";
}

TEST_F(AlertsAndToasts, APadActionSheetIsAPopoverAndNeedsAnAnchor) {
    setDeviceInfoForTesting(DeviceInfo{"pad", "12.0", DeviceIdiom::pad, false});
    auto sheet = AlertController::make(std::nullopt, std::nullopt, AlertControllerStyle::actionSheet);
    sheet->addAction(AlertAction::make(std::string("SHARE"), AlertActionStyle::defaultStyle));
    ASSERT_NE(sheet->popoverPresentationController(), nullptr);
    screen->presentViewController(sheet, false);
    EXPECT_THAT(ui.faults(), Contains(::testing::HasSubstr("popover")));

    sheet->dismissViewControllerAnimated(false);
    auto anchored = AlertController::make(std::nullopt, std::nullopt, AlertControllerStyle::actionSheet);
    anchored->popoverPresentationController()->setSourceView(screen->view());
    std::size_t faultsBefore = ui.faults().size();
    screen->presentViewController(anchored, false);
    EXPECT_EQ(ui.faults().size(), faultsBefore);
}

TEST_F(AlertsAndToasts, AToastIsSeenForItsDurationOnTheDispatchClock) {
    bool completed = false;
    bool tapped = true;
    ToastCenter::shared().makeToast(*screen->view(), "COPIED", 2.5, ToastPosition::center, std::nullopt, nullptr,
                                    std::nullopt, [&](bool didTap) {
                                        completed = true;
                                        tapped = didTap;
                                    });
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("Behind", "COPIED"));
    ASSERT_EQ(uitest::currentToasts(ui.window()).size(), 1u);
    EXPECT_EQ(uitest::currentToasts(ui.window())[0].position, ToastPosition::center);
    EXPECT_EQ(uitest::currentToasts(ui.window())[0].style, ToastCenter::shared().defaultStyle());

    ui.advance(2499ms);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), Contains("COPIED"));
    EXPECT_FALSE(completed);

    ui.advance(1ms);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), Not(Contains("COPIED")));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(tapped);
}

TEST_F(AlertsAndToasts, ToastsOnAHiddenViewAreNotSeenAndATapRemovesOne) {
    auto panel = std::make_shared<View>(Rect{0, 0, 100, 100});
    screen->view()->addSubview(panel);
    ToastCenter::shared().makeToast(*panel, "HIDDEN", 2.5, ToastPosition::bottom);
    auto shown = ToastCenter::shared().makeToast(*screen->view(), "SHOWN", 2.5, ToastPosition::bottom, std::string("T"));
    panel->setHidden(true);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("Behind", "T", "SHOWN"));
    EXPECT_TRUE(ToastCenter::shared().tapToast(shown));
    EXPECT_FALSE(ToastCenter::shared().tapToast(shown));
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("Behind"));
    EXPECT_EQ(ToastCenter::shared().toastsOn(panel.get()).size(), 1u);
}

TEST_F(AlertsAndToasts, AnAnimationAppliesAtOnceAndCompletesAfterDelayAndDuration) {
    auto box = std::make_shared<View>(Rect{0, 0, 10, 10});
    screen->view()->addSubview(box);
    box->setAlpha(0);
    bool finished = false;
    View::animate(0.2, 0.3, 0.5, 0.5, AnimationOptions::allowUserInteraction, [&] { box->setAlpha(1); },
                  [&](bool done) { finished = done; });
    EXPECT_EQ(box->alpha(), 1);
    ASSERT_EQ(View::animationLog().size(), 1u);
    EXPECT_EQ(View::animationLog()[0].duration, 0.2);
    EXPECT_EQ(View::animationLog()[0].delay, 0.3);
    EXPECT_EQ(View::animationLog()[0].springDamping, 0.5);
    ui.advance(499ms);
    EXPECT_FALSE(finished);
    ui.advance(1ms);
    EXPECT_TRUE(finished);
}

TEST_F(AlertsAndToasts, PumpingRunsQueuedWorkUntilTheConditionHolds) {
    bool done = false;
    DispatchQueue::main().async([&] { DispatchQueue::main().async([&] { done = true; }); });
    EXPECT_TRUE(uitest::pumpUntil([&] { return done; }));
    // Timed work waits for the clock, not for real time.
    bool timed = false;
    DispatchQueue::main().asyncAfter(std::chrono::seconds(30), [&] { timed = true; });
    EXPECT_FALSE(uitest::pumpUntil([&] { return timed; }, std::chrono::milliseconds(20)));
    ui.advance(std::chrono::seconds(30));
    EXPECT_TRUE(timed);
}

}  // namespace
