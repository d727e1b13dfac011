/*
 * Exercises controllers that hold or present other controllers: navigation stacks, tabs, split
 * screens, the mail composer and the share sheet. A typical test builds a tree of controllers,
 * shows it in the environment's window, acts on it and checks the stack, the visible texts, the
 * delegate's events or the log. The fixture gives one log to the recording controllers it makes,
 * so their life-cycle calls fall into a single ordered list, which tests clear just before the
 * step they measure. Split screen tests first switch the device to a pad, and those that need a
 * compact width force it through a parent's trait override.
 */
#include "RecordingController.hpp"

#include "platform/foundation/Device.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ShareAndMail.hpp"
#include "platform/ui/SplitViewController.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;
using ::testing::ElementsAre;
using uitests::CallLog;
using uitests::RecordingController;

namespace {

class Containers : public ::testing::Test {
protected:
    // The name becomes the prefix of the log entries, as in "B.viewDidLoad", so names within a
    // test should differ if the log is to tell controllers apart.
    std::shared_ptr<RecordingController> make(const std::string& name) {
        return std::make_shared<RecordingController>(name, log);
    }
    // Shows `child` inside a plain container controller, as an app embeds its split screen.
    std::shared_ptr<RecordingController> showEmbedded(const std::shared_ptr<ViewController>& child) {
        auto container = make("Container");
        container->addChildViewController(child);
        container->view()->addSubview(child->viewShared());
        // The child is attached in full, as controller and as view, before the container is shown,
        // so it takes part in the container's first appearance.
        child->didMoveToParentViewController(container.get());
        ui.show(container);
        // Callers need the container because a trait override is set on the parent, not on the
        // child it affects.
        return container;
    }
    // Call this before building the controller under test. In the share sheet test, a sheet made
    // before the switch has no popover controller, and one made after it has one.
    void usePad() {
        setDeviceInfoForTesting(DeviceInfo{"pad", "12.0", DeviceIdiom::pad, false});
    }
    // Declared before ui, so the log is still alive while the environment is torn down.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    uitest::UITestEnvironment ui;
};

TEST_F(Containers, TheNavigationBarShowsTheTopItemAndABackButtonToTheOneBelow) {
    auto a = make("A");
    auto b = make("B");
    a->setTitle(std::string("HOME"));
    b->setTitle(std::string("DETAILS"));
    auto nav = std::make_shared<NavigationController>(a);
    ui.show(nav);
    // The root has nothing below it, so the bar offers no way back.
    EXPECT_EQ(nav->navigationBar().backButtonTitle(), std::nullopt);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("HOME"));

    nav->pushViewController(b, false);
    // HOME is now the back button, which takes the title of the controller below when that one has
    // no back item of its own.
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("HOME", "DETAILS"));
    // The back item is set on A, the controller the button leads to, not on B, which is showing.
    // The bar picks up the change although B is already on top.
    a->navigationItem().setBackBarButtonItem(std::make_shared<BarButtonItem>("BACK", BarButtonItemStyle::plain, nullptr, ""));
    EXPECT_EQ(nav->navigationBar().backButtonTitle(), "BACK");

    // Hiding, in contrast, is decided by the top controller's item. With no button to tap, tapBack
    // returns false and the stack stays as it is.
    b->navigationItem().setHidesBackButton(true);
    EXPECT_FALSE(uitest::tapBack(*nav));
    b->navigationItem().setHidesBackButton(false);
    EXPECT_TRUE(uitest::tapBack(*nav));
    EXPECT_EQ(nav->topViewController(), a.get());
}

// A screen that reads its navigation stack while its view loads, as screens that add their own
// back button do.
class StackReader : public ViewController {
public:
    void viewDidLoad() override {
        // A null navigation controller is a possible outcome, recorded as size 0 and not on top,
        // so a push that loaded the view too early would fail the checks and not crash.
        NavigationController* navigation = navigationController();
        stackSizeAtLoad = navigation ? navigation->viewControllers().size() : 0;
        onTopAtLoad = navigation && navigation->topViewController() == this;
    }
    size_t stackSizeAtLoad = 0;
    bool onTopAtLoad = false;
};

