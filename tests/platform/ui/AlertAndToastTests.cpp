/*
 * Drives alerts, action sheets, toasts and animations on a test window and checks them as a user
 * would see them, through visible texts, taps and drawn pixels. The fixture shows one screen with
 * a label, and the tests present controllers or make toasts over it. Timed behaviour follows a
 * clock that ui.advance() moves, so a toast of 2.5 seconds costs no real waiting. The toast centre
 * is shared, which is why tests read its default style instead of assuming one.
 */
#include "platform/foundation/Device.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include "RendererPixels.hpp"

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
        // This text comes first in the lists of visible texts below, and it shows that what lies
        // over the screen does not hide it.
        label->setText("Behind");
        screen->view()->addSubview(label);
    }

    // Declared before the screen, so the screen pointer is released before the environment is
    // taken down.
    uitest::UITestEnvironment ui;
    std::shared_ptr<ViewController> screen;
};

// Follows an alert from presentation to answer. The texts are expected in the order screen, title,
// message, button.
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

    // A title that matches no action gives false and leaves the alert up, so the next call can
    // still answer it.
    EXPECT_FALSE(uitest::answerAlert(ui.window(), "Missing"));
    EXPECT_TRUE(uitest::answerAlert(ui.window(), "COMMON_OK"));
    // Exactly one event, recorded inside the handler: the screen presented nothing by then. The
    // alert was shown animated, yet no clock step is needed for it to close.
    EXPECT_THAT(events, ElementsAre("handler after close"));
    EXPECT_EQ(uitest::currentAlert(ui.window()), nullptr);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("Behind"));
}

// Goes through a real tap on the button instead of answerAlert(). The cancel action has no
// handler, so the count can rise through the destructive one alone.
TEST_F(AlertsAndToasts, TappingTheAlertsButtonOnScreenAnswersIt) {
    int destroyed = 0;
    auto alert = AlertController::make(std::nullopt, std::string("Delete?"), AlertControllerStyle::alert);
    alert->addAction(AlertAction::make(std::string("DELETE"), AlertActionStyle::destructive, [&](AlertAction&) { ++destroyed; }));
    alert->addAction(AlertAction::make(std::string("COMMON_CANCEL"), AlertActionStyle::cancel));
    screen->presentViewController(alert, true);
    // Lays the window out first, so that the button has its final frame when its centre is tapped.
    ui.window().layoutIfNeeded();

    Button* button = uitest::findButton(ui.window(), "DELETE");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(uitest::tapCenter(*button));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// The refused answer must also leave the alert in place, since a disabled action may not dismiss
// it.
TEST_F(AlertsAndToasts, ADisabledActionCannotBeTapped) {
    auto alert = AlertController::make(std::nullopt, std::string("m"), AlertControllerStyle::alert);
    auto action = AlertAction::make(std::string("GO"), AlertActionStyle::defaultStyle);
    action->setEnabled(false);
    alert->addAction(action);
    screen->presentViewController(alert, false);
    EXPECT_FALSE(uitest::answerAlert(ui.window(), "GO"));
    EXPECT_EQ(uitest::currentAlert(ui.window()), alert.get());
}

// Cancel is added first but listed last, while the other actions keep the order in which they were
// added.
TEST_F(AlertsAndToasts, AnActionSheetListsCancelLast) {
    auto sheet = AlertController::make(std::nullopt, std::nullopt, AlertControllerStyle::actionSheet);
    sheet->addAction(AlertAction::make(std::string("CANCEL"), AlertActionStyle::cancel));
    sheet->addAction(AlertAction::make(std::string("SHARE"), AlertActionStyle::defaultStyle));
    sheet->addAction(AlertAction::make(std::string("REMOVE"), AlertActionStyle::destructive));
    screen->presentViewController(sheet, false);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("Behind", "SHARE", "REMOVE", "CANCEL"));
    EXPECT_EQ(sheet->popoverPresentationController(), nullptr) << "a phone shows the sheet from the bottom";
}

