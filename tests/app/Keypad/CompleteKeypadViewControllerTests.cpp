/*
 * Runs the keypad container on real views and a test clock, and checks how it scales the keypad,
 * slides its area and reports to the host. A HostScreen builds the area and its constraints, then
 * embeds the container, which moves the area through the bottom constraint and calls the host back
 * with heights, keys and opening or closing steps. Hosts of one test write into the fixture's
 * single log, so the order of events across two hosts can be checked. Device version and
 * orientation are process-wide and are set before a host is shown.
 */
#include "Classes/Keypad/CompleteKeypadViewController.hpp"
#include "Classes/Keypad/KeypadView.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include "support/FakeApplication.hpp"
#include "support/RecordingNetworking.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using norvalix::CompleteKeypadViewController;
using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

// A screen with a keypad area along its bottom, placed by the bottom constraint that it hands to
// its keypad container, as the input and solution screens do. It writes what its container and
// keypad tell it into a shared log ("<name> willOpen", ...).
class HostScreen final : public platform::ViewController,
                         public norvalix::KeypadViewDelegate,
                         public norvalix::CompleteKeypadViewControllerDelegate {
public:
    // The defaults give a primary keypad of phone width, and a test names just what it changes.
    // Designated initializers have to follow the order of declaration, so reordering these fields
    // breaks calls such as {.name = "solution", .primary = false, .verify = true}.
    struct Options {
        std::string name = "host";
        bool primary = true;
        bool verify = false;
        bool compact = false;
        double areaWidth = 375;
    };
    // The application and the log are kept by reference, so both belong to the caller and have to
    // outlive the host's use of them.
    HostScreen(Options options, norvalix::IApplication& app, std::vector<std::string>& log)
        : options_(std::move(options)), app_(app), log_(log) {}

    void viewDidLoad() override {
        const auto bounds = view()->bounds();
        // The first height of 316 is the unscaled keypad's 296 plus 20 for the toggle tab. A
        // height update replaces it, for example with 346.875 + 20 = 366.875 at width 375.
        area = std::make_shared<platform::View>(platform::Rect{0, bounds.height() - 316, options_.areaWidth, 316});
        view()->addSubview(area);
        // The host's bottom edge = the area's bottom edge + constant: a negative constant moves
        // the area down, out of sight.
        bottom = LayoutConstraint::make(view(), LayoutAttribute::bottom, LayoutRelation::equal, area.get(),
                                        LayoutAttribute::bottom);
        areaHeight = LayoutConstraint::make(area.get(), LayoutAttribute::height, LayoutRelation::equal, 316);
        LayoutConstraint::activate({bottom, areaHeight});

        // Both constraints have to exist by now: the container receives the bottom one here, and
        // the height callback that it makes on this host writes to areaHeight.
        keypad = std::make_shared<CompleteKeypadViewController>(bottom, options_.primary, app_, false, options_.compact,
                                                                false, nullptr, 0.0, 20.0, options_.verify);
        CompleteKeypadViewController::embed(keypad, *this, area.get(), this, this);
    }

    void keypadWillOpen() override { log_.push_back(options_.name + " willOpen"); }
    void keypadWillClose() override { log_.push_back(options_.name + " willClose"); }
    void keypadDidOpen() override { log_.push_back(options_.name + " didOpen"); }
    void keypadDidClose() override { log_.push_back(options_.name + " didClose"); }
    // The container measures and the host resizes. Without this the area would stay 316 high while
    // the keypad grew. With no width yet the reported height is 0, which leaves just the 20 of the
    // tab.
    void keypadHeightUpdatedWithNewHeight(double newHeight) override {
        lastHeight = newHeight;
        // The area holds the toggle tab and the keypad.
        areaHeight->setConstant(newHeight + 20);
    }
    // The text arrives percent-encoded, so the log shows a fraction key as "%5Cfrac%7B%7D%7B%7D"
    // and not as LaTeX. The move-back count and the pad flag are not recorded.
    void keypadPressed(const std::string& text, std::int32_t, bool) override {
        log_.push_back(options_.name + " pressed " + text);
    }
    void backspace() override {}
    void moveLeft() override {}
    void moveRight() override {}
    void addPrime() override {}
    void keypadPressedGo() override {}

    // These four stay null until viewDidLoad has run, so a test has to show the host or load its
    // view before it reaches for them.
    std::shared_ptr<platform::View> area;
    std::shared_ptr<LayoutConstraint> bottom;
    std::shared_ptr<LayoutConstraint> areaHeight;
    std::shared_ptr<CompleteKeypadViewController> keypad;
    // -1 stands for "no update received", which keeps a missing callback apart from the real
    // height 0 of a keypad without width.
    double lastHeight = -1;

private:
    Options options_;
    norvalix::IApplication& app_;
    std::vector<std::string>& log_;
};

