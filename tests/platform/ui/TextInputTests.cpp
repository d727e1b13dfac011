/*
 * Drives text fields and text views as a user would, by typing, deleting and tapping, and checks
 * what their delegates hear and who holds the keyboard. A DigitsOnly delegate logs its calls and
 * can refuse to begin, to change or to end, while the TextInput fixture puts one field on a shown
 * screen and collects its text at each editing-changed event. The later tests cover the frames
 * carried by keyboard notifications, and then the sizes that labels and buttons ask for.
 */
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;
using ::testing::ElementsAre;

namespace {

// Lets only digits in, at most `limit` UTF-16 units long, and records every call.
class DigitsOnly : public TextFieldDelegate {
public:
    bool textFieldShouldBeginEditing(TextField&) override { calls.push_back("shouldBegin"); return allowBegin; }
    void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override { calls.push_back("shouldEnd"); return allowEnd; }
    void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
    bool textFieldShouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override {
        // Logged before the decision, so refused changes appear too. Inserting "a" after "1" reads
        // change 1,0 'a': location, length, replacement.
        calls.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " '" + replacement + "'");
        // A deletion has an empty replacement, so it passes this loop and meets just the length
        // check.
        for (char c : replacement) {
            if (c < '0' || c > '9') return false;
        }
        // The length the text would have: "1234" plus "5" gives 4 - 0 + 1 = 5, over the limit of
        // 4, and is refused. The lengths are unsigned, so the range must lie inside the text or
        // the subtraction would wrap.
        return utf16Length(field.text()) - range.length + utf16Length(replacement) <= limit;
    }
    // The false answer is what pressReturn gives back in the test of the return key.
    bool textFieldShouldReturn(TextField&) override { calls.push_back("shouldReturn"); return false; }

    std::vector<std::string> calls;
    bool allowBegin = true;
    bool allowEnd = true;
    std::size_t limit = 4;
};

class TextInput : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_shared<ViewController>();
        ui.show(screen);
        // The frame covers x 10 to 210 and y 10 to 40; the tap test aims at (20, 20) inside it.
        field = std::make_shared<TextField>(Rect{10, 10, 200, 30});
        field->setDelegate(&delegate);
        // The event arrives after the change, so the text read here already holds the new
        // character.
        field->addHandler(ControlEvents::editingChanged, [this](Control&) { changes.push_back(field->text()); });
        screen->view()->addSubview(field);
    }

    uitest::UITestEnvironment ui;
    DigitsOnly delegate;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<TextField> field;
    std::vector<std::string> changes;
};

TEST_F(TextInput, TypingGoesThroughTheDelegateOneCharacterAtATime) {
    uitest::type(*field, "1a2345");
    EXPECT_EQ(field->text(), "1234");
    EXPECT_THAT(changes, ElementsAre("1", "12", "123", "1234")) << "editing-changed only for accepted characters";
    // The location moves on just when a character was accepted: after the refused "a" the "2" is
    // offered at 1 again. The "5" is offered at 4 and fails on the length. Editing begins once,
    // before the first character.
    EXPECT_THAT(delegate.calls, ElementsAre("shouldBegin", "didBegin", "change 0,0 '1'", "change 1,0 'a'", "change 1,0 '2'",
                                            "change 2,0 '3'", "change 3,0 '4'", "change 4,0 '5'"));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(ui.window().firstResponder(), field.get());
}

TEST_F(TextInput, BackspaceClearAndReturnAreOfferedToo) {
    // Text set from code sends no editing-changed event: "12" does not appear in changes at the
    // end.
    field->setText("12");
    // Typing nothing still brings the field into editing. The log is then cleared so that the
    // begin calls do not mix with those under test.
    uitest::type(*field, "");
    delegate.calls.clear();
    uitest::deleteBackward(*field);
    EXPECT_EQ(field->text(), "1");
    EXPECT_TRUE(uitest::clear(*field));
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(uitest::pressReturn(*field));
    // There is no change entry for the clear, so it emptied the field without asking this method,
    // although the event with the empty text was sent. The backspace on "12" asked for location 1,
    // length 1.
    EXPECT_THAT(delegate.calls, ElementsAre("change 1,1 ''", "shouldReturn"));
    EXPECT_THAT(changes, ElementsAre("1", ""));
}