// Covers both sides of the rule: a sheet without an anchor reports a fault that mentions the
// popover, and one with a source view reports none.
TEST_F(AlertsAndToasts, APadActionSheetIsAPopoverAndNeedsAnAnchor) {
    // Set before the sheet is made, because the popover controller asked for below exists on a pad
    // and is null on a phone, as the previous test shows.
    setDeviceInfoForTesting(DeviceInfo{"pad", "12.0", DeviceIdiom::pad, false});
    auto sheet = AlertController::make(std::nullopt, std::nullopt, AlertControllerStyle::actionSheet);
    sheet->addAction(AlertAction::make(std::string("SHARE"), AlertActionStyle::defaultStyle));
    ASSERT_NE(sheet->popoverPresentationController(), nullptr);
    screen->presentViewController(sheet, false);
    EXPECT_THAT(ui.faults(), Contains(::testing::HasSubstr("popover")));

    // Takes the first sheet down, so that the screen is free to present the second.
    sheet->dismissViewControllerAnimated(false);
    auto anchored = AlertController::make(std::nullopt, std::nullopt, AlertControllerStyle::actionSheet);
    anchored->popoverPresentationController()->setSourceView(screen->view());
    // The fault of the first sheet is still in the list, so the second is judged by whether the
    // count grows.
    std::size_t faultsBefore = ui.faults().size();
    screen->presentViewController(anchored, false);
    EXPECT_EQ(ui.faults().size(), faultsBefore);
}

TEST_F(AlertsAndToasts, AToastIsSeenForItsDurationOnTheDispatchClock) {
    bool completed = false;
    // Starts true, so the final check proves that the callback ran and passed false for a toast
    // that ended by itself.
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

    // The duration of 2.5 seconds is 2500 ms: after 2499 ms the toast must still show, and one
    // more millisecond ends it.
    ui.advance(2499ms);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), Contains("COPIED"));
    EXPECT_FALSE(completed);

    ui.advance(1ms);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), Not(Contains("COPIED")));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(tapped);
}

// The toast on the hidden panel is left out of the visible texts but stays registered. Of the
// toast that is seen, the title comes before the message.
TEST_F(AlertsAndToasts, ToastsOnAHiddenViewAreNotSeenAndATapRemovesOne) {
    auto panel = std::make_shared<View>(Rect{0, 0, 100, 100});
    screen->view()->addSubview(panel);
    ToastCenter::shared().makeToast(*panel, "HIDDEN", 2.5, ToastPosition::bottom);
    auto shown = ToastCenter::shared().makeToast(*screen->view(), "SHOWN", 2.5, ToastPosition::bottom, std::string("T"));
    panel->setHidden(true);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("Behind", "T", "SHOWN"));
    EXPECT_TRUE(ToastCenter::shared().tapToast(shown));
    // The first tap removed the toast, so the same id finds nothing the second time and gives
    // false.
    EXPECT_FALSE(ToastCenter::shared().tapToast(shown));
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("Behind"));
    // Neither hiding the panel nor tapping the other toast removed the one made on the panel.
    EXPECT_EQ(ToastCenter::shared().toastsOn(panel.get()).size(), 1u);
}

// A toast's place: a point puts its centre there; the named positions keep it centred across the
// view, with the style's vertical padding from the top or the bottom edge of the safe area.
TEST_F(AlertsAndToasts, AToastIsPlacedAtItsPointOrItsNamedPosition) {
    View& view = *screen->view();
    const Rect bounds = view.bounds();
    const EdgeInsets safe = view.safeAreaInsets();
    auto& toasts = ToastCenter::shared();
    // Taken from the current style, so the expected edges below follow the style in use instead of
    // a fixed number.
    const double padding = toasts.defaultStyle().verticalPadding;

    const auto atPoint = toasts.makeToast(view, "Here", 2.5, Point{120, 300});
    ASSERT_TRUE(toasts.frameOfToast(atPoint).has_value());
    // The point is the centre of the box, not its corner, so the size of the text does not shift
    // it.
    EXPECT_EQ(toasts.frameOfToast(atPoint)->center(), (Point{120, 300}));
    ASSERT_TRUE(toasts.toastsOn(&view).back().center.has_value());
    EXPECT_EQ(*toasts.toastsOn(&view).back().center, (Point{120, 300}));

    const auto top = toasts.makeToast(view, "Top", 2.5, ToastPosition::top);
    const auto middle = toasts.makeToast(view, "Middle", 2.5, ToastPosition::center);
    const auto bottom = toasts.makeToast(view, "Bottom", 2.5, ToastPosition::bottom);
    for (auto id : {top, middle, bottom}) {
        ASSERT_TRUE(toasts.frameOfToast(id).has_value());
        EXPECT_DOUBLE_EQ(toasts.frameOfToast(id)->midX(), bounds.midX());
        EXPECT_FALSE(toasts.toastsOn(&view).back().center.has_value());
    }
    // The offsets add up inwards from the edge: with bounds from 0, a safe area of 20 and a
    // padding of 10, for example, the box would start at 30. The bottom edge mirrors this, and the
    // middle ignores both.
    EXPECT_DOUBLE_EQ(toasts.frameOfToast(top)->minY(), bounds.minY() + safe.top + padding);
    EXPECT_DOUBLE_EQ(toasts.frameOfToast(middle)->midY(), bounds.midY());
    EXPECT_DOUBLE_EQ(toasts.frameOfToast(bottom)->maxY(), bounds.maxY() - safe.bottom - padding);

    // A long message wraps inside the style's share of the view's width.
    const auto wide = toasts.makeToast(view, std::string(400, 'w'), 2.5, ToastPosition::center);
    // The 400 letters have no spaces, so the line has to break inside the word to stay within the
    // limit. The tiny margin allows for rounding.
    EXPECT_LE(toasts.frameOfToast(wide)->width(), bounds.width() * toasts.defaultStyle().maxWidthPercentage + 1e-9);
    // Wider text is limited by the style, so the extra lines show as height compared with the
    // short toast.
    EXPECT_GT(toasts.frameOfToast(wide)->height(), toasts.frameOfToast(middle)->height());
}