// Hosts side by side in one window, as the input and solution screens of a split screen.
class HostsScreen final : public platform::ViewController {
public:
    // The child is added before its view and told of its parent last, the usual order of view
    // controller containment. Each host gets the full bounds, so a later host lies over an earlier
    // one.
    void add(const std::shared_ptr<HostScreen>& host) {
        addChildViewController(host);
        auto hostView = host->viewShared();
        hostView->setFrame(view()->bounds());
        view()->addSubview(hostView);
        host->didMoveToParentViewController(this);
    }
};

class KeypadContainerTest : public ::testing::Test {
protected:
    // The version and the bottom inset of 34 enter the closed offsets expected below: at 16.0 a
    // closed keypad goes 34 further down than at 10.3.
    KeypadContainerTest() {
        platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
        setSystemVersion("16.0");
        platform::Screen::main().setSafeAreaInsets({0, 0, 34, 0});
        app.setNetworking(&networking);
    }
    // The bundle path and the device info are global to the process, so without this they would
    // leak into the tests that run next.
    ~KeypadContainerTest() override {
        platform::Bundle::setMainBundlePathForTesting(std::nullopt);
        platform::resetDeviceInfoForTesting();
    }
    static void setSystemVersion(const std::string& version) {
        auto device = platform::currentDevice();
        device.systemVersion = version;
        platform::setDeviceInfoForTesting(device);
    }

    std::shared_ptr<HostScreen> makeHost(HostScreen::Options options) {
        return std::make_shared<HostScreen>(std::move(options), app, log);
    }
    // One host on show.
    std::shared_ptr<HostScreen> show(HostScreen::Options options = {}) {
        auto host = makeHost(std::move(options));
        ui.show(host);
        // Whatever the host reported while it was being shown is dropped, so a test's first
        // takeLog holds just what the test itself caused.
        log.clear();
        return host;
    }
    // Returns the entries and leaves the log empty, so each check covers the events since the one
    // before it.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

    platform::uitest::UITestEnvironment ui;
    testsupport::FakeApplication app;
    testsupport::RecordingNetworking networking;
    std::vector<std::string> log;
};