TEST_F(TextInput, RangesCountUtf16UnitsOfTheText) {
    delegate.limit = 100;
    // DigitsOnly would refuse the letters below; with no delegate the replacement goes through.
    field->setDelegate(nullptr);
    field->setText("a\u00e9\U0001D465");  // a, é, and a letter outside the basic plane
    // One unit for a, one for é, and two for the letter outside the basic plane, which takes a
    // surrogate pair.
    EXPECT_EQ(utf16Length(field->text()), 4u);
    // The last character is the whole pair, so the range starts at 2 and has length 2. A length of
    // 1 would cut the pair in half.
    EXPECT_EQ(lastCharacterRange(field->text()), (TextRange{2, 2}));
    // The é takes two bytes in UTF-8 but one UTF-16 unit, so this range would miss it if it
    // counted bytes.
    EXPECT_TRUE(field->userReplace(TextRange{1, 1}, "e"));
    EXPECT_EQ(field->text(), "ae\U0001D465");
    // One backspace removes both units of the pair.
    uitest::deleteBackward(*field);
    EXPECT_EQ(field->text(), "ae");
}

TEST_F(TextInput, ARefusedBeginKeepsTheFieldOutOfEditing) {
    delegate.allowBegin = false;
    EXPECT_FALSE(uitest::type(*field, "1"));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->text(), "");
    field->setEnabled(false);
    // The delegate agrees again, so the refusal that follows can come from the disabled field
    // alone.
    delegate.allowBegin = true;
    EXPECT_FALSE(uitest::type(*field, "1")) << "a disabled field takes no typing";
}

TEST_F(TextInput, EndEditingAsksTheFieldUnlessForced) {
    uitest::type(*field, "1");
    delegate.allowEnd = false;
    // Unforced, the field's delegate is asked and its false stops the whole call.
    EXPECT_FALSE(screen->view()->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());
    // The delegate still says no here; forcing overrides that, yet didEnd is sent all the same.
    EXPECT_TRUE(screen->view()->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(delegate.calls.back(), "didEnd");
}

TEST_F(TextInput, AnotherFieldTakesTheKeyboardOnlyWhenTheFirstLetsGo) {
    // The second field has no delegate, so a refusal can come just from the field that holds the
    // keyboard.
    auto other = std::make_shared<TextField>(Rect{10, 60, 200, 30});
    screen->view()->addSubview(other);
    uitest::type(*field, "1");
    delegate.allowEnd = false;
    // Taking the keyboard first needs the holder to give it up. When that fails the newcomer gets
    // false.
    EXPECT_FALSE(other->becomeFirstResponder());
    delegate.allowEnd = true;
    EXPECT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(Responder::currentFirstResponder(), other.get());
}

TEST_F(TextInput, AFieldOutsideAWindowOrRemovedFromItCannotKeepTheKeyboard) {
    TextField loose;
    // This field was never added to a view, so it has no window to receive typing in.
    EXPECT_FALSE(loose.becomeFirstResponder());
    uitest::type(*field, "1");
    field->removeFromSuperview();
    // Leaving the hierarchy ends the editing as well, so no pointer to the removed field stays
    // behind as first responder.
    EXPECT_EQ(Responder::currentFirstResponder(), nullptr);
    EXPECT_EQ(delegate.calls.back(), "didEnd");
}

TEST_F(TextInput, SecureEntryShowsBulletsAndThePlaceholderShowsWhenEmpty) {
    field->setPlaceholder(std::string("PASSWORD"));
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("PASSWORD"));
    field->setSecureTextEntry(true);
    field->setText("12\u00e9");
    // One bullet for each character, not each byte: "12é" is four bytes in UTF-8 but shows three.
    EXPECT_EQ(field->displayedText(), "\u2022\u2022\u2022");
    // The search covers the whole window, so this also shows that the placeholder is gone and the
    // real text is drawn nowhere.
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("\u2022\u2022\u2022"));
}

TEST_F(TextInput, ATextViewTellsItsDelegateOfEachChange) {
    class Counting : public TextViewDelegate {
    public:
        // Refuses just the exclamation mark, so that one character in the middle of the typing is
        // dropped.
        bool textViewShouldChangeText(TextView&, TextRange, const std::string& text) override { return text != "!"; }
        void textViewDidChange(TextView& view) override { seen.push_back(view.text()); }
        std::vector<std::string> seen;
    } counting;
    auto view = std::make_shared<TextView>(Rect{0, 100, 300, 100});
    view->setDelegate(&counting);
    screen->view()->addSubview(view);
    uitest::type(*view, "a!b");
    // The refused character brings no didChange, and typing goes on after it: "a", then "ab".
    EXPECT_THAT(counting.seen, ElementsAre("a", "ab"));
    view->setEditable(false);
    // The keyboard is given up first, so the next line makes a fresh request, which a view that is
    // not editable turns down.
    view->resignFirstResponder();
    EXPECT_FALSE(view->becomeFirstResponder());
}