// The renderer draws a toast over the view's subviews: its box in the style's background colour
// with the message's ink inside it, nothing of it outside; gone once its time has passed.
TEST_F(AlertsAndToasts, AToastIsDrawnOverTheViewAtItsPlace) {
    View& view = *screen->view();
    // A white view gives a known colour to compare with, both next to the box and after the toast
    // has gone.
    view.setBackgroundColor(Color::white(1));
    auto& toasts = ToastCenter::shared();
    const auto id = toasts.makeToast(view, "Saved", 2.5, Point{150, 250});
    const Rect box = *toasts.frameOfToast(id);
    const Image shown = renderertest::picture(view);
    // Three points in from the left edge lies in the box but outside the area searched for ink
    // below, so this pixel shows the background colour.
    const Color fill = renderertest::at(shown, box.minX() + 3, box.midY());
    EXPECT_LT(fill.red, 0.3) << "no dark box at the toast's place";
    // Needs all three channels above 0.7. The box colour, whose red was just found below 0.3,
    // cannot pass for ink.
    auto light = [](const Color& c) { return c.red > 0.7 && c.green > 0.7 && c.blue > 0.7; };
    // The inset of 4 keeps the edges of the box, and the white view beyond them, from being
    // counted as light pixels of the message.
    auto ink = renderertest::boundsOfPixels(shown, box.insetBy(4, 4), light);
    ASSERT_TRUE(ink.has_value()) << "no message drawn in the box";
    EXPECT_TRUE(box.contains(ink->center()));
    // Just outside the box the view is as it was.
    EXPECT_TRUE(renderertest::near(renderertest::at(shown, box.minX() - 3, box.midY()), Color::white(1)));
    EXPECT_TRUE(renderertest::near(renderertest::at(shown, box.midX(), box.maxY() + 3), Color::white(1)));

    // 2600 ms is past the duration of 2.5 seconds. The pixel that showed the box colour must then
    // be white again.
    ui.advance(2600ms);
    const Image after = renderertest::picture(view);
    EXPECT_TRUE(renderertest::near(renderertest::at(after, box.minX() + 3, box.midY()), Color::white(1)));
}