TEST_F(Containers, APushedScreenSeesItselfOnTheStackWhenItsViewLoads) {
    auto nav = std::make_shared<NavigationController>(make("A"));
    ui.show(nav);
    // Nothing has asked for this controller's view yet, so it loads during the push. The expected
    // size 2 is A plus the new screen itself.
    auto pushed = std::make_shared<StackReader>();
    nav->pushViewController(pushed, true);
    EXPECT_EQ(pushed->stackSizeAtLoad, 2u);
    EXPECT_TRUE(pushed->onTopAtLoad);
}

class ShowLog : public NavigationControllerDelegate {
public:
    void navigationControllerWillShow(NavigationController&, ViewController& vc, bool animated) override {
        // The cast is unchecked, so this delegate may only be set on a stack that holds nothing
        // but RecordingController objects.
        events.push_back("will " + static_cast<RecordingController&>(vc).name() + (animated ? " animated" : ""));
    }
    void navigationControllerDidShow(NavigationController&, ViewController& vc, bool) override {
        events.push_back("did " + static_cast<RecordingController&>(vc).name());
    }
    std::vector<std::string> events;
};

TEST_F(Containers, TheNavigationDelegateHearsOfEachControllerShown) {
    auto a = make("A");
    auto b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    ShowLog delegate;
    nav->setDelegate(&delegate);
    ui.show(nav);
    // Only the log is cleared, not the delegate's events. The expected events start with B, so
    // showing the root in the window is not reported to the delegate.
    log->clear();
    nav->pushViewController(b, true);
    // There is no pump between push and pop, yet the log has B.viewDidAppear before
    // B.viewWillDisappear: even the animated push has finished its appearance calls before the pop
    // starts.
    nav->popViewControllerAnimated(false);
    EXPECT_THAT(delegate.events, ElementsAre("will B animated", "did B", "will A", "did A"));
    // The delegate hears before the appearance starts and after it ends.
    EXPECT_THAT(*log, ElementsAre("B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear",
                                  "B.viewDidAppear", "B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear",
                                  "A.viewDidAppear"));
}

TEST_F(Containers, ALeftItemReplacesTheBackButtonAndATitleViewTheTitle) {
    auto a = make("A");
    auto b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    ui.show(nav);
    nav->pushViewController(b, false);
    auto close = std::make_shared<BarButtonItem>("CLOSE_POPUP", BarButtonItemStyle::plain, nav.get(), "none");
    b->navigationItem().setLeftBarButtonItem(close);
    auto logo = std::make_shared<ImageView>(Rect{0, 0, 80, 30});
    b->navigationItem().setTitleView(logo);
    // Set after the title view, to show that a later title does not bring the text back.
    // CLOSE_POPUP is then the only text left in the window.
    b->setTitle(std::string("HIDDEN BY THE LOGO"));
    EXPECT_EQ(nav->navigationBar().backButtonTitle(), std::nullopt);
    EXPECT_THAT(uitest::visibleTexts(ui.window()), ElementsAre("CLOSE_POPUP"));
    EXPECT_EQ(logo->superview(), &nav->navigationBar()) << "the title view is on the bar";
    // The bar places the logo during layout, so layout must run before the centre is read. The
    // logo was made with its centre at x = 40.
    ui.window().layoutIfNeeded();
    EXPECT_EQ(logo->center().x, nav->navigationBar().bounds().midX());
}

