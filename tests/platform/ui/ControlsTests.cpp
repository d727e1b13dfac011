/*
 * Exercises buttons, bar items, value controls, image views, scroll views and gesture recognisers
 * through simulated input. The fixture shows a screen whose named actions note each call, with a
 * button placed in it; its tests connect targets or handlers, send input with the test helpers and
 * compare the notes, counters or resulting state. The scrolling and gesture tests build views of
 * their own that are never put into the window. Input helpers return whether the input was taken,
 * and that result is checked as carefully as the effect.
 */
#include "platform/graphics/Image.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Acts as the target of the controls' actions and keeps the names of those performed, in call
// order.
class ControlsScreen : public ViewController {
public:
    ControlsScreen() {
        // Actions are found by string at run time, so a method that is not registered here cannot
        // be reached by name from a control. Methods with and without a sender argument are both
        // accepted.
        defineAction("save", &ControlsScreen::save);
        defineAction("share", &ControlsScreen::share);
    }
    void save() { calls.push_back("save"); }
    // Notes whether a sender arrived, which shows that the control was passed along to an action
    // that takes one.
    void share(Responder* sender) { calls.push_back(sender ? "share from sender" : "share"); }
    std::vector<std::string> calls;
};

class Controls : public ::testing::Test {
protected:
    // The screen is shown first, so the button joins a view that is already in the window and can
    // be tapped at once.
    void SetUp() override {
        screen = std::make_shared<ControlsScreen>();
        ui.show(screen);
        button = std::make_shared<Button>(ButtonType::system, Rect{10, 10, 100, 44});
        screen->view()->addSubview(button);
    }
    uitest::UITestEnvironment ui;
    std::shared_ptr<ControlsScreen> screen;
    std::shared_ptr<Button> button;
};

TEST_F(Controls, TargetActionIsReadByNameAndPerformedOnATap) {
    button->addTarget(screen.get(), "save", ControlEvents::touchUpInside);
    // Registered second but recorded first: a tap sends touchDown before touchUpInside, so the
    // order of the calls follows the events and not the registrations.
    button->addTarget(screen.get(), "share", ControlEvents::touchDown);
    EXPECT_THAT(button->actionsForTarget(screen.get(), ControlEvents::touchUpInside), ElementsAre("save"));
    EXPECT_TRUE(uitest::tap(*button));
    EXPECT_THAT(screen->calls, ElementsAre("share from sender", "save"));

    // A null target matches the entry although it was added for the screen. Removal is limited to
    // the event given, so the touchDown entry survives.
    button->removeTarget(nullptr, "", ControlEvents::touchUpInside);
    EXPECT_THAT(button->actionsForTarget(screen.get(), ControlEvents::touchUpInside), IsEmpty());
    EXPECT_THAT(button->actionsForTarget(screen.get(), ControlEvents::touchDown), ElementsAre("share"));
}

TEST_F(Controls, ADisabledOrHiddenControlTakesNoTap) {
    button->addTarget(screen.get(), "save", ControlEvents::touchUpInside);
    button->setEnabled(false);
    EXPECT_FALSE(uitest::tap(*button));
    EXPECT_FALSE(uitest::tapCenter(*button));
    // Enabled again before it is hidden, so the next refusal can come from the hiding alone.
    button->setEnabled(true);
    button->setHidden(true);
    EXPECT_FALSE(uitest::tap(*button));
    EXPECT_THAT(screen->calls, IsEmpty());
}

TEST_F(Controls, WithoutATargetTheActionTravelsUpTheResponderChain) {
    auto inner = std::make_shared<View>(Rect{0, 0, 200, 200});
    screen->view()->addSubview(inner);
    auto chained = std::make_shared<Button>(Rect{0, 0, 20, 20});
    inner->addSubview(chained);
    // A null target means that the receiver is looked up at tap time. The button and the views
    // above it define no "save", so the action climbs to the screen controller, which does.
    chained->addTarget(nullptr, "save", ControlEvents::touchUpInside);
    EXPECT_TRUE(uitest::tap(*chained));
    EXPECT_THAT(screen->calls, ElementsAre("save"));
}

TEST_F(Controls, ATargetThatIsGoneIsSkippedNotCalled) {
    auto other = std::make_shared<ControlsScreen>();
    button->addTarget(other.get(), "save", ControlEvents::touchUpInside);
    // Destroys the target while the button is still registered with it. The tap is taken all the
    // same, because the button handles it, but no call is made and the stale target is no longer
    // listed.
    other.reset();
    EXPECT_TRUE(uitest::tap(*button));
    EXPECT_TRUE(button->allTargets().empty());
}

