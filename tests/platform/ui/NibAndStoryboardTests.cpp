/*
 * Checks how screens are built from registered descriptions. A nib is a function that makes views
 * and connects them by name to the outlets and actions its owner has defined; loading the screen
 * runs it, then wakes the objects, and `viewDidLoad` finds the outlets set. A storyboard maps
 * scene names to factories and links them by segues, which prepare the new controller before it is
 * shown. Mistakes in either do not stop the program: they are collected as faults in the
 * `UITestEnvironment`, where the tests read them in order.
 */
#include "platform/ui/Button.hpp"
#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A label subclass that nibs know by name and that records its awakening.
class AwakeLabel : public Label {
public:
    void awakeFromNib() override {
        // Records the state at this moment. Looking at the superview after loading would not show
        // whether the tree was complete when the label was woken.
        awoken = true;
        // Everything of the nib is connected by now.
        sawSuperview = superview() != nullptr;
    }
    bool awoken = false;
    bool sawSuperview = false;
};

// The owner side of a nib. The name handed to the base class selects the nib, and the strings
// given to the definitions are the ones a builder must use.
class LoginScreen : public ViewController {
public:
    LoginScreen() : ViewController("LoginScreen") {
        defineOutlet("titleLabel", titleLabel);
        defineOutlet("sendButton", sendButton);
        // An outlet is required unless marked like this: a nib that leaves out `footer` raises no
        // fault, while one that leaves out `sendButton` does.
        defineOutlet("footer", footer, OutletUse::optional);
        defineAction("send", &LoginScreen::send);
    }
    // Keeps what was true during the call, so the test can tell outlets set in time from outlets
    // set later.
    void viewDidLoad() override { loadedWithOutlets = titleLabel && sendButton; }
    void send() { ++sends; }

    std::shared_ptr<Label> titleLabel;
    std::shared_ptr<Button> sendButton;
    std::shared_ptr<Label> footer;
    bool loadedWithOutlets = false;
    int sends = 0;
};

class Nibs : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs after `ui` has been constructed, so this registration falls within what the
        // environment undoes, and has to be made again for the next test.
        ClassRegistry::registerClass<AwakeLabel>("AwakeLabel");
    }
    uitest::UITestEnvironment ui;
};

TEST_F(Nibs, ANibBuildsTheTreeConnectsOutletsAndActionsThenAwakesEveryObject) {
    // The builder is stored here and runs when the screen loads its view. It must be registered
    // before `show`.
    Nib::registerNib("LoginScreen", [](NibContext& nib) {
        auto root = nib.topLevel(nib.make<View>());
        root->setFrame(Rect{0, 0, 320, 480});
        // The code asks for a `Label` and the registry supplies the subclass of that name, so the
        // builder needs to know just the base type. The cast further down proves which class was
        // made.
        auto title = nib.make<Label>("AwakeLabel");
        title->setText("SIGN_IN");
        auto button = nib.make<Button>();
        button->setTitle("SEND", ControlState::normal);
        root->addSubview(title);
        root->addSubview(button);
        nib.outlet("view", root);
        nib.outlet("titleLabel", title);
        nib.outlet("sendButton", button);
        // The action is given by name and has no target: the nib's owner supplies the method it
        // defined under "send".
        nib.action(*button, ControlEvents::touchUpInside, "send");
    });
    auto screen = std::make_shared<LoginScreen>();
    ui.show(screen);

    EXPECT_TRUE(screen->loadedWithOutlets) << "outlets are set before viewDidLoad";
    auto* awake = dynamic_cast<AwakeLabel*>(screen->titleLabel.get());
    ASSERT_NE(awake, nullptr) << "the nib made the registered subclass";
    EXPECT_TRUE(awake->awoken);
    EXPECT_TRUE(awake->sawSuperview);
    // The screen's view is expected to fill the window, so it is compared with the window's bounds
    // rather than with the 320 x 480 of the builder.
    EXPECT_EQ(screen->view()->frame(), ui.window().bounds());
    EXPECT_THAT(screen->sendButton->actionsForTarget(screen.get(), ControlEvents::touchUpInside), ElementsAre("send"));
    // Goes the whole way from a touch through the button to `send`, where the check before it
    // looks at the connection alone.
    EXPECT_TRUE(uitest::tap(*screen->sendButton));
    EXPECT_EQ(screen->sends, 1);
    EXPECT_THAT(ui.faults(), IsEmpty()) << "the optional outlet may stay unconnected";
}

struct NibFault {
    const char* name;
    // Left empty for the case in which no nib is registered at all.
    std::function<void(NibContext&)> builder;
    // A piece of the expected fault. The screen's name is checked separately in the test.
    const char* message;
};