TEST_F(TextInput, AFingerOnAFieldOrATextViewGivesItTheKeyboard) {
    auto view = std::make_shared<TextView>(Rect{0, 100, 300, 100});
    screen->view()->addSubview(view);
    int touches = 0;
    field->addHandler(ControlEvents::touchUpInside, [&](Control&) { ++touches; });

    // The point (20, 20) lies in the field; (150, 150) below lies in the text view, which covers y
    // 100 to 200.
    EXPECT_TRUE(uitest::tapAt(ui.window(), {20, 20}));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(touches, 1) << "the field still takes the touch as a control";
    EXPECT_THAT(delegate.calls, ElementsAre("shouldBegin", "didBegin"));

    EXPECT_TRUE(uitest::tapAt(ui.window(), {150, 150}));
    EXPECT_TRUE(view->isFirstResponder());
    // The tap on the text view moved the keyboard, so the field's editing ended without a call to
    // it here.
    EXPECT_FALSE(field->isEditing());

    view->resignFirstResponder();
    view->setEditable(false);
    EXPECT_FALSE(uitest::tapAt(ui.window(), {150, 150})) << "a text view that cannot edit takes nothing";
    delegate.allowBegin = false;
    // The tap still counts as taken, because the field handles the touch as a control. Just the
    // keyboard is refused.
    EXPECT_TRUE(uitest::tapAt(ui.window(), {20, 20}));
    EXPECT_FALSE(field->isFirstResponder()) << "the delegate may still refuse";
}

// --- The keyboard's notifications

class KeyboardNotifications : public ::testing::Test {
protected:
    void SetUp() override {
        // All four names feed one list, so the order between different notifications can be
        // checked as well.
        for (const char* name : {Keyboard::willShowNotification, Keyboard::didShowNotification, Keyboard::willHideNotification,
                                 Keyboard::didHideNotification}) {
            observers.emplace_back(NotificationCenter::defaultCenter(),
                                   NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
                                       received.push_back(n);
                                   }));
        }
    }

    uitest::UITestEnvironment ui;
    std::vector<Notification> received;
    // Declared after received, so the subscriptions are dropped before the list they write to.
    std::vector<ScopedObserver> observers;
};

TEST_F(KeyboardNotifications, ShowAndHideCarryTheBeginAndEndFrames) {
    Keyboard::show(216);
    Keyboard::hide();
    ASSERT_EQ(received.size(), 4u);
    std::vector<std::string> names;
    for (auto& n : received) names.push_back(n.name);
    EXPECT_THAT(names, ElementsAre(Keyboard::willShowNotification, Keyboard::didShowNotification,
                                   Keyboard::willHideNotification, Keyboard::didHideNotification));
    // The screen is 375 by 667, so a keyboard 216 high has its top at 667 - 216 = 451. Hidden, it
    // sits just under the lower edge, at 667.
    Rect shown{0, 667 - 216, 375, 216};
    Rect below{0, 667, 375, 216};
    EXPECT_EQ(Keyboard::frameFromUserInfo(received[0].userInfo, Keyboard::frameBeginUserInfoKey), below);
    EXPECT_EQ(Keyboard::frameFromUserInfo(received[0].userInfo, Keyboard::frameEndUserInfoKey), shown);
    // Index 2 is the first notification of the hide, whose frames are those of the show the other
    // way round.
    EXPECT_EQ(Keyboard::frameFromUserInfo(received[2].userInfo, Keyboard::frameBeginUserInfoKey), shown);
    EXPECT_EQ(Keyboard::frameFromUserInfo(received[2].userInfo, Keyboard::frameEndUserInfoKey), below);
    EXPECT_EQ(received[0].userInfo[Keyboard::animationDurationUserInfoKey], 0.25);
    EXPECT_FALSE(Keyboard::isVisible());
}

