// A memory warning reaches the application delegate, the notification's observers and every view
// controller of the windows' hierarchies, each once.
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace platform;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

using Log = std::vector<std::string>;

// Any controller class that writes its name into the log when a memory warning reaches it, and
// then runs `onWarning` (a test changes the hierarchy from there).
template <class Base>
class Warned : public Base {
public:
    // The name and the log come first; whatever follows goes to the constructor of `Base`, such as
    // the root of a navigation controller.
    template <class... Args>
    Warned(std::string name, std::shared_ptr<Log> log, Args&&... args)
        : Base(std::forward<Args>(args)...), name_(std::move(name)), log_(std::move(log)) {}
    void didReceiveMemoryWarning() override {
        Base::didReceiveMemoryWarning();
        // Logged before the handler runs, so the entry is there even if the handler takes this
        // controller out of the hierarchy.
        log_->push_back(name_);
        // Most controllers have no handler, and calling an empty `std::function` throws.
        if (onWarning) onWarning();
    }
    std::function<void()> onWarning;

private:
    std::string name_;
    std::shared_ptr<Log> log_;
};

// Logs its own turn under "delegate" and offers the application a window. The window is not owned
// here: the test must keep it alive for as long as the delegate is in use.
class WindowDelegate : public ApplicationDelegate {
public:
    explicit WindowDelegate(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    void applicationDidReceiveMemoryWarning(Application&) override { log_->push_back("delegate"); }
    Window* window() const override { return window_; }
    Window* window_ = nullptr;

private:
    std::shared_ptr<Log> log_;
};

class MemoryWarnings : public ::testing::Test {
protected:
    // Gives the controller the fixture's log, so entries from different controllers, the delegate
    // and the observer land in one list in the order they happen.
    template <class Base = ViewController, class... Args>
    std::shared_ptr<Warned<Base>> make(const std::string& name, Args&&... args) {
        return std::make_shared<Warned<Base>>(name, log, std::forward<Args>(args)...);
    }

    // The key window: tabs of a navigation stack (a root with an embedded child, and a pushed
    // screen) and of a plain screen; over them a presented screen that presents another.
    void buildHierarchy() {
        root = make("root");
        embedded = make("embedded");
        root->addChildViewController(embedded);
        root->view()->addSubview(embedded->viewShared());
        // Completes the containment by hand: add the child, add its view, then tell the child that
        // it has moved.
        embedded->didMoveToParentViewController(root.get());
        pushed = make("pushed");
        nav = make<NavigationController>("nav", root);
        other = make("otherTab");
        tabs = make<TabBarController>("tabs");
        tabs->setViewControllers({nav, other});
        ui.show(tabs);
        // The push and the presentations come after `show`, when the tabs are already on screen,
        // and without animation, so the next line can build on the result at once.
        nav->pushViewController(pushed, false);
        presented = make("presented");
        // Asked of `root`, but the check below finds the presentation on `tabs`, the outermost
        // container. A walk must look there to find the presented screens.
        root->presentViewController(presented, false);
        sheet = make("sheet");
        sheet->setModalPresentationStyle(ModalPresentationStyle::formSheet);
        presented->presentViewController(sheet, false);
        // A failed ASSERT leaves just this function, not the test that called it.
        ASSERT_EQ(tabs->presentedViewController(), presented.get());
        ASSERT_EQ(presented->presentedViewController(), sheet.get());
    }

    // The eight controllers of the key window. The tests compare them in any order, so this list
    // does not fix the order of the walk.
    static Log keyWindowControllers() {
        return {"tabs", "nav", "root", "embedded", "pushed", "otherTab", "presented", "sheet"};
    }
    // What came after `first` entries of the log.
    Log after(std::size_t first) const { return Log(log->begin() + static_cast<std::ptrdiff_t>(first), log->end()); }