// `Nibs` already derives from `::testing::Test`, so the parameter comes in through the interface
// class; `TestWithParam` would bring in a second `Test` base.
class NibFaults : public Nibs, public ::testing::WithParamInterface<NibFault> {};

TEST_P(NibFaults, APackagingFaultIsReportedAndTheScreenStillLoads) {
    if (GetParam().builder) Nib::registerNib("LoginScreen", GetParam().builder);
    auto screen = std::make_shared<LoginScreen>();
    ui.show(screen);
    // A faulty nib, or none, must still leave the controller with a view.
    EXPECT_TRUE(screen->isViewLoaded());
    ASSERT_FALSE(ui.faults().empty());
    // Looks at the first fault, so a builder must not cause a different one before the one its row
    // is about.
    EXPECT_THAT(ui.faults()[0], HasSubstr(GetParam().message));
    EXPECT_THAT(ui.faults()[0], HasSubstr("LoginScreen"));
}

// Returns a builder that connects the view and the required outlets, less the one named. A name
// that matches neither outlet leaves both connected.
auto completeExcept(const std::string& skipped) {
    // Captured by value, because the builder runs long after the argument of this function has
    // gone.
    return [skipped](NibContext& nib) {
        auto root = nib.topLevel(nib.make<View>());
        nib.outlet("view", root);
        if (skipped != "titleLabel") nib.outlet("titleLabel", nib.make<Label>());
        if (skipped != "sendButton") nib.outlet("sendButton", nib.make<Button>());
    };
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NibFaults,
    ::testing::Values(
        NibFault{"missingNib", {}, "nib \"LoginScreen\" is not in the bundle"},
        NibFault{"unconnectedOutlet", completeExcept("sendButton"), "left outlet \"sendButton\" of its owner unconnected"},
        NibFault{"unknownOutlet",
                 [](NibContext& nib) {
                     // Connects the required outlets first, so the unknown name is the one thing
                     // wrong with this nib.
                     completeExcept("")(nib);
                     nib.outlet("emailField", nib.make<Label>());
                 },
                 "outlet \"emailField\" does not exist"},
        NibFault{"wrongOutletType",
                 [](NibContext& nib) {
                     auto root = nib.topLevel(nib.make<View>());
                     nib.outlet("view", root);
                     // A button offered to a label's outlet is refused with a fault. The next line
                     // then connects a real label, so the outlet does not also count as
                     // unconnected.
                     nib.outlet("titleLabel", nib.make<Button>());
                     nib.outlet("titleLabel", nib.make<Label>());
                     nib.outlet("sendButton", nib.make<Button>());
                 },
                 "cannot hold"},
        NibFault{"unknownClass",
                 [](NibContext& nib) {
                     completeExcept("")(nib);
                     // The result is not needed: asking for a class name the registry does not
                     // know is what raises the fault.
                     nib.make<Label>("NoSuchLabel");
                 },
                 "class \"NoSuchLabel\" is not registered"},
        NibFault{"unknownAction",
                 [](NibContext& nib) {
                     completeExcept("")(nib);
                     auto b = nib.make<Button>();
                     nib.action(*b, ControlEvents::touchUpInside, "missingAction");
                 },
                 "action \"missingAction\""}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Nibs, RegistrationsMadeInATestAreGoneInTheNext) {
    // The environment keeps the registries as they were before the test began.
    EXPECT_FALSE(Nib::isRegistered("LoginScreen"));
    // Still true in this test because `SetUp` has just registered the class again, whereas nothing
    // here registers the nib.
    EXPECT_TRUE(ClassRegistry::isRegistered("AwakeLabel"));
}

// --- Storyboards

class Detail : public ViewController {
public:
    std::string payload;
};

// The source of the segues. It notes which ones were prepared and by which sender, and its answer
// to whether a triggered segue may run can be switched off.
class Home : public ViewController {
public:
    void prepareForSegue(StoryboardSegue& segue, Responder* sender) override {
        prepared.push_back(segue.identifier);
        preparedSender = sender;
        // The destination exists by now but is not yet on show, so this is the place to hand it
        // data. Another kind of destination is left as it is.
        if (auto* detail = dynamic_cast<Detail*>(segue.destination.get())) detail->payload = "x^2";
    }
    bool shouldPerformSegueWithIdentifier(const std::string&, Responder*) override { return allowTriggered; }
    std::vector<std::string> prepared;
    Responder* preparedSender = nullptr;
    bool allowTriggered = true;
};

class Storyboards : public ::testing::Test {
protected:
    void SetUp() override {
        StoryboardDefinition main;
        main.initialScene = "nav";
        // Calls back into the board for its root. "home" may be defined further down, since the
        // factory runs when the scene is instantiated, not when it is defined.
        main.scene("nav", [](Storyboard& board) {
            return std::make_shared<NavigationController>(board.instantiateViewController("home"));
        });
        // Three segues lead to the same scene and differ in kind. The fourth names a scene that is
        // not defined; registering it raises no fault, performing it does.
        main.scene("home", [](Storyboard&) { return std::make_shared<Home>(); })
            .segue("showDetail", "detail", SegueKind::show)
            .segue("presentDetail", "detail", SegueKind::presentModally)
            .segue("embedDetail", "detail", SegueKind::embed)
            .segue("toNowhere", "missingScene", SegueKind::show);
        main.scene("detail", [](Storyboard&) { return std::make_shared<Detail>(); });
        Storyboard::registerStoryboard("Main", main);
    }

    // Returns a plain pointer and stores another in `navigation`. Neither keeps its controller
    // alive: they hold while the environment has the stack on show. The result is null if the top
    // controller is not a `Home`, which the first test checks.
    Home* showInitial() {
        auto board = Storyboard::named("Main");
        auto nav = std::dynamic_pointer_cast<NavigationController>(board->instantiateInitialViewController());
        ui.show(nav);
        navigation = nav.get();
        return dynamic_cast<Home*>(nav->topViewController());
    }

    uitest::UITestEnvironment ui;
    NavigationController* navigation = nullptr;
};

TEST_F(Storyboards, AShowSeguePreparesTheDestinationThenPushesIt) {
    Home* home = showInitial();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->storyboard()->name(), "Main");
    EXPECT_EQ(home->storyboardIdentifier(), "home");
    Button sender;
    home->performSegueWithIdentifier("showDetail", &sender);
    EXPECT_THAT(home->prepared, ElementsAre("showDetail"));
    EXPECT_EQ(home->preparedSender, &sender);
    // The pushed controller is already on top when the call returns, so no waiting is needed.
    auto* detail = dynamic_cast<Detail*>(navigation->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->payload, "x^2") << "prepare ran before the push";
    EXPECT_EQ(detail->storyboard(), home->storyboard());
}