TEST_F(KeypadContainerTest, TheKeypadScalesToTheWidthAndHidesBelowTheScreenWhenClosed) {
    struct Case {
        const char* name;
        double width;
        bool primary;
        bool big;
        bool landscape;
        bool compact;
        const char* systemVersion;
        double ratio;
        double height;
        // The constant of the host's bottom constraint while closed: minus the sum of keypad
        // height, 20 for the tab and the inset of 34. For the phone that is -(346.875 + 20 + 34) =
        // -400.875; the 10.3 row lacks the 34 and gives -366.875.
        double closedOffset;
        double keypadX;
    };
    // The big layout fits 420 units into the width, the keypad's 320 plus 50 on either side. At
    // 768 the ratio is about 1.829, against 768 / 320 = 2.4 when not big, and the keypad starts at
    // 50 times the ratio.
    const double bigRatio = 768.0 / 420.0;
    const Case cases[] = {
        {"phone", 375, true, false, false, false, "16.0", 1.171875, 346.875, -400.875, 0},
        {"phone before the safe area", 375, true, false, false, false, "10.3", 1.171875, 346.875, -366.875, 0},
        {"tablet width, not big", 768, true, false, false, false, "16.0", 2.4, 710.4, -764.4, 0},
        {"tablet width, big", 768, true, true, false, false, "16.0", bigRatio, 296 * bigRatio,
         -296 * bigRatio - 54, bigRatio * 50},
        {"primary ignores landscape", 768, true, false, true, false, "16.0", 2.4, 710.4, -764.4, 0},
        {"other screen in landscape is big", 768, false, false, true, false, "16.0", bigRatio, 296 * bigRatio,
         -296 * bigRatio - 54, bigRatio * 50},
        {"compact", 375, true, false, false, true, "16.0", 1.171875, 250 * 1.171875, -250 * 1.171875 - 54, 0},
        {"no width yet", 0, true, false, false, false, "16.0", 0, 0, -296 - 54, 0},
        {"no width yet, compact", 0, true, false, false, true, "16.0", 0, 0, -250 - 54, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Version, size class and orientation are set before the host is built, because the
        // container measures itself while it is being shown.
        setSystemVersion(c.systemVersion);
        app.setBig(c.big);
        platform::Application::shared().setStatusBarOrientation(c.landscape ? platform::InterfaceOrientation::landscapeLeft
                                                                            : platform::InterfaceOrientation::portrait);
        auto host = show({.primary = c.primary, .compact = c.compact, .areaWidth = c.width});
        auto& keypad = *host->keypad;
        EXPECT_NEAR(keypad.scaleRatio(), c.ratio, 1e-9);
        EXPECT_NEAR(keypad.measuredKeyboardHeight(), c.height, 1e-9);
        EXPECT_NEAR(host->lastHeight, c.height, 1e-9);
        const double base = c.compact ? 250 : 296;
        // A measured height of 0 is not written to the constraint, which keeps the base height
        // (296, or 250 when compact). The closed offset then uses the base too: -296 - 54 = -350.
        EXPECT_NEAR(keypad.keypadHeightConstraint()->constant(), c.height > 0 ? c.height : base, 1e-9);
        EXPECT_NEAR(host->bottom->constant(), c.closedOffset, 1e-9);
        EXPECT_FALSE(keypad.isKeypadOpen());
        const auto frame = keypad.smallKeypadView()->frame();
        EXPECT_NEAR(frame.origin.x, c.keypadX, 1e-9);
        EXPECT_NEAR(frame.size.width, 320 * c.ratio, 1e-9);
        EXPECT_NEAR(frame.size.height, base * c.ratio, 1e-9);
        EXPECT_FALSE(keypad.smallKeypadView()->isHidden());
        EXPECT_TRUE(keypad.largeKeypadView()->isHidden());
        EXPECT_EQ(keypad.smallKeypadView()->loadedNibName(), "KeypadView");
        EXPECT_EQ(keypad.largeKeypadView()->loadedNibName(), "KeypadView-Large");
    }
    // The shared application outlives the fixture, whose destructor does not reset the
    // orientation.
    platform::Application::shared().setStatusBarOrientation(platform::InterfaceOrientation::portrait);
}

TEST_F(KeypadContainerTest, OpeningAndClosingSlideTheAreaOnTheClock) {
    auto host = show();
    auto& keypad = *host->keypad;
    const double screenHeight = host->view()->bounds().height();
    const double areaHeight = 346.875 + 20;
    EXPECT_DOUBLE_EQ(host->area->frame().size.height, areaHeight);
    EXPECT_DOUBLE_EQ(host->area->frame().origin.y, screenHeight - areaHeight + 400.875) << "closed: out of sight";
    EXPECT_GE(host->area->frame().minY(), screenHeight);

    platform::View::resetAnimationLogForTesting();
    keypad.openKeypad();
    EXPECT_TRUE(keypad.isKeypadOpen());
    EXPECT_EQ(takeLog(), std::vector<std::string>{"host willOpen"});
    // Opening may log more than one animation, so just the last is looked at; closing below has to
    // log exactly one.
    ASSERT_FALSE(platform::View::animationLog().empty());
    EXPECT_DOUBLE_EQ(platform::View::animationLog().back().duration, 0.3);
    // The constraint and the frame hold their final values as soon as openKeypad returns. Only the
    // didOpen report waits for the clock, and stepping 299 ms and then 1 ms pins it to 300 ms.
    EXPECT_DOUBLE_EQ(host->bottom->constant(), 0);
    EXPECT_DOUBLE_EQ(host->area->frame().origin.y, screenHeight - areaHeight) << "open: on the bottom edge";
    ui.advance(299ms);
    EXPECT_EQ(takeLog(), std::vector<std::string>{}) << "the slide takes 0.3 s";
    ui.advance(1ms);
    EXPECT_EQ(takeLog(), std::vector<std::string>{"host didOpen"});

    platform::View::resetAnimationLogForTesting();
    keypad.closeKeypad();
    EXPECT_FALSE(keypad.isKeypadOpen());
    EXPECT_EQ(takeLog(), std::vector<std::string>{"host willClose"});
    ASSERT_EQ(platform::View::animationLog().size(), 1u);
    EXPECT_DOUBLE_EQ(platform::View::animationLog().back().duration, 0.3);
    EXPECT_DOUBLE_EQ(host->bottom->constant(), -400.875);
    EXPECT_DOUBLE_EQ(host->area->frame().origin.y, screenHeight - areaHeight + 400.875);
    ui.advance(299ms);
    EXPECT_EQ(takeLog(), std::vector<std::string>{});
    ui.advance(1ms);
    EXPECT_EQ(takeLog(), std::vector<std::string>{"host didClose"});
}

TEST_F(KeypadContainerTest, OpeningWhenOpenAndClosingWhenClosedChangeNothing) {
    auto host = show();
    auto& keypad = *host->keypad;
    platform::View::resetAnimationLogForTesting();
    keypad.closeKeypad();
    EXPECT_TRUE(platform::View::animationLog().empty());
    keypad.openKeypad();
    ui.advance(300ms);
    takeLog();
    platform::View::resetAnimationLogForTesting();
    keypad.openKeypad();
    ui.advance(300ms);
    EXPECT_TRUE(platform::View::animationLog().empty());
    EXPECT_EQ(takeLog(), std::vector<std::string>{});
    EXPECT_TRUE(keypad.isKeypadOpen());
}

TEST_F(KeypadContainerTest, AnOpenKeypadReportsDidOpenAtEveryRefresh) {
    auto host = show();
    auto& keypad = *host->keypad;
    keypad.refreshWithBig(false);
    EXPECT_EQ(takeLog(), std::vector<std::string>{}) << "closed: nothing to report";
    keypad.openKeypad();
    ui.advance(300ms);
    takeLog();
    // The argument wins over the application's own setting, which this test leaves alone. The
    // refresh reports didOpen again without a willOpen before it.
    keypad.refreshWithBig(true);
    EXPECT_TRUE(keypad.isBigDeviceScreen());
    EXPECT_EQ(takeLog(), std::vector<std::string>{"host didOpen"});
    EXPECT_DOUBLE_EQ(host->bottom->constant(), 0) << "still open";
}

TEST_F(KeypadContainerTest, OnlyOneKeypadIsOpenAcrossTwoHosts) {
    auto screen = std::make_shared<HostsScreen>();
    auto input = makeHost({.name = "input"});
    auto solution = makeHost({.name = "solution", .primary = false, .verify = true});
    screen->add(input);
    screen->add(solution);
    // Showing the parent puts both hosts on show, which is what lets one container close the
    // other.
    ui.show(screen);
    takeLog();

    input->keypad->openKeypad();
    ui.advance(300ms);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"input willOpen", "input didOpen"}));

    // The input's keypad starts closing before the solution's starts opening.
    solution->keypad->openKeypad();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"input willClose", "solution willOpen"}));
    EXPECT_FALSE(input->keypad->isKeypadOpen());
    EXPECT_TRUE(solution->keypad->isKeypadOpen());
    EXPECT_DOUBLE_EQ(input->bottom->constant(), -400.875);
    ui.advance(300ms);
    // Both slides start at the same moment and last 0.3 s, so they end together and report in the
    // order in which they started.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"input didClose", "solution didOpen"}));

    // And back.
    input->keypad->openKeypad();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"solution willClose", "input willOpen"}));
    ui.advance(300ms);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"solution didClose", "input didOpen"}));

    // The keypads answer their own host; the solution's types a verification.
    auto* key = input->keypad->smallKeypadView()->fixedKeypadContainer()->viewWithTag(11);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(platform::uitest::tap(*dynamic_cast<platform::Button*>(key)));
    EXPECT_EQ(takeLog(), std::vector<std::string>{"input pressed +"});
    // The hidden large keypad has the same delegate.
    auto* largeKey = input->keypad->largeKeypadView()->fixedKeypadContainer()->viewWithTag(14);
    ASSERT_NE(largeKey, nullptr);
    // A hidden button can't be tapped like a visible one, so the event is sent to it directly.
    dynamic_cast<platform::Button*>(largeKey)->sendActionsForControlEvents(platform::ControlEvents::touchUpInside);
    EXPECT_EQ(takeLog(), std::vector<std::string>{"input pressed %5Cfrac%7B%7D%7B%7D"});
    EXPECT_TRUE(solution->keypad->smallKeypadView()->isVerify());
    EXPECT_TRUE(solution->keypad->largeKeypadView()->isVerify());
    EXPECT_FALSE(input->keypad->largeKeypadView()->isVerify());
    // Keeps the unsigned size() - 2 below from wrapping round when too few entries were logged.
    ASSERT_GE(networking.logs.size(), 2u);
    EXPECT_EQ(networking.logs[networking.logs.size() - 2].info2, "Fixed_+");
    // The log has the LaTeX unencoded with each backslash doubled, while the delegate got the same
    // key percent-encoded.
    EXPECT_EQ(networking.logs.back().info2, "Fixed_\\\\frac{}{}");
}