TEST_F(Controls, TitlesAndColoursFallBackToTheNormalState) {
    button->setTitle("SAVE", ControlState::normal);
    button->setTitleColor(Color::white(1), ControlState::normal);
    button->setTitleColor(Color::white(0.5), ControlState::highlighted);
    // No title was set for the disabled state, so the one for the normal state is returned.
    EXPECT_EQ(button->titleForState(ControlState::disabled), "SAVE");
    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitleColor(), Color::white(0.5));
    EXPECT_EQ(button->titleLabel()->textColor(), Color::white(0.5)) << "the label follows the state";
    button->setHighlighted(false);
    EXPECT_EQ(button->titleLabel()->textColor(), Color::white(1));
    // A title for a state has no effect until the control enters that state, here with
    // setSelected. The label then shows it in place of "SAVE".
    button->setTitle("GO", ControlState::selected);
    button->setSelected(true);
    EXPECT_EQ(button->titleLabel()->text(), "GO");
    // Reads the window and not the button, so it also proves that the old title is nowhere on
    // screen.
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("GO"));
}

TEST_F(Controls, AButtonPlacesItsImageBeforeItsTitleInTheReadingDirection) {
    // 20 x 20 points at scale 2, which makes 40 x 40 pixels. The size check below would fail if
    // pixels were used for layout.
    auto image = std::make_shared<const Image>(*Image::withColor(Color::black(), {20, 20}, 2));
    button->setImage(image, ControlState::normal);
    button->setTitle("GO", ControlState::normal);
    button->layoutIfNeeded();
    // Both frames are in the button's own coordinates, so they can be compared with each other
    // directly.
    Rect icon = button->imageView()->frame();
    Rect title = button->titleLabel()->frame();
    EXPECT_EQ(icon.size, (Size{20, 20})) << "an image is as large as its points, not its pixels";
    EXPECT_EQ(icon.maxX(), title.minX());
    // The button is 100 points wide, so the middle of image and title together must be at 50. The
    // tolerance absorbs rounding from the title's measured width.
    EXPECT_NEAR((icon.minX() + title.maxX()) / 2, 50, 1e-9) << "the pair is centred";

    // Mirroring swaps the two: the image's left edge now meets the title's right edge. Layout has
    // to run again before the frames are read.
    button->setSemanticContentAttribute(SemanticContentAttribute::forceRightToLeft);
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame().minX(), button->titleLabel()->frame().maxX());

    ImageView sized(image);
    EXPECT_EQ(sized.frame(), (Rect{0, 0, 20, 20}));
    EXPECT_EQ(sized.intrinsicContentSize(), (Size{20, 20}));
}

TEST(ImageFlippedForLayoutDirection, AnArrowPointsTheOtherWayOnlyRightToLeft) {
    // 3 x 2 pixels at scale 2, every pixel different, so a flip of any kind shows.
    const std::vector<std::uint32_t> argb = {0xff000001, 0xff000002, 0xff000003, 0xff000004, 0xff000005, 0xff000006};
    // The rows are 1 2 3 and 4 5 6, going by the last digit.
    auto arrow = std::make_shared<const Image>(*Image::fromPixels(3, 2, argb, 2));

    // Compares the shared pointers, so an equal copy would not pass. No new image is made when
    // nothing has to be turned.
    EXPECT_EQ(imageFlippedForLayoutDirection(arrow, LayoutDirection::leftToRight), arrow) << "the same image, not a copy";
    EXPECT_EQ(imageFlippedForLayoutDirection(nullptr, LayoutDirection::rightToLeft), nullptr);
    EXPECT_EQ(imageFlippedForLayoutDirection(nullptr, LayoutDirection::leftToRight), nullptr);

    auto flipped = imageFlippedForLayoutDirection(arrow, LayoutDirection::rightToLeft);
    ASSERT_NE(flipped, nullptr);
    EXPECT_TRUE(flipped->sharesPixelsWith(*arrow)) << "shown flipped, its pixels kept";
    // Compares contents with a freshly built image, in case the flip had changed the shared pixels
    // in place.
    EXPECT_EQ(*arrow, *Image::fromPixels(3, 2, argb, 2)) << "the given image is left as it was";
    EXPECT_EQ(flipped->size(), arrow->size());
    EXPECT_DOUBLE_EQ(flipped->scale(), 2);
    // Writes the pixels out in the order they are shown, which gives 3 2 1 and 6 5 4. An
    // upside-down flip would start with 4 5 6, and a half turn with 6 5 4.
    const Image shown = flipped->upright();
    EXPECT_EQ(shown.argb(), (std::vector<std::uint32_t>{0xff000003, 0xff000002, 0xff000001, 0xff000006, 0xff000005,
                                                         0xff000004}))
        << "each row read right to left, the rows in their order";
}