TEST_F(Storyboards, ModalAndEmbedSeguesPresentOrAddAChild) {
    Home* home = showInitial();
    home->performSegueWithIdentifier("presentDetail", nullptr);
    auto* presented = dynamic_cast<Detail*>(home->presentedViewController());
    ASSERT_NE(presented, nullptr);
    EXPECT_EQ(presented->payload, "x^2");
    // Takes the presented screen away, so the embedding below starts with `home` uncovered.
    home->dismissViewControllerAnimated(false);

    home->performSegueWithIdentifier("embedDetail", nullptr);
    ASSERT_EQ(home->childViewControllers().size(), 1u);
    EXPECT_TRUE(home->childViewControllers()[0]->view()->isDescendantOf(home->view()));
    EXPECT_EQ(home->childViewControllers()[0]->appearanceState(), AppearanceState::appeared)
        << "a child whose view enters a screen on show appears with it";
}

// `triggerSegue` stands for the user's tap and asks `shouldPerformSegueWithIdentifier`; a refusal
// returns false and nothing is prepared. `performSegueWithIdentifier` is the program's own request
// and goes ahead despite the same refusal.
TEST_F(Storyboards, OnlyAUserTriggeredSegueAsksTheSource) {
    Home* home = showInitial();
    home->allowTriggered = false;
    EXPECT_FALSE(home->storyboard()->triggerSegue(*home, "showDetail", nullptr));
    EXPECT_TRUE(home->prepared.empty());
    home->performSegueWithIdentifier("showDetail", nullptr);
    EXPECT_THAT(home->prepared, ElementsAre("showDetail"));
}

TEST_F(Storyboards, MissingStoryboardsScenesAndSeguesAreReported) {
    EXPECT_EQ(Storyboard::named("Settings"), nullptr);
    Home* home = showInitial();
    home->performSegueWithIdentifier("noSuchSegue", nullptr);
    home->performSegueWithIdentifier("toNowhere", nullptr);
    EXPECT_EQ(home->storyboard()->instantiateViewController("ghost"), nullptr);
    // One fault for each failed request, in the order they were made. An exact count also shows
    // that building the initial scene reported nothing.
    ASSERT_EQ(ui.faults().size(), 4u);
    EXPECT_THAT(ui.faults()[0], HasSubstr("storyboard \"Settings\""));
    EXPECT_THAT(ui.faults()[1], HasSubstr("no segue \"noSuchSegue\""));
    EXPECT_THAT(ui.faults()[2], HasSubstr("no scene \"missingScene\""));
    EXPECT_THAT(ui.faults()[3], HasSubstr("no scene \"ghost\""));
    // "toNowhere" is a defined segue, but its destination cannot be made, so the source is not
    // asked to prepare and the stack keeps its single controller.
    EXPECT_TRUE(home->prepared.empty());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