TEST_F(Containers, TheInteractivePopRecogniserPopsWhenThePanEnds) {
    auto a = make("A");
    auto b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    ui.show(nav);
    nav->pushViewController(b, false);
    // The pan starts 2 points from the left edge, and the return value tells whether the
    // recogniser acted on it.
    EXPECT_TRUE(nav->interactivePopGestureRecognizer()->simulatePan({2, 300}, {{50, 0}, {200, 0}}));
    EXPECT_EQ(nav->topViewController(), a.get());
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    // B was popped by the first pan and is pushed again, so the same drag can be tried with the
    // recogniser off. Now it returns false and B stays.
    nav->pushViewController(b, false);
    EXPECT_FALSE(nav->interactivePopGestureRecognizer()->simulatePan({2, 300}, {{200, 0}}));
    EXPECT_EQ(nav->topViewController(), b.get());
}

// A screen that hides its back button or puts its own in its place is never popped by the
// gesture: its own button's action runs, or nothing.
TEST_F(Containers, ThePopGestureRunsTheScreensOwnBackAndNeverPopsPastIt) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    ui.show(nav);
    // In this test the drag returns true whether or not an action runs, so the proof lies in the
    // top controller and in ownBacks.
    const auto drag = [&] { return nav->interactivePopGestureRecognizer()->simulatePan({2, 300}, {{50, 0}, {200, 0}}); };
    int ownBacks = 0;
    // Both the bar item and the button below name this action on A, so one counter covers both
    // ways of supplying a screen's own back.
    a->addAction("ownBack", [&](Responder*) { ++ownBacks; });

    auto hidden = make("Hidden");
    hidden->navigationItem().setHidesBackButton(true);
    nav->pushViewController(hidden, false);
    EXPECT_TRUE(drag());
    EXPECT_EQ(nav->topViewController(), hidden.get());

    auto titled = make("Titled");
    titled->navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>("BACK", BarButtonItemStyle::plain, a.get(), "ownBack"));
    nav->pushViewController(titled, false);
    EXPECT_TRUE(drag());
    EXPECT_EQ(nav->topViewController(), titled.get());
    EXPECT_EQ(ownBacks, 1);

    auto custom = make("Custom");
    auto button = std::make_shared<Button>(Rect{0, 0, 40, 40});
    button->addTarget(a.get(), "ownBack", ControlEvents::touchUpInside);
    custom->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(button));
    // The back button is hidden as well, but the screen's own left item still counts: the drag
    // raises ownBacks from 1 to 2.
    custom->navigationItem().setHidesBackButton(true);
    nav->pushViewController(custom, false);
    EXPECT_TRUE(drag());
    EXPECT_EQ(nav->topViewController(), custom.get());
    EXPECT_EQ(ownBacks, 2);
    button->setEnabled(false);
    EXPECT_TRUE(drag());
    EXPECT_EQ(ownBacks, 2) << "a disabled button does nothing";

    // With the bar hidden there is no back to run.
    button->setEnabled(true);
    // The button was enabled again first, so the hidden bar is the only thing left that can keep
    // ownBacks at 2.
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(drag());
    EXPECT_EQ(ownBacks, 2);
    EXPECT_EQ(nav->topViewController(), custom.get());
}

TEST_F(Containers, TheWindowsTopControllerFollowsPresentationsStacksAndTabs) {
    auto a = make("A");
    auto b = make("B");
    auto c = make("C");
    auto nav = std::make_shared<NavigationController>(a);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav, b});
    ui.show(tabs);
    // The search goes down from the tab controller to its selected tab, and from there to the top
    // of that tab's stack.
    EXPECT_EQ(ui.window().topViewController(), a.get());
    tabs->setSelectedIndex(1);
    EXPECT_EQ(ui.window().topViewController(), b.get());
    b->presentViewController(c, false);
    // A presented controller wins over the one that presented it, even though the selected tab is
    // still B.
    EXPECT_EQ(ui.window().topViewController(), c.get());
    EXPECT_EQ(uitest::presentedController(ui.window()), c.get());
}