TEST_F(Controls, ABarItemPerformsItsActionOrItsCustomButton) {
    BarButtonItem save("SAVE", BarButtonItemStyle::plain, screen.get(), "save");
    EXPECT_TRUE(uitest::tap(save));
    save.setEnabled(false);
    EXPECT_FALSE(uitest::tap(save));
    auto custom = std::make_shared<Button>();
    custom->addTarget(screen.get(), "share", ControlEvents::touchUpInside);
    // An item built around a button has no action of its own here; the tap reaches the target that
    // was added to the button.
    BarButtonItem wrapped(custom);
    EXPECT_TRUE(uitest::tap(wrapped));
    // One "save" although the item was tapped twice: the tap on the disabled item left nothing
    // behind.
    EXPECT_THAT(screen->calls, ElementsAre("save", "share from sender"));
}

TEST_F(Controls, SwitchesSegmentsAndPagesReportValueChanges) {
    // Shared by the three controls below. The final 3 is one accepted change from each, so a
    // refused step or a change in code that sent an event would raise it.
    int changes = 0;
    auto on = std::make_shared<Switch>();
    on->addHandler(ControlEvents::valueChanged, [&](Control&) { ++changes; });
    EXPECT_TRUE(uitest::tap(*on));
    EXPECT_TRUE(on->isOn());
    on->setOn(false);
    EXPECT_EQ(changes, 1) << "a change in code sends nothing";

    SegmentedControl segments({"A", "B"});
    segments.addHandler(ControlEvents::valueChanged, [&](Control&) { ++changes; });
    // Segment 1 is disabled, so choosing it is refused, while segment 0 still works.
    segments.setEnabled(false, 1);
    EXPECT_FALSE(segments.userSelectSegment(1));
    EXPECT_TRUE(segments.userSelectSegment(0));
    EXPECT_EQ(segments.selectedSegmentIndex(), 0);

    PageControl pages;
    pages.setNumberOfPages(2);
    pages.addHandler(ControlEvents::valueChanged, [&](Control&) { ++changes; });
    // With two pages and the first one current, a step back is refused, one step forward works and
    // another would go past the end.
    EXPECT_FALSE(pages.userStep(false));
    EXPECT_TRUE(pages.userStep(true));
    EXPECT_FALSE(pages.userStep(true));
    EXPECT_EQ(changes, 3);
}

TEST_F(Controls, AnActivityIndicatorIsHiddenUntilStartedAndAfterStopped) {
    ActivityIndicatorView spinner(ActivityIndicatorViewStyle::whiteLarge);
    // Hidden from the start, without a call to stop, because it is not animating yet.
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_EQ(spinner.frame().size, (Size{37, 37}));
    spinner.startAnimating();
    EXPECT_FALSE(spinner.isHidden());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
    // Takes effect at once on a spinner that is already stopped, and not just at the next stop.
    spinner.setHidesWhenStopped(false);
    EXPECT_FALSE(spinner.isHidden());
}

TEST_F(Controls, TheCornerRadiusClipsExactlyWhenAboveZero) {
    View v;
    v.setCornerRadius(4);
    EXPECT_TRUE(v.layer().masksToBounds());
    // Going back to zero must also switch the clipping off again, or content outside the bounds
    // would stay cut.
    v.setCornerRadius(0);
    EXPECT_FALSE(v.layer().masksToBounds());
    // A view has no border colour until one is set, so the getter returns an optional and not a
    // default colour.
    EXPECT_EQ(v.borderColor(), std::nullopt);
    v.setBorderColor(Color::black());
    EXPECT_EQ(v.layer().borderColor(), Color::black());
}

TEST_F(Controls, VisibleChangesBumpTheWindowsCounter) {
    // Settles pending layout first, so that the rise measured below comes from the change of
    // alpha.
    ui.window().layoutIfNeeded();
    auto before = ui.window().changeCount();
    button->setAlpha(0.5);
    // Asks for a rise and not for an exact number, since one change may count more than once.
    EXPECT_GT(ui.window().changeCount(), before);
    before = ui.window().changeCount();
    // Belongs to no window, so changing it must leave this window's counter alone.
    View detached;
    detached.setAlpha(0.3);
    EXPECT_EQ(ui.window().changeCount(), before);
}

