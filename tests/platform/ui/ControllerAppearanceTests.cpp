/*
 * Drives view controllers through showing, pushing, popping, presenting, dismissing, tab switching
 * and child containment, and compares the exact order of their lifecycle callbacks. The recording
 * controllers of a test write "name.callback" entries to one shared log, so calls on different
 * controllers appear in the order they were made. A test builds its controllers, shows a root in
 * the environment's window, usually clears the log, acts once and matches the whole log. Where one
 * screen replaces another, the order is: the leaving one will disappear, the arriving one will
 * appear, then the two "did" calls in the same order.
 */
#include "RecordingController.hpp"

#include "platform/ui/AlertController.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ShareAndMail.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using uitests::CallLog;
using uitests::RecordingController;

namespace {

// googletest builds a new fixture for each test, so the log starts empty and the window starts
// without a root controller from an earlier test.
class ControllerAppearance : public ::testing::Test {
protected:
    // The name becomes the prefix of the controller's log entries, so two controllers in one test
    // need different names to be told apart.
    std::shared_ptr<RecordingController> make(const std::string& name) {
        return std::make_shared<RecordingController>(name, log);
    }

    // Declared before the environment and so destroyed after it: the fixture's hold on the log
    // lasts until the window is gone.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    uitest::UITestEnvironment ui;
};

TEST_F(ControllerAppearance, ShowingTheRootLoadsItOnceAndMakesItAppear) {
    auto a = make("A");
    // Layout entries have to be switched on. The other tests leave this alone, and their expected
    // lists hold no layout calls.
    a->logLayout = true;
    ui.show(a);
    EXPECT_THAT(*log, ElementsAre("A.viewDidLoad", "A.viewWillAppear", "A.viewWillLayoutSubviews",
                                  "A.viewDidLayoutSubviews", "A.viewDidAppear"));
    EXPECT_EQ(a->appearanceState(), AppearanceState::appeared);
    // The root's view is stretched over the whole window, whatever size it had when it was loaded.
    EXPECT_EQ(a->view()->frame(), ui.window().bounds());
}

TEST_F(ControllerAppearance, PushAndPopFollowThePlatformOrder) {
    auto a = make("A");
    auto b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    ui.show(nav);
    // Drops A's own loading and appearance, so that the next match starts with the push.
    log->clear();

    nav->pushViewController(b, true);
    // B is loaded before A hears that it will disappear. Although the push is animated, the "did"
    // calls are already in the log when it returns; nothing has to be pumped in between.
    EXPECT_THAT(*log, ElementsAre("B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear",
                                  "B.viewDidAppear"));
    EXPECT_EQ(b->navigationController(), nav.get());
    EXPECT_EQ(ui.window().topViewController(), b.get());

    log->clear();
    // The popped controller is handed back to the caller, and the stack gives up both its parent
    // link and its view's place in the hierarchy, as the checks below show.
    auto popped = nav->popViewControllerAnimated(true);
    EXPECT_EQ(popped, b);
    // The one revealed appears again; it is not loaded again.
    EXPECT_THAT(*log, ElementsAre("B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear"));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(b->viewIfLoaded()->superview(), nullptr);
}

TEST_F(ControllerAppearance, PopToRootAndReplacingTheStackOnlyMoveTheTopControllers) {
    auto a = make("A");
    auto b = make("B");
    auto c = make("C");
    auto nav = std::make_shared<NavigationController>(a);
    ui.show(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    log->clear();

    auto popped = nav->popToRootViewControllerAnimated(false);
    // The two are B and C. An ASSERT ends the test here if the stack was cut differently, since
    // the log below would then mean nothing.
    ASSERT_EQ(popped.size(), 2u);
    // B was never on screen in between: only C leaves and A arrives.
    EXPECT_THAT(*log, ElementsAre("C.viewWillDisappear", "A.viewWillAppear", "C.viewDidDisappear", "A.viewDidAppear"));

    log->clear();
    // The stack goes from A alone to B alone. B's view was loaded when it was first pushed, so no
    // second viewDidLoad is expected, and A loses its parent because it is no longer in the stack.
    nav->setViewControllers({b}, false);
    EXPECT_THAT(*log, ElementsAre("A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear"));
    EXPECT_EQ(a->parentViewController(), nullptr);
    // With a single controller left, a pop changes nothing and returns null, so callers must be
    // ready for an empty result.
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr) << "the root is never popped";
}

TEST_F(ControllerAppearance, PushingOffScreenCallsNoAppearanceUntilTheStackIsShown) {
    auto a = make("A");
    auto b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    // The stack has no window yet. The push changes which controller is on top, but loading and
    // appearance wait until the stack itself is shown.
    nav->pushViewController(b, false);
    EXPECT_THAT(*log, IsEmpty());
    ui.show(nav);
    EXPECT_THAT(*log, ElementsAre("B.viewDidLoad", "B.viewWillAppear", "B.viewDidAppear"));
    EXPECT_FALSE(a->isViewLoaded()) << "a controller under the top is not loaded until it shows";
}

TEST_F(ControllerAppearance, FullScreenPresentAndDismissDriveThePresenter) {
    auto a = make("A");
    auto b = make("B");
    ui.show(a);
    log->clear();
    bool presented = false;
    // The completion has already run when the call returns, even with animation asked for, so the
    // flag can be read on the next line.
    a->presentViewController(b, true, [&] { presented = true; });
    EXPECT_TRUE(presented);
    EXPECT_THAT(*log, ElementsAre("B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear",
                                  "B.viewDidAppear"));
    // The link between the two is kept on both sides, and the dismissal below has to clear both.
    EXPECT_EQ(a->presentedViewController(), b.get());
    EXPECT_EQ(b->presentingViewController(), a.get());
    EXPECT_EQ(a->view()->window(), nullptr) << "a full-screen presentation takes the presenter off the screen";

    log->clear();
    bool dismissed = false;
    // Called on the presented controller itself, which closes it. The style test below dismisses
    // from the presenter instead, and both routes end the presentation.
    b->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_THAT(*log, ElementsAre("B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear"));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(b->presentingViewController(), nullptr);
    // The presenter's view is put back into the window, which undoes the removal checked above.
    EXPECT_EQ(a->view()->window(), &ui.window());
}

// One presentation style and whether covering the presenter with it sends the presenter its
// disappear and appear calls.
struct StyleCase {
    const char* name;
    ModalPresentationStyle style;
    bool drivesPresenter;
};

// Takes the log and window from the existing fixture and adds only the parameter access. Using
// TestWithParam here would bring in a second copy of the Test base class.
class PresentationStyles : public ControllerAppearance, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(PresentationStyles, OnlyFullScreenStylesDriveThePresenter) {
    auto a = make("A");
    auto b = make("B");
    // The style belongs to the controller being presented, and has to be set before the
    // presentation that reads it.
    b->setModalPresentationStyle(GetParam().style);
    ui.show(a);
    log->clear();
    a->presentViewController(b, true);
    a->dismissViewControllerAnimated(true);
    // The log covers both the presentation and the dismissal: nine entries when the presenter
    // takes part, five when B's own calls are all there is.
    if (GetParam().drivesPresenter) {
        EXPECT_THAT(*log, ElementsAre("B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear",
                                      "B.viewDidAppear", "B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear",
                                      "A.viewDidAppear"));
    } else {
        EXPECT_THAT(*log, ElementsAre("B.viewDidLoad", "B.viewWillAppear", "B.viewDidAppear", "B.viewWillDisappear",
                                      "B.viewDidDisappear"));
    }
}

// The last argument turns the case name into the test's suffix, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Styles, PresentationStyles,
                         ::testing::Values(StyleCase{"fullScreen", ModalPresentationStyle::fullScreen, true},
                                           StyleCase{"overFullScreen", ModalPresentationStyle::overFullScreen, false},
                                           StyleCase{"formSheet", ModalPresentationStyle::formSheet, false},
                                           StyleCase{"pageSheet", ModalPresentationStyle::pageSheet, false},
                                           StyleCase{"popover", ModalPresentationStyle::popover, false}),
                         [](const auto& styleCase) { return std::string(styleCase.param.name); });