TEST_F(Containers, TraitsComeFromTheWindowAndAParentMayOverrideThemForAChild) {
    auto parent = make("P");
    auto child = make("C");
    // Switched on for the child only, so the expected logs hold the child's entries and none from
    // the parent.
    child->logTraits = true;
    parent->addChildViewController(child);
    parent->view()->addSubview(child->viewShared());
    child->didMoveToParentViewController(parent.get());
    ui.show(parent);
    EXPECT_EQ(child->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::compact);
    EXPECT_EQ(child->traitCollection().verticalSizeClass, UserInterfaceSizeClass::regular);

    log->clear();
    // The override names only the width class, so the height class still comes from the window.
    // The log must then hold exactly one entry for this one change.
    parent->setOverrideTraitCollection(TraitCollection::withHorizontalSizeClass(UserInterfaceSizeClass::regular), child.get());
    EXPECT_EQ(child->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::regular);
    EXPECT_EQ(child->traitCollection().verticalSizeClass, UserInterfaceSizeClass::regular) << "the rest is inherited";
    EXPECT_THAT(*log, ElementsAre("C.traitCollectionDidChange"));

    // Turning the phone makes it compact in height; the override still holds the width.
    log->clear();
    ui.window().transitionToSize({667, 375});
    EXPECT_EQ(child->traitCollection().verticalSizeClass, UserInterfaceSizeClass::compact);
    EXPECT_EQ(child->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::regular);
    EXPECT_THAT(*log, ElementsAre("C.traitCollectionDidChange"));
    EXPECT_EQ(parent->view()->frame().size, (Size{667, 375})) << "the root follows the window";
}

class SplitDelegate : public SplitViewControllerDelegate {
public:
    // The return value decides what happens to the detail on collapse: false leaves the default,
    // which pushes it onto the primary stack, and true makes the split screen drop it. The
    // pointers kept in collapsed serve only for comparing identity.
    bool splitViewControllerCollapseSecondary(SplitViewController&, ViewController& secondary, ViewController&) override {
        collapsed.push_back(&secondary);
        return discard;
    }
    void splitViewControllerWillChangeDisplayMode(SplitViewController&, SplitViewControllerDisplayMode mode) override {
        modes.push_back(mode);
    }
    bool discard = false;
    std::vector<ViewController*> collapsed;
    std::vector<SplitViewControllerDisplayMode> modes;
};

TEST_F(Containers, ASplitScreenShowsTwoColumnsOnAPadAndReplacesTheDetail) {
    usePad();
    auto home = make("H");
    auto primary = std::make_shared<NavigationController>(home);
    auto blank = make("Blank");
    auto solution = make("S");
    auto split = std::make_shared<SplitViewController>();
    // The order matters: the primary column comes first and the detail second.
    split->setViewControllers({primary, blank});
    ui.show(split);
    EXPECT_FALSE(split->isCollapsed());
    EXPECT_EQ(blank->appearanceState(), AppearanceState::appeared);
    EXPECT_EQ(primary->view()->frame().size.width, split->primaryColumnWidth());

    log->clear();
    // The new detail's view loads before the old one starts to leave, and then the two appearances
    // interleave as in a navigation push. The old detail is replaced, so the new one is the last
    // controller in the list.
    split->showDetailViewController(solution, nullptr);
    EXPECT_THAT(*log, ElementsAre("S.viewDidLoad", "Blank.viewWillDisappear", "S.viewWillAppear", "Blank.viewDidDisappear",
                                  "S.viewDidAppear"));
    EXPECT_EQ(split->viewControllers().back().get(), solution.get());
    EXPECT_EQ(solution->splitViewController(), split.get());
}