// A rectangle in content coordinates and the content offset expected after scrolling to it.
struct ScrollCase {
    const char* name;
    Rect target;
    Point expected;
};

class ScrollToVisible : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollToVisible, TheOffsetMovesAsLittleAsNeededAndStaysInTheContent) {
    ScrollView scroll(Rect{0, 0, 100, 100});
    scroll.setContentSize({300, 1000});
    // All cases start here: a 100 x 100 view at offset (0, 200) shows x 0 to 100 and y 200 to 300.
    // With 300 x 1000 of content the offset can reach (200, 900).
    scroll.setContentOffset({0, 200});
    scroll.scrollRectToVisible(GetParam().target, false);
    EXPECT_EQ(scroll.contentOffset(), GetParam().expected);
}

// "below" ends at y 370, so the offset becomes 370 - 100 = 270. "right" ends at x 280, giving 180.
// "pastTheEnd" would need 1040 - 100 = 940 and is held at 900. "tallerThanTheView" cannot fit its
// 300 points into 100, so its top edge wins and the offset is 400, not 600.
INSTANTIATE_TEST_SUITE_P(Cases, ScrollToVisible,
                         ::testing::Values(ScrollCase{"alreadyVisible", {10, 220, 20, 20}, {0, 200}},
                                           ScrollCase{"below", {10, 350, 20, 20}, {0, 270}},
                                           ScrollCase{"above", {10, 50, 20, 20}, {0, 50}},
                                           ScrollCase{"right", {250, 200, 30, 30}, {180, 200}},
                                           ScrollCase{"pastTheEnd", {0, 990, 10, 50}, {0, 900}},
                                           ScrollCase{"tallerThanTheView", {0, 400, 10, 300}, {0, 400}}),
                         [](const auto& c) { return std::string(c.param.name); });

// Counts the scroll reports and keeps what the latest drag end said about deceleration.
class CountingScrollDelegate : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override { endedWithDeceleration = decelerate; }
    int scrolls = 0;
    bool endedWithDeceleration = false;
};

TEST(ScrollViewPan, APanPastTheEdgeBouncesBackAndPagingSettlesOnAPage) {
    uitest::UITestEnvironment ui;
    ScrollView scroll(Rect{0, 0, 100, 100});
    CountingScrollDelegate delegate;
    scroll.setDelegate(&delegate);
    // Content of 300 in a view of 100 leaves offsets from 0 to 200, with page boundaries at 0, 100
    // and 200.
    scroll.setContentSize({100, 300});
    EXPECT_TRUE(uitest::pan(scroll, {50, 50}, {{0, 40}}));
    EXPECT_EQ(scroll.contentOffset(), (Point{0, 0})) << "pulled down past the top, it comes back";
    EXPECT_TRUE(delegate.endedWithDeceleration);
    // One step of the finger gives two reports: the pull past the edge and the return to it.
    EXPECT_EQ(delegate.scrolls, 2);

    scroll.setPagingEnabled(true);
    // The finger moves up by less than a full page of 100 points, yet the offset ends exactly on
    // the next page boundary.
    EXPECT_TRUE(uitest::pan(scroll, {50, 90}, {{0, -30}, {0, -60}}));
    EXPECT_EQ(scroll.contentOffset(), (Point{0, 100}));

    // A pan is now refused outright, and the offset stays at the page reached before.
    scroll.setScrollEnabled(false);
    EXPECT_FALSE(uitest::pan(scroll, {50, 90}, {{0, -60}}));
    EXPECT_EQ(scroll.contentOffset(), (Point{0, 100}));
}