TEST_F(ControllerAppearance, AnAlertLeavesThePresenterOnScreenAndUntouched) {
    auto a = make("A");
    ui.show(a);
    log->clear();
    auto alert = AlertController::make(std::string("Title"), std::string("Message"), AlertControllerStyle::alert);
    alert->addAction(AlertAction::make(std::string("OK"), AlertActionStyle::defaultStyle));
    a->presentViewController(alert, true);
    // The alert is not a recording controller and writes nothing itself, so an empty log means
    // that A received no callback.
    EXPECT_THAT(*log, IsEmpty());
    EXPECT_EQ(a->view()->window(), &ui.window());
    // The button is found by its title. Answering also ends the presentation, so no separate
    // dismiss call is needed.
    EXPECT_TRUE(uitest::answerAlert(ui.window(), "OK"));
    EXPECT_THAT(*log, IsEmpty());
    EXPECT_EQ(a->presentedViewController(), nullptr);
}

TEST_F(ControllerAppearance, PresentingWhileAlreadyPresentingOrOffScreenDoesNothing) {
    auto a = make("A");
    auto b = make("B");
    auto c = make("C");
    bool ran = false;
    // The first refusal: A has not been shown, so its view is in no window. The completion is
    // dropped and not run as if the presentation had worked.
    a->presentViewController(b, false, [&] { ran = true; });
    EXPECT_FALSE(ran) << "a controller that is not in a window cannot present";
    EXPECT_EQ(a->presentedViewController(), nullptr);

    ui.show(a);
    a->presentViewController(b, false);
    // The second refusal: A is in the window now but already presents B. B stays, and C is turned
    // away before its view is even loaded.
    a->presentViewController(c, false, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(a->presentedViewController(), b.get());
    EXPECT_FALSE(c->isViewLoaded());
}

TEST_F(ControllerAppearance, APresentationFromAPushedScreenIsMadeByItsContainer) {
    auto a = make("A");
    auto b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    ui.show(nav);
    a->presentViewController(b, false);
    // A asks, but its navigation controller becomes the presenter. A still reports B as presented,
    // so code in a pushed screen can ask either one.
    EXPECT_EQ(b->presentingViewController(), nav.get());
    EXPECT_EQ(a->presentedViewController(), b.get());
    EXPECT_EQ(ui.window().topViewController(), b.get());
    log->clear();
    // Dismissing from the presenter's child closes it too.
    a->dismissViewControllerAnimated(false);
    EXPECT_THAT(*log, ElementsAre("B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear"));
}

TEST_F(ControllerAppearance, DismissingClosesWhatThePresentedControllerPresentsFirst) {
    auto a = make("A");
    auto b = make("B");
    auto c = make("C");
    ui.show(a);
    a->presentViewController(b, false);
    // Builds a chain in which A presents B and B presents C. The dismissal below is asked of A, at
    // the bottom of it.
    b->presentViewController(c, false);
    log->clear();
    a->dismissViewControllerAnimated(false);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(b->presentedViewController(), nullptr);
    EXPECT_EQ(c->viewIfLoaded()->window(), nullptr);
    EXPECT_EQ(a->view()->window(), &ui.window());
    // Just the last entry is fixed. The order in which B and C leave is not pinned down by this
    // test.
    EXPECT_EQ(log->back(), "A.viewDidAppear");
}

TEST_F(ControllerAppearance, ChildrenFollowTheirParentsAppearance) {
    auto parent = make("P");
    auto child = make("C");
    // The order for adding a child: link it to the parent, insert its view, then tell it that the
    // move is done. Both views are loaded on the way, so the clear below removes the viewDidLoad
    // entries and the later list has none.
    parent->addChildViewController(child);
    parent->view()->addSubview(child->viewShared());
    child->didMoveToParentViewController(parent.get());
    log->clear();
    ui.show(parent);
    // In each phase the parent is told before its child.
    EXPECT_THAT(*log, ElementsAre("P.viewWillAppear", "C.viewWillAppear", "P.viewDidAppear", "C.viewDidAppear"));
}

TEST_F(ControllerAppearance, SwitchingTabsMovesOnlyTheSelectedTabs) {
    auto a = make("A");
    auto b = make("B");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({a, b});
    ui.show(tabs);
    // A tab that has not been selected costs no view loading; B loads on the tap below.
    EXPECT_FALSE(b->isViewLoaded());
    log->clear();
    EXPECT_TRUE(uitest::tapTab(*tabs, 1));
    EXPECT_THAT(*log, ElementsAre("B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear",
                                  "B.viewDidAppear"));
    EXPECT_EQ(ui.window().topViewController(), b.get());
}

// Turns down one chosen controller and counts the selections that are reported. With the field
// left null it refuses nobody, as a reference's address is not null.
class RefusingTabs : public TabBarControllerDelegate {
public:
    bool tabBarControllerShouldSelect(TabBarController&, ViewController& vc) override { return &vc != refused; }
    void tabBarControllerDidSelect(TabBarController&, ViewController&) override { ++selections; }
    ViewController* refused = nullptr;
    int selections = 0;
};

TEST_F(ControllerAppearance, ATabTheDelegateRefusesStaysUnselectedAndTheSelectedTabPopsToItsRoot) {
    auto a = make("A");
    auto b = make("B");
    auto pushed = make("P");
    auto nav = std::make_shared<NavigationController>(a);
    auto tabs = std::make_shared<TabBarController>();
    RefusingTabs delegate;
    delegate.refused = b.get();
    tabs->setDelegate(&delegate);
    tabs->setViewControllers({nav, b});
    ui.show(tabs);
    // Gives the first tab a stack of two, so that the pop to the root can be seen.
    nav->pushViewController(pushed, false);

    // A refusal leaves the index where it was and sends no did-select, so the counter stays at 0.
    EXPECT_FALSE(uitest::tapTab(*tabs, 1));
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(delegate.selections, 0);

    // Tab 0 is selected already. Tapping it again pops its stack from two controllers to one and
    // still counts as a selection.
    EXPECT_TRUE(uitest::tapTab(*tabs, 0));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(delegate.selections, 1);

    // Selects the very tab that the delegate refuses for a tap. It succeeds and the counter stays
    // at 1, so neither delegate method was involved.
    tabs->setSelectedIndex(1);
    EXPECT_EQ(tabs->selectedIndex(), 1u) << "selection in code asks nobody";
    EXPECT_EQ(delegate.selections, 1);
}

TEST_F(ControllerAppearance, AChildAddedToAScreenOnShowAppearsAndDisappearsWithItsView) {
    auto parent = make("P");
    auto child = make("C");
    ui.show(parent);
    log->clear();
    // The parent is on screen already, so the child catches up with the full load and appearance
    // sequence while it is being added.
    parent->addChildViewController(child);
    parent->view()->addSubview(child->viewShared());
    child->didMoveToParentViewController(parent.get());
    EXPECT_THAT(*log, ElementsAre("C.viewDidLoad", "C.viewWillAppear", "C.viewDidAppear"));
    log->clear();
    // Removal goes the other way round: announce the move to no parent, take the view out, then
    // unlink the child.
    child->willMoveToParentViewController(nullptr);
    child->viewIfLoaded()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_THAT(*log, ElementsAre("C.viewWillDisappear", "C.viewDidDisappear"));
}

}  // namespace