// The activity indicator: one a view, in the shared style as it was when shown, kept when the
// view's toasts are hidden unless asked, drawn as a spinner of the style's colour.
TEST_F(AlertsAndToasts, TheActivityIndicatorStaysUntilHiddenAndKeepsItsStyle) {
    View& view = *screen->view();
    view.setBackgroundColor(Color::white(1));
    auto& toasts = ToastCenter::shared();
    ToastStyle style = toasts.defaultStyle();
    // With a clear box, any pixel in the frame that is not white must come from the spinner.
    style.activityBackgroundColor = Color::clear();
    style.activityIndicatorColor = Color::rgba(0.85, 0.0, 0.2, 1);
    toasts.setDefaultStyle(style);
    toasts.makeToastActivity(view, ToastPosition::center);
    // The shared style is put back while the indicator is up. The comparison with style below
    // holds only if the indicator kept the style it was shown with.
    toasts.setDefaultStyle(ToastStyle());
    toasts.makeToastActivity(view, Point{10, 10});  // one a view: the first stays as it is
    ASSERT_TRUE(toasts.toastActivityOn(&view).has_value());
    // A named position leaves the centre empty. Had the second call replaced the indicator, the
    // point {10, 10} would be here.
    EXPECT_FALSE(toasts.toastActivityOn(&view)->center.has_value());
    EXPECT_EQ(toasts.toastActivityOn(&view)->style, style);
    const Rect frame = *toasts.frameOfToastActivity(&view);
    EXPECT_EQ(frame.center(), view.bounds().center());
    EXPECT_EQ(frame.size, style.activitySize);

    const Image shown = renderertest::picture(view);
    // The spokes fade towards the top: all of them together are centred, the darkest are of the
    // style's colour.
    auto spinner = renderertest::boundsOfPixels(shown, frame, [](const Color& c) { return c.green < 0.9; });
    ASSERT_TRUE(spinner.has_value()) << "no spinner";
    // The drawn spokes are measured in whole pixels, so the centre may be off by up to 1.5 points.
    EXPECT_NEAR(spinner->midX(), frame.midX(), 1.5);
    EXPECT_NEAR(spinner->midY(), frame.midY(), 1.5);
    // The ranges surround the style's colour of red 0.85, green 0 and blue 0.2. At least one pixel
    // must be that strong, which a spinner of another colour would not give.
    EXPECT_TRUE(renderertest::boundsOfPixels(shown, frame, [](const Color& c) {
                    return c.red > 0.75 && c.green < 0.1 && c.blue > 0.1 && c.blue < 0.3;
                }).has_value())
        << "no spoke of the style's colour";
    EXPECT_TRUE(renderertest::near(renderertest::at(shown, frame.minX() + 2, frame.minY() + 2), Color::white(1)))
        << "the clear box shows the view through";

    toasts.makeToast(view, "Over it", 2.5, ToastPosition::bottom);
    // By default the indicator is spared: the toast goes and the indicator stays. The call with
    // IncludeActivity::yes then removes it too.
    toasts.hideAllToasts(&view);
    EXPECT_TRUE(toasts.toastsOn(&view).empty());
    EXPECT_TRUE(toasts.toastActivityOn(&view).has_value()) << "hiding the toasts took the indicator";
    toasts.hideAllToasts(&view, IncludeActivity::yes);
    EXPECT_FALSE(toasts.toastActivityOn(&view).has_value());

    // Once the first indicator is gone a new one can be made, this time at a point, which becomes
    // the centre of its frame.
    toasts.makeToastActivity(view, Point{40, 60});
    ASSERT_TRUE(toasts.frameOfToastActivity(&view).has_value());
    EXPECT_EQ(toasts.frameOfToastActivity(&view)->center(), (Point{40, 60}));
    toasts.hideToastActivity(&view);
    EXPECT_FALSE(toasts.toastActivityOn(&view).has_value());
    const Image hidden = renderertest::picture(view);
    // The spinner's red is 0.85 at full strength, under the limit of 0.9, so a centred spinner
    // left in this frame would be found.
    EXPECT_FALSE(renderertest::boundsOfPixels(hidden, frame, [](const Color& c) { return c.red < 0.9; }).has_value());
}

// The property changes inside the call, while the completion waits for delay and duration
// together: 0.3 s and 0.2 s make 500 ms, so nothing finishes at 499 ms.
TEST_F(AlertsAndToasts, AnAnimationAppliesAtOnceAndCompletesAfterDelayAndDuration) {
    auto box = std::make_shared<View>(Rect{0, 0, 10, 10});
    screen->view()->addSubview(box);
    box->setAlpha(0);
    // Takes the value passed to the completion, so true means both that it ran and that it
    // reported the animation as finished.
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

// The first block queues a second one, so pumping must go on after the first block, until the
// condition holds.
TEST_F(AlertsAndToasts, PumpingRunsQueuedWorkUntilTheConditionHolds) {
    bool done = false;
    DispatchQueue::main().async([&] { DispatchQueue::main().async([&] { done = true; }); });
    EXPECT_TRUE(uitest::pumpUntil([&] { return done; }));
    // Timed work waits for the clock, not for real time.
    bool timed = false;
    DispatchQueue::main().asyncAfter(std::chrono::seconds(30), [&] { timed = true; });
    // Gives up after 20 ms and returns false, because pumping does not move the test clock.
    // Advancing that clock by the full 30 seconds is what releases the block.
    EXPECT_FALSE(uitest::pumpUntil([&] { return timed; }, std::chrono::milliseconds(20)));
    ui.advance(std::chrono::seconds(30));
    EXPECT_TRUE(timed);
}

}  // namespace