TEST(Gestures, RecognisersKeepTheirRequirementsAndTheirDelegatesSay) {
    uitest::UITestEnvironment ui;
    View view(Rect{0, 0, 100, 100});
    auto doubleTap = std::make_shared<TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    int fired = 0;
    doubleTap->addHandler([&](GestureRecognizer&) { ++fired; });
    view.addGestureRecognizer(doubleTap);
    // One tap is too few for a recogniser that needs two, so nothing fires. The next line sends
    // two and reports their place.
    EXPECT_FALSE(uitest::tapRecognizer(view, {1, 1}, 1, 1));
    EXPECT_TRUE(uitest::tapRecognizer(view, {5, 6}, 2, 1));
    EXPECT_EQ(doubleTap->locationInView(&view), (Point{5, 6}));

    // Says no to every gesture, so a tap that would otherwise be recognised does not begin.
    class Refusing : public GestureRecognizerDelegate {
    public:
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
    } refusing;
    doubleTap->setDelegate(&refusing);
    EXPECT_FALSE(doubleTap->simulateTap({1, 1}, 2, 1));

    auto press = std::make_shared<LongPressGestureRecognizer>();
    std::vector<GestureRecognizerState> states;
    press->addHandler([&](GestureRecognizer& g) { states.push_back(g.state()); });
    view.addGestureRecognizer(press);
    // 0.2 seconds is too short and must leave no state behind; the 0.6 second press supplies both
    // the began and the ended entry.
    EXPECT_FALSE(uitest::longPress(view, {1, 1}, 0.2));
    EXPECT_TRUE(uitest::longPress(view, {1, 1}, 0.6));
    EXPECT_THAT(states, ElementsAre(GestureRecognizerState::began, GestureRecognizerState::ended));
    // Still 1: neither the single tap nor the double tap refused by the delegate reached the
    // handler.
    EXPECT_EQ(fired, 1);

    // Once removed, the recogniser has no view and ignores even a long enough press.
    view.removeGestureRecognizer(press.get());
    EXPECT_EQ(press->view(), nullptr);
    EXPECT_FALSE(press->simulateLongPress({1, 1}, 1));
}

}  // namespace

TEST(Gestures, APanDrivenStepByStepKeepsTheHandlersResetOfTheTranslation) {
    uitest::UITestEnvironment ui;
    View view(Rect{0, 0, 100, 100});
    auto pan = std::make_shared<PanGestureRecognizer>();
    // What the handler saw at one call, copied out because the recogniser's values move on with
    // the next step.
    struct Step {
        GestureRecognizerState state;
        Point translation;
        Point velocity;
        Point location;
    };
    std::vector<Step> steps;
    // Notes the values before resetting the translation; the other way round, the changed steps
    // would be recorded as zero.
    pan->addHandler([&](GestureRecognizer& g) {
        // Handlers receive the base type. This one is added to the pan recogniser alone, so the
        // downcast matches the object.
        auto& p = static_cast<PanGestureRecognizer&>(g);
        steps.push_back({p.state(), p.translationInView(nullptr), p.velocityInView(nullptr), p.locationInView(nullptr)});
        // A handler that consumes the translation at every step, as scroll-like views do.
        if (p.state() == GestureRecognizerState::changed) p.setTranslation({}, nullptr);
    });
    view.addGestureRecognizer(pan);

    pan->simulatePanChanged({5, 5}, {1, 1});
    EXPECT_TRUE(steps.empty()) << "a step of a pan that has not begun is ignored";

    // Fixes the start of the pan at (10, 20). An ASSERT, because the steps after it depend on the
    // pan having begun.
    ASSERT_TRUE(pan->simulatePanBegan({10, 20}));
    pan->simulatePanChanged({4, 0}, {400, 0});
    pan->simulatePanChanged({10, -3}, {600, -300});
    pan->simulatePanEnded({500, -100});
    // One began, two changed and one ended. Checked with an ASSERT so that the indexing below
    // stays within the vector.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].state, GestureRecognizerState::began);
    EXPECT_EQ(steps[1].translation, (Point{4, 0}));
    // The steps are given as totals from the start. The handler reset the translation at (4, 0),
    // so the total (10, -3) reads as (6, -3).
    EXPECT_EQ(steps[2].translation, (Point{6, -3})) << "counted from the handler's reset, not from the start";
    // The location ignores the reset: start (10, 20) plus the total (10, -3) is (20, 17).
    EXPECT_EQ(steps[2].location, (Point{20, 17}));
    EXPECT_EQ(steps[2].velocity, (Point{600, -300}));
    EXPECT_EQ(steps[3].state, GestureRecognizerState::ended);
    EXPECT_EQ(steps[3].velocity, (Point{500, -100}));
    // After the end it is ready for a new pan, although the handler's last call still saw the
    // ended state.
    EXPECT_EQ(pan->state(), GestureRecognizerState::possible);

    pan->simulatePanEnded({});
    EXPECT_EQ(steps.size(), 4u) << "a second end is ignored";
    pan->setEnabled(false);
    EXPECT_FALSE(pan->simulatePanBegan({0, 0}));
    EXPECT_EQ(pan->state(), GestureRecognizerState::possible);
}