TEST_F(Containers, ACompactSplitScreenPushesTheDetailOntoThePrimaryStack) {
    usePad();
    auto home = make("H");
    auto primary = std::make_shared<NavigationController>(home);
    auto detail = make("D");
    auto split = std::make_shared<SplitViewController>();
    SplitDelegate delegate;
    split->setDelegate(&delegate);
    split->setViewControllers({primary, detail});
    // The split screen needs a parent here, since the compact width is imposed by an override that
    // a parent sets for its child.
    auto container = showEmbedded(split);

    // Changing the override collapses the split screen at once, with no rotation or pump, so the
    // checks can follow directly.
    container->setOverrideTraitCollection(TraitCollection::withHorizontalSizeClass(UserInterfaceSizeClass::compact), split.get());
    EXPECT_TRUE(split->isCollapsed());
    EXPECT_THAT(delegate.collapsed, ElementsAre(detail.get()));
    EXPECT_EQ(primary->topViewController(), detail.get()) << "by default the detail is pushed onto the primary";
    EXPECT_THAT(delegate.modes, ElementsAre(SplitViewControllerDisplayMode::primaryHidden));

    auto another = make("N");
    // The request is made on a controller inside the primary stack and reaches the split screen
    // above it. As that is collapsed, the new detail is pushed, and the stack becomes H, D, N.
    home->showDetailViewController(another, nullptr);
    EXPECT_EQ(primary->topViewController(), another.get());

    // Back to regular: the top of the primary stack becomes the detail again.
    container->setOverrideTraitCollection(std::nullopt, split.get());
    // Only the top of the stack moves out: from H, D, N the split screen takes N as its detail,
    // and D stays behind as the top of the primary.
    EXPECT_FALSE(split->isCollapsed());
    ASSERT_EQ(split->viewControllers().size(), 2u);
    EXPECT_EQ(split->viewControllers()[1].get(), another.get());
    EXPECT_EQ(primary->topViewController(), detail.get());
}

TEST_F(Containers, ADelegateThatTakesTheCollapseDropsTheDetail) {
    usePad();
    auto primary = std::make_shared<NavigationController>(make("H"));
    auto placeholder = make("Blank");
    auto split = std::make_shared<SplitViewController>();
    SplitDelegate delegate;
    delegate.discard = true;
    split->setDelegate(&delegate);
    split->setViewControllers({primary, placeholder});
    auto container = showEmbedded(split);
    container->setOverrideTraitCollection(TraitCollection::withHorizontalSizeClass(UserInterfaceSizeClass::compact), split.get());
    // With the delegate answering true, the split screen keeps only its primary, the stack still
    // holds just H, and the placeholder has lost its parent.
    EXPECT_EQ(split->viewControllers().size(), 1u);
    EXPECT_EQ(primary->viewControllers().size(), 1u);
    EXPECT_EQ(placeholder->parentViewController(), nullptr);
}

class MailDelegate : public MailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinish(MailComposeViewController& composer, MailComposeResult r, std::optional<Error>) override {
        result = r;
        // The delegate closes the composer from inside the callback, after storing the result, and
        // the test then expects the screen to present nothing.
        composer.dismissViewControllerAnimated(true);
    }
    std::optional<MailComposeResult> result;
};

