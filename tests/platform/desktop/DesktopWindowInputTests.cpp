// A person's pointer and keyboard as the kit's touches and typing (no display: the translation
// itself, on the kit's window and a manual clock).
#include "platform/desktop/WindowInput.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace platform::desktop {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using State = GestureRecognizerState;

// Feeds pointer and keyboard input to the kit's window and observes the taps, pans, long presses
// and text changes that result. Pointer input goes through one `PointerTouches` object, which
// remembers the press between calls, so a test plays press, move and release in order, with times
// in seconds. Long presses depend on the environment's manual clock instead, moved on with
// `ui.advance`. Keyboard input goes through free functions that act on the window's first
// responder, and they return false when there is none.
class DesktopWindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        ui.show(screen);
        button = std::make_shared<Button>(Rect{20, 20, 100, 44});
        button->addHandler(ControlEvents::touchUpInside, [this](Control&) { ++buttonTaps; });
        scroll = std::make_shared<ScrollView>(Rect{0, 100, 375, 300});
        scroll->setContentSize({375, 2000});
        // This covers just the top 100 points of the content. At offset zero a press at y 150
        // lands on it, while one at y 350 hits the scroll view itself.
        inner = std::make_shared<View>(Rect{0, 0, 375, 100});
        screen->view()->addSubview(button);
        screen->view()->addSubview(scroll);
        scroll->addSubview(inner);
    }

    Window& window() { return ui.window(); }

    uitest::UITestEnvironment ui;
    PointerTouches touches;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<Button> button;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<View> inner;
    int buttonTaps = 0;
};

// The pointer ends 4 points across and 3 down from the press, a distance of 5, and that still has
// to count as a tap.
TEST_F(DesktopWindowInput, APressAndReleaseInOnePlaceIsATapEvenWithATremble) {
    touches.press(window(), {50, 40}, 1.0);
    touches.move(window(), {53, 42}, 1.02);
    EXPECT_EQ(buttonTaps, 0) << "nothing before the release";
    touches.release(window(), {54, 43}, 1.05);
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_FALSE(touches.isPressed());

    touches.release(window(), {50, 40}, 1.1);
    EXPECT_EQ(buttonTaps, 1) << "a release without a press is nothing";
}

TEST_F(DesktopWindowInput, ADragDrivesThePanOfTheScrollViewUnderThePressAndIsNoTap) {
    std::vector<State> states;
    std::vector<Point> translations;
    scroll->panGestureRecognizer()->addHandler([&](GestureRecognizer& g) {
        states.push_back(g.state());
        translations.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(nullptr));
    });
    auto tap = std::make_shared<TapGestureRecognizer>();
    int innerTaps = 0;
    tap->addHandler([&](GestureRecognizer&) { ++innerTaps; });
    inner->addGestureRecognizer(tap);

    touches.press(window(), {100, 350}, 2.0);
    // Ten points are enough to start the pan. This first move reports both `began` and `changed`,
    // so two moves and a release give the four states expected below.
    touches.move(window(), {100, 340}, 2.1);
    EXPECT_TRUE(touches.isPanning());
    touches.move(window(), {100, 250}, 2.2);
    touches.release(window(), {100, 250}, 2.2);
    EXPECT_THAT(states, ElementsAre(State::began, State::changed, State::changed, State::ended));
    // The offset is the full way from 350 to 250, including the ten points that started the pan.
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 100})) << "the content follows the finger up";
    EXPECT_EQ(innerTaps, 0);

    // A press on a view inside the scroll view pans the scroll view too; its tap still works.
    scroll->setContentOffset({0, 0});
    // With the offset back at zero, `inner` covers y 100 to 200 again and the press at 150 lands
    // on it. At the offset of 100 left by the drag, it would have been above the scroll view's
    // visible part.
    states.clear();
    touches.press(window(), {100, 150}, 3.0);
    touches.release(window(), {100, 150}, 3.1);
    EXPECT_EQ(innerTaps, 1);
    EXPECT_TRUE(states.empty());
    touches.press(window(), {100, 150}, 4.0);
    touches.move(window(), {100, 120}, 4.1);
    // Cancelling reports `ended` and not a cancelled state, so a handler that finishes its work on
    // `ended` also runs when the pointer is lost.
    touches.cancel();
    EXPECT_THAT(states, ElementsAre(State::began, State::changed, State::ended)) << "a lost pointer ends the pan";
    EXPECT_EQ(innerTaps, 1);
}

TEST_F(DesktopWindowInput, TheVelocityIsTheLastMoveOverItsTime) {
    Point velocity{};
    scroll->panGestureRecognizer()->addHandler([&](GestureRecognizer& g) {
        velocity = static_cast<PanGestureRecognizer&>(g).velocityInView(nullptr);
    });
    touches.press(window(), {100, 350}, 10.0);
    touches.move(window(), {100, 330}, 10.1);
    touches.move(window(), {90, 300}, 10.15);
    // The last move went from (100, 330) to (90, 300) in 0.05 seconds, giving -10 / 0.05 = -200
    // and -30 / 0.05 = -600. An average since the press would give about -333 for y.
    EXPECT_NEAR(velocity.x, -200, 1e-6);
    EXPECT_NEAR(velocity.y, -600, 1e-6);
    // The release comes 0.05 seconds later at the same place. Counting it as a move would bring
    // the velocity down to zero.
    touches.release(window(), {90, 300}, 10.2);
    EXPECT_NEAR(velocity.y, -600, 1e-6) << "the pan ends with the velocity it had";
}