TEST_F(KeyboardNotifications, AKeyboardThatChangesSizeStartsFromItsLastFrameAndHidingTwiceSaysNothing) {
    Keyboard::show(216);
    Keyboard::show(Rect{0, 400, 375, 267});
    // Entries 0 and 1 belong to the first show, so entry 2 opens the second. It begins at the
    // frame last shown, not below the screen.
    EXPECT_EQ(Keyboard::frameFromUserInfo(received[2].userInfo, Keyboard::frameBeginUserInfoKey), (Rect{0, 451, 375, 216}));
    Keyboard::hide();
    Keyboard::hide();
    // Two shows and one hide give two notifications apiece, six in all; the second hide finds
    // nothing visible and adds none.
    EXPECT_EQ(received.size(), 6u);
}

TEST(KeyboardUserInfo, AMalformedFrameReadsAsNone) {
    EXPECT_EQ(Keyboard::frameFromUserInfo(nlohmann::json::object(), Keyboard::frameEndUserInfoKey), std::nullopt);
    // One value of the wrong type spoils the whole frame: the text "1" is not turned into a
    // number.
    nlohmann::json info = {{Keyboard::frameEndUserInfoKey, {{"x", 0}, {"y", "1"}, {"width", 2}, {"height", 3}}}};
    EXPECT_EQ(Keyboard::frameFromUserInfo(info, Keyboard::frameEndUserInfoKey), std::nullopt);
    // An array has no keys to look up, and this too reads as no frame instead of throwing.
    EXPECT_EQ(Keyboard::frameFromUserInfo(nlohmann::json::array(), Keyboard::frameEndUserInfoKey), std::nullopt);
}

// --- Text sizes

TEST(LabelSize, TheSizeFollowsTheTextAndTheFont) {
    Label label;
    EXPECT_EQ(label.intrinsicContentSize(), (Size{0, 0})) << "an empty label takes no room";
    label.setText("Solve");
    Size body = label.intrinsicContentSize();
    EXPECT_GT(body.width, 0);
    // The height is that of a whole line, rounded up, whatever the letters are.
    EXPECT_EQ(body.height, std::ceil(label.font().lineHeight()));

    label.setText("Solve the equation");
    Size longer = label.intrinsicContentSize();
    EXPECT_GT(longer.width, body.width);
    EXPECT_EQ(longer.height, body.height);

    label.setFont(Font::systemFont(34));
    Size big = label.intrinsicContentSize();
    // Size 34 doubles the size of 17, and the factor 1.8 leaves room for rounding and for letter
    // widths that do not grow exactly in step.
    EXPECT_GT(big.width, longer.width * 1.8);
    EXPECT_GT(big.height, longer.height * 1.8);

    // Back to 17, so that the weight is the one difference from the width measured earlier.
    label.setFont(Font::systemFont(17).withTraits(FontTraits::bold));
    EXPECT_GT(label.intrinsicContentSize().width, longer.width) << "bold letters are wider";

    label.sizeToFit();
    EXPECT_EQ(label.frame().size, label.intrinsicContentSize());
}

TEST(LabelSize, SeveralLinesWrapAtTheWidthAskedForAndStopAtTheLimit) {
    Label label;
    label.setText("one two three four five six seven eight nine ten");
    // The height of 0 is no limit: the wrapped text below still comes out more than two lines
    // high.
    Size oneLine = label.sizeThatFits({100, 0});
    EXPECT_GT(oneLine.width, 100) << "a one-line label is as wide as its text";
    double line = std::ceil(label.font().lineHeight());

    // Zero means as many lines as the text needs, not none.
    label.setNumberOfLines(0);
    Size wrapped = label.sizeThatFits({100, 0});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 2 * line);

    label.setNumberOfLines(2);
    Size limited = label.sizeThatFits({100, 0});
    // The line height was rounded up on its own, so one unit is allowed for the rounding of the
    // two lines together.
    EXPECT_LE(limited.height, 2 * line + 1);
    EXPECT_GT(limited.height, line);
}

TEST(LabelSize, AButtonFitsItsTitleAndInsets) {
    Button button(ButtonType::system);
    button.setTitle("SIGN IN", ControlState::normal);
    Size plain = button.sizeThatFits({0, 0});
    button.setContentEdgeInsets(EdgeInsets{5, 10, 5, 10});
    Size padded = button.sizeThatFits({0, 0});
    // The insets are top, left, bottom, right, so the width grows by 10 + 10.
    EXPECT_EQ(padded.width, plain.width + 20);
    button.setFont(Font::systemFont(30));
    EXPECT_GT(button.sizeThatFits({0, 0}).height, padded.height);
}

}  // namespace