TEST_F(Containers, TheMailComposerKeepsWhatItWasGivenAndReportsTheUsersChoice) {
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    // The setting is static and not tied to one composer, so the check above relies on it being
    // off when the test starts.
    MailComposeViewController::setCanSendMailForTesting(true);
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    auto screen = make("A");
    ui.show(screen);
    auto composer = std::make_shared<MailComposeViewController>();
    MailDelegate delegate;
    composer->setMailComposeDelegate(&delegate);
    composer->setToRecipients({"support@example.org"});
    composer->setSubject("Feedback");
    composer->setMessageBody("<b>hi</b>", true);
    // These three bytes are no real PNG, so the composer must keep an attachment as given even
    // when it cannot be shown as a picture.
    composer->addAttachmentData({1, 2, 3}, "image/png", "screenshot.png");
    screen->presentViewController(composer, true);
    ASSERT_EQ(composer->attachments().size(), 1u);
    EXPECT_EQ(composer->attachments()[0].fileName, "screenshot.png");
    EXPECT_TRUE(composer->isBodyHTML());
    composer->userFinish(MailComposeResult::sent);
    EXPECT_EQ(delegate.result, MailComposeResult::sent);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// The composer shows the mail as it stands when it appears, its attached picture included, so
// that a picture of the window shows what the user is about to send.
TEST_F(Containers, TheMailComposerShowsItsMailAndItsAttachedPicture) {
    auto screen = make("A");
    ui.show(screen);
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setToRecipients({"support@example.org"});
    composer->setSubject("Feedback");
    composer->setMessageBody("Query: 2x+3=7", false);
    // 100 by 300 points at scale 2 makes 200 by 600 pixels, the size checked at the end once the
    // picture has been through PNG and back.
    const auto picture = Image::withColor(Color::rgba(1, 0, 0, 1), {100, 300}, 2);
    ASSERT_TRUE(picture && picture->pngData());
    composer->addAttachmentData(*picture->pngData(), "image/png", "Solution.png");
    screen->presentViewController(composer, false);
    ui.pump();
    const auto texts = uitest::visibleTexts(ui.window());
    for (const char* text : {"To: support@example.org", "Subject: Feedback", "Query: 2x+3=7", "Solution.png"}) {
        EXPECT_THAT(texts, ::testing::Contains(text));
    }
    // The predicate accepts only an image view that actually holds an image, so empty ones are
    // passed over. It also settles the type for the static casts below.
    View* shown = uitest::findView(*composer->view(), [](View& view) {
        auto* image = dynamic_cast<ImageView*>(&view);
        return image != nullptr && image->image() != nullptr;
    });
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(static_cast<ImageView*>(shown)->image()->pixelWidth(), 200);
    EXPECT_EQ(static_cast<ImageView*>(shown)->image()->pixelHeight(), 600);
    // A height above 100 rules out a mere thumbnail, and the intersection check requires at least
    // part of the picture to lie within the composer's view.
    EXPECT_GT(shown->frame().size.height, 100);
    EXPECT_TRUE(composer->view()->bounds().intersects(shown->frame()));
}

TEST_F(Containers, TheShareSheetClosesBeforeItsCompletionAndIsAPopoverOnAPad) {
    auto screen = make("A");
    ui.show(screen);
    auto sheet = std::make_shared<ActivityViewController>(std::vector<ActivityItem>{ActivityItem::withText("x^2")});
    EXPECT_EQ(sheet->popoverPresentationController(), nullptr);
    std::vector<std::string> events;
    // The handler looks at the screen while it runs and adds " while shown" if the sheet is still
    // presented. The expected "copy done" therefore proves that the sheet closed first.
    sheet->setCompletionWithItemsHandler([&](std::optional<std::string> type, bool completed) {
        events.push_back(type.value_or("none") + (completed ? " done" : " cancelled") +
                         (screen->presentedViewController() ? " while shown" : ""));
    });
    screen->presentViewController(sheet, true);
    EXPECT_EQ(screen->view()->window(), &ui.window()) << "the sheet leaves the screen under it";
    sheet->userFinish(std::string("copy"), true);
    EXPECT_THAT(events, ElementsAre("copy done"));

    usePad();
    auto padSheet = std::make_shared<ActivityViewController>(std::vector<ActivityItem>{ActivityItem::withText("x")});
    ASSERT_NE(padSheet->popoverPresentationController(), nullptr);
    auto anchor = std::make_shared<Button>(Rect{10, 10, 40, 40});
    screen->view()->addSubview(anchor);
    padSheet->popoverPresentationController()->setSourceView(anchor.get());
    // A negative inset grows the rectangle: {10, 10, 40, 40} moves out by 30 on every side, giving
    // origin 10 - 30 = -20 and size 40 + 60 = 100.
    padSheet->popoverPresentationController()->setSourceRect(anchor->frame().insetBy(-30, -30));
    screen->presentViewController(padSheet, true);
    // The popover was given its source view and rectangle before being presented, and the
    // environment must have recorded no faults by now.
    EXPECT_TRUE(ui.faults().empty());
    EXPECT_EQ(padSheet->popoverPresentationController()->sourceRect(), (Rect{-20, -20, 100, 100}));
}

}  // namespace