// Both points lie inside the button, which covers (20, 20) to (120, 64). What rules out the tap is
// the distance moved, not leaving the button.
TEST_F(DesktopWindowInput, ADragWhereNothingPansTapsNothing) {
    touches.press(window(), {30, 30}, 1.0);
    touches.move(window(), {90, 60}, 1.1);
    touches.release(window(), {90, 60}, 1.2);
    EXPECT_EQ(buttonTaps, 0);
}

TEST_F(DesktopWindowInput, APressHeldStillForTheMinimumIsALongPressAndItsReleaseNoTap) {
    auto press = std::make_shared<LongPressGestureRecognizer>();
    std::vector<State> states;
    Point where{};
    press->addHandler([&](GestureRecognizer& g) {
        states.push_back(g.state());
        where = g.locationInView(nullptr);
    });
    button->addGestureRecognizer(press);

    touches.press(window(), {30, 30}, 1.0);
    // Nothing may happen after 400 ms, and the press must have fired once 500 ms have passed on
    // the manual clock. The times passed to `touches` do not move that clock.
    ui.advance(400ms);
    EXPECT_TRUE(states.empty());
    ui.advance(100ms);
    // Both states arrive when the time is up, while the pointer is still down, so the release that
    // follows adds nothing.
    EXPECT_THAT(states, ElementsAre(State::began, State::ended));
    // The press at (30, 30) less the button's origin at (20, 20) gives (10, 10).
    EXPECT_EQ(where, (Point{10, 10})) << "in the recogniser's view";
    touches.release(window(), {30, 30}, 1.5);
    EXPECT_EQ(buttonTaps, 0);

    // Released early: a tap; the timer of that press finds nothing to do.
    states.clear();
    touches.press(window(), {30, 30}, 2.0);
    touches.release(window(), {30, 30}, 2.1);
    // The clock moves well past the minimum after the release, so a timer left over from that
    // press would show up here.
    ui.advance(1s);
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_TRUE(states.empty());

    // A press that becomes a drag is no long press either.
    button->removeFromSuperview();
    // The same recogniser is moved to a view inside the scroll view, where a move of 30 points
    // starts a pan before the minimum time has passed.
    inner->addGestureRecognizer(press);
    touches.press(window(), {100, 150}, 3.0);
    touches.move(window(), {100, 120}, 3.1);
    ui.advance(1s);
    EXPECT_TRUE(states.empty());
}

// Logs each question it is asked, in order, and refuses "#", so that the test can see both the
// order of the calls and the effect of a refusal.
class RecordingFieldDelegate : public TextFieldDelegate {
public:
    bool textFieldShouldChangeCharacters(TextField&, TextRange range, const std::string& text) override {
        calls.push_back("change " + std::to_string(range.location) + " '" + text + "'");
        return text != "#";
    }
    bool textFieldShouldReturn(TextField&) override {
        calls.push_back("return");
        return false;
    }
    std::vector<std::string> calls;
};

TEST_F(DesktopWindowInput, TypingReachesTheFirstResponderThroughItsDelegate) {
    auto field = std::make_shared<TextField>(Rect{20, 500, 200, 30});
    RecordingFieldDelegate delegate;
    field->setDelegate(&delegate);
    std::vector<std::string> events;
    field->addHandler(ControlEvents::editingChanged, [&](Control&) { events.push_back("changed " + field->text()); });
    field->addHandler(ControlEvents::editingDidEndOnExit, [&](Control&) { events.push_back("end on exit"); });
    screen->view()->addSubview(field);

    // Input without a first responder is reported as not handled, and the delegate is not asked,
    // as its exact list of calls below confirms.
    EXPECT_FALSE(insertText(window(), "a")) << "nobody has the keyboard yet";
    EXPECT_FALSE(deleteBackward(window()));
    EXPECT_FALSE(pressReturn(window()));

    touches.press(window(), {40, 510}, 1.0);
    touches.release(window(), {40, 510}, 1.1);
    ASSERT_TRUE(field->isFirstResponder()) << "a click on the field gives it the keyboard";
    // The text is offered one character at a time. "h" goes in at 0, "#" is refused at 1, and "é"
    // is then offered at 1 as well, because the refusal left the length unchanged. The call still
    // returns true.
    EXPECT_TRUE(insertText(window(), "h#é"));
    // Deleting asks the delegate with an empty replacement at position 1 and removes the whole
    // "é", although it takes two bytes in UTF-8.
    EXPECT_TRUE(deleteBackward(window()));
    EXPECT_TRUE(pressReturn(window()));
    EXPECT_EQ(field->text(), "h");
    EXPECT_THAT(delegate.calls, ElementsAre("change 0 'h'", "change 1 '#'", "change 1 'é'", "change 1 ''", "return"));
    // The refused "#" leaves no entry here. The event for ending on exit is sent even though the
    // delegate answers false to return.
    EXPECT_THAT(events, ElementsAre("changed h", "changed hé", "changed h", "end on exit"));

    auto text = std::make_shared<TextView>(Rect{0, 0, 375, 100});
    inner->addSubview(text);
    // The text view takes the keyboard over from the field, so the same functions now act on it.
    ASSERT_TRUE(text->becomeFirstResponder());
    EXPECT_TRUE(insertText(window(), "x"));
    EXPECT_TRUE(pressReturn(window()));
    EXPECT_TRUE(insertText(window(), "y"));
    EXPECT_TRUE(deleteBackward(window()));
    // After "x", return and "y", the deletion takes away just the "y" and leaves the line break in
    // place.
    EXPECT_EQ(text->text(), "x\n") << "return starts a new line in a text view";
}

}  // namespace
}  // namespace platform::desktop