TEST_F(KeypadContainerTest, AContainerThatIsNotOnShowIsNotClosedByOthers) {
    auto shown = show({.name = "shown"});
    auto hidden = makeHost({.name = "hidden"});
    // Loads the view without putting it in a window, so this container never appears. It can open,
    // but it neither closes others nor is closed by them.
    hidden->loadViewIfNeeded();
    hidden->keypad->openKeypad();
    EXPECT_TRUE(hidden->keypad->isKeypadOpen());
    shown->keypad->openKeypad();
    EXPECT_TRUE(hidden->keypad->isKeypadOpen());
    EXPECT_TRUE(shown->keypad->isKeypadOpen());

    // Once it leaves the screen a container stops listening.
    shown->keypad->beginAppearanceTransition(false, false);
    shown->keypad->endAppearanceTransition();
    platform::NotificationCenter::defaultCenter().post(CompleteKeypadViewController::CloseOpenKeypadsNotification);
    EXPECT_TRUE(shown->keypad->isKeypadOpen());
    // The clock has stood still since both openings, so this lets their slides finish before the
    // test ends.
    ui.advance(300ms);
}

TEST_F(KeypadContainerTest, TheToggleButtonLogsAndOpensOrCloses) {
    auto host = show();
    auto* toggle = host->keypad->keypadToggleButton();
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(platform::uitest::tap(*toggle));
    EXPECT_TRUE(host->keypad->isKeypadOpen());
    ui.advance(300ms);
    ASSERT_TRUE(platform::uitest::tap(*toggle));
    EXPECT_FALSE(host->keypad->isKeypadOpen());
    ui.advance(300ms);
    // One entry for each tap: the button logs what the tap is about to do, "Open" from closed and
    // "Close" from open.
    ASSERT_EQ(networking.logs.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& entry = networking.logs[i];
        EXPECT_EQ(entry.type, norvalix::LogActivityType::pad);
        EXPECT_EQ(entry.info1, i == 0 ? "Open" : "Close");
        EXPECT_EQ(entry.info2, "");
        EXPECT_EQ(entry.initialQuery, "");
        EXPECT_EQ(entry.responseTimeMs, 0);
        EXPECT_FALSE(entry.offline);
        EXPECT_FALSE(entry.cached);
    }
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"host willOpen", "host didOpen", "host willClose", "host didClose"}));
}

TEST_F(KeypadContainerTest, AnInjectedViewFillsTheTargetAndMovesTheClosedKeypadFurther) {
    auto host = show();
    auto accessory = std::make_shared<platform::View>(platform::Rect{0, 0, 375, 44});
    host->keypad->injectViewWithViewToInject(accessory);
    EXPECT_EQ(accessory->superview(), host->keypad->view()->subviews()[0].get());
    EXPECT_DOUBLE_EQ(host->keypad->injectedViewHeight(), 44);
    // The injected height joins the distance to hide: 400.875 + 44 = 444.875. Without it the top
    // 44 of the area would be left that much nearer to the screen.
    EXPECT_DOUBLE_EQ(host->bottom->constant(), -400.875 - 44);
}

TEST_F(KeypadContainerTest, TheScreenStaysStillOnceLaidOut) {
    auto host = show();
    // A layout pass that asked for another would keep the main queue busy for ever.
    ui.pump();
    // The first pump lets pending layout settle, so a change counted during the second one means
    // that the screen keeps invalidating itself.
    const auto changes = ui.window().changeCount();
    ui.pump();
    EXPECT_EQ(ui.window().changeCount(), changes);
    EXPECT_TRUE(ui.faults().empty());
}

}  // namespace