    // Declared first and so destroyed last, after the fixture has let go of its controllers. `log`
    // likewise has to stand before `delegate`, which is built from it.
    uitest::UITestEnvironment ui;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    WindowDelegate delegate{log};
    std::shared_ptr<Warned<ViewController>> root, embedded, pushed, other, presented, sheet;
    std::shared_ptr<Warned<NavigationController>> nav;
    std::shared_ptr<Warned<TabBarController>> tabs;
};

// The delegate names a second window here, so two separate hierarchies have to be walked. Only the
// first two entries have a fixed order; the nine controllers after them may come in any.
TEST_F(MemoryWarnings, EveryControllerOfEveryWindowHearsItOnceAfterTheDelegateAndTheNotification) {
    buildHierarchy();
    auto second = std::make_shared<Window>();
    auto secondRoot = make("secondWindowRoot");
    second->setRootViewController(secondRoot);
    delegate.window_ = second.get();
    Application::shared().setDelegate(&delegate);
    ScopedObserver observer(NotificationCenter::defaultCenter(),
                            NotificationCenter::defaultCenter().addObserver(
                                Application::didReceiveMemoryWarningNotification,
                                [this](const Notification&) { log->push_back("notification"); }));

    Application::shared().simulateMemoryWarning();

    // Guards the iterator arithmetic below, which needs at least two entries.
    ASSERT_GE(log->size(), 2u);
    EXPECT_THAT(Log(log->begin(), log->begin() + 2), ElementsAre("delegate", "notification"));
    Log expected = keyWindowControllers();
    expected.push_back("secondWindowRoot");
    EXPECT_THAT(after(2), UnorderedElementsAreArray(expected));
}

// The same window can be reached as the key window and through the delegate. The matcher counts
// duplicates, so walking it twice would give sixteen names instead of eight and fail.
TEST_F(MemoryWarnings, TheKeyWindowThatIsAlsoTheDelegatesIsWalkedOnce) {
    buildHierarchy();
    delegate.window_ = &ui.window();
    Application::shared().setDelegate(&delegate);

    Application::shared().simulateMemoryWarning();
    ASSERT_FALSE(log->empty());
    EXPECT_EQ(log->front(), "delegate");
    // No observer is registered in this test, so one entry, the delegate's, precedes the
    // controllers.
    EXPECT_THAT(after(1), UnorderedElementsAreArray(keyWindowControllers()));

    log->clear();
    Application::shared().simulateMemoryWarning();
    EXPECT_THAT(after(1), UnorderedElementsAreArray(keyWindowControllers())) << "a second warning: each once again";
}

TEST_F(MemoryWarnings, HandlersThatTakeControllersOffTheScreenDoNotCostAnyoneTheirWarning) {
    buildHierarchy();
    // Whichever runs first takes the presented screens and the pushed one away, and a second
    // window loses its root: every controller that was there when the warning came still hears it.
    auto second = std::make_shared<Window>();
    // The test keeps no reference of its own to this controller. Once a handler clears the
    // window's root, its warning depends on the walk having gathered its targets beforehand.
    second->setRootViewController(make("secondWindowRoot"));
    delegate.window_ = second.get();
    Application::shared().setDelegate(&delegate);
    // Runs up to three times, once for each handler, so the first two steps check that there is
    // still something to remove. Clearing the root again changes nothing.
    auto clear = [this, second] {
        if (tabs->presentedViewController()) tabs->dismissViewControllerAnimated(false);
        if (nav->viewControllers().size() > 1) nav->popToRootViewControllerAnimated(false);
        second->setRootViewController(nullptr);
    };
    // Handlers sit at three different places in the hierarchy, so the test does not depend on
    // which of them the walk reaches first.
    root->onWarning = clear;
    sheet->onWarning = clear;
    pushed->onWarning = clear;

    Application::shared().simulateMemoryWarning();
    Log expected = keyWindowControllers();
    expected.push_back("secondWindowRoot");
    EXPECT_THAT(after(1), UnorderedElementsAreArray(expected));
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The controller has a loaded view but no window, and the delegate's window stays null. A loaded
// view alone does not bring a warning, so the log holds the delegate's entry and nothing else.
TEST_F(MemoryWarnings, AControllerOutsideEveryWindowDoesNotHearIt) {
    auto lone = make("notInAWindow");
    lone->loadViewIfNeeded();
    Application::shared().setDelegate(&delegate);
    Application::shared().simulateMemoryWarning();
    EXPECT_THAT(*log, ElementsAre("delegate"));
}

}  // namespace
