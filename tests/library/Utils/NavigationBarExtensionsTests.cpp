/*
 * Checks how a screen's navigation bar is dressed: its colours, its left button, what that button
 * does and what the title shows. The fixture shows a navigation controller holding one root
 * screen, and most tests push a screen of their own above it before calling the helpers. A table
 * of looks runs the same checks on the main and the pop-up variant. Order matters: set-up needs a
 * screen that is already in a navigation controller, and replacing the back action needs a left
 * button that is already there. Taps go through the button's target and named action, so the tests
 * see the resulting stack or counter and not just the stored settings.
 */
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "Classes/Utils/NavigationBarExtensions.hpp"

#include "platform/graphics/Image.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using platform::uitest::UITestEnvironment;

// A screen with actions of its own, as the screens that take over their back button have.
class CountingScreen : public platform::ViewController {
public:
    CountingScreen() {
        // Actions are looked up by name, so each method is registered under the string that the
        // tests hand to the helpers and buttons.
        defineAction("confirmLeavePage", &CountingScreen::confirmLeavePage);
        defineAction("oldAction", &CountingScreen::oldAction);
    }
    int confirmations = 0;
    int oldActions = 0;

private:
    void confirmLeavePage() { ++confirmations; }
    void oldAction() { ++oldActions; }
};

// A screen whose class answers the left button's action itself.
class OwnPopScreen : public platform::ViewController {
public:
    // This is the very name the library gives its left button's action, so the two compete and the
    // test can see which one runs.
    OwnPopScreen() { defineAction("popCurrentViewController", &OwnPopScreen::ownPop); }
    int ownPops = 0;

private:
    void ownPop() { ++ownPops; }
};

// Gives null when the bundle has no such image. Otherwise the result owns a copy, and tests
// compare it by value with the image on a button.
std::shared_ptr<const platform::Image> bundleImage(const std::string& name) {
    auto image = platform::Image::named(name, norvalix::NorvalixUIBundle(), platform::Screen::main().scale());
    return image ? std::make_shared<const platform::Image>(*image) : nullptr;
}

// What one set-up function is expected to leave behind. The function is held as a pointer, so a
// test can loop over the variants with one body.
struct Look {
    const char* name;
    void (*setup)(platform::ViewController&);
    // The bar's background colour, while tint below colours its contents and is also passed on to
    // the title view.
    platform::Color barTint;
    platform::Color tint;
    // Name of the left button's image in the library bundle.
    const char* image;
    bool accessibilityElement;
    const char* accessibilityLabel;
};

// The order counts: the right-to-left test takes entry 0 as the arrow that mirrors and entry 1 as
// the cross that does not.
const Look looks[] = {
    {"main", &norvalix::setupNavigationControllerHeader, norvalix::colorFrom("#DE2745"), platform::Color::white(1),
     "BackBtn", false, ""},
    {"pop-up", &norvalix::setupNavigationControllerHeaderPopup, platform::Color::white(1),
     norvalix::colorFrom("#4f4f4f"), "ic_close_white.png", true, "CLOSE_POPUP"},
};

class NavigationBarExtensionsTest : public ::testing::Test {
protected:
    // The root is the only screen on the stack when a test begins, so a stack size of 1 means
    // "back at the root" and 2 means that one pushed screen is still there.
    void SetUp() override {
        root_ = std::make_shared<platform::ViewController>();
        navigation_ = std::make_shared<platform::NavigationController>(root_);
        ui_.show(navigation_);
    }

    // Declared first, so it is built before the two controllers and destroyed after the fixture
    // has let go of them.
    UITestEnvironment ui_;
    std::shared_ptr<platform::ViewController> root_;
    std::shared_ptr<platform::NavigationController> navigation_;
};

TEST_F(NavigationBarExtensionsTest, TheLeftButtonImagesAreInTheLibraryBundle) {
    for (const char* name : {"BackBtn", "ic_close_white.png", "logo.png"}) {
        SCOPED_TRACE(name);
        auto image = bundleImage(name);
        ASSERT_NE(image, nullptr);
        EXPECT_DOUBLE_EQ(image->scale(), platform::Screen::main().scale());
        // White ink on a transparent ground.
        bool white = false;
        // Both loops also test the flag, so the search ends at the first white pixel.
        for (int y = 0; y < image->pixelHeight() && !white; ++y) {
            for (int x = 0; x < image->pixelWidth() && !white; ++x) {
                platform::Color c = image->pixel(x, y);
                // The alpha must be high too: a faint white pixel does not count as ink.
                white = c.alpha > 0.9 && c.red > 0.9 && c.green > 0.9 && c.blue > 0.9;
            }
        }
        EXPECT_TRUE(white);
        // The corner pixel stands for the ground around the drawing.
        EXPECT_DOUBLE_EQ(image->pixel(0, 0).alpha, 0.0);
    }
}

TEST_F(NavigationBarExtensionsTest, ARootScreenGetsTheBarColoursButNoLeftButton) {
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        auto title = std::make_shared<platform::Label>();
        root_->navigationItem().setTitleView(title);
        // Switched on in every pass, so the check below proves that the set-up switched it off and
        // does not merely read a default or the previous look's result.
        navigation_->navigationBar().setTranslucent(true);

        look.setup(*root_);

        const platform::NavigationBar& bar = navigation_->navigationBar();
        EXPECT_EQ(bar.barTintColor(), std::optional<platform::Color>(look.barTint));
        EXPECT_EQ(bar.tintColor(), look.tint);
        EXPECT_FALSE(bar.isTranslucent());
        EXPECT_EQ(title->tintColor(), look.tint);
        // There is nothing below the root to go back to, so the set-up must stop at the colours
        // and leave the item's buttons untouched.
        EXPECT_EQ(root_->navigationItem().leftBarButtonItem(), nullptr);
        EXPECT_FALSE(root_->navigationItem().hidesBackButton());
    }
}

TEST_F(NavigationBarExtensionsTest, APushedScreenGetsALeftButtonThatPopsIt) {
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        auto screen = std::make_shared<platform::ViewController>();
        navigation_->pushViewController(screen, false);
        ui_.pump();

        look.setup(*screen);

        auto left = screen->navigationItem().leftBarButtonItem();
        ASSERT_NE(left, nullptr);
        // The platform's own back button has to go, or it would compete with the custom one.
        EXPECT_TRUE(screen->navigationItem().hidesBackButton());
        EXPECT_EQ(left->style(), platform::BarButtonItemStyle::plain);
        // A plain ViewController does not answer this action by itself, as the test outside a
        // navigation controller shows. The set-up therefore has to supply it as well as the
        // button, or the tap below would find nothing to call.
        EXPECT_EQ(left->target(), screen.get());
        EXPECT_EQ(left->action(), "popCurrentViewController");
        ASSERT_NE(left->image(), nullptr);
        // Compared by value: the button need not hold the same image object as the bundle lookup.
        EXPECT_EQ(*left->image(), *bundleImage(look.image));
        EXPECT_EQ(left->isAccessibilityElement(), look.accessibilityElement);
        EXPECT_EQ(left->accessibilityLabel(), look.accessibilityLabel);

        ASSERT_TRUE(platform::uitest::tap(*left));
        ui_.pump();
        // The stack goes from two screens to one, which also leaves the next look with only the
        // root.
        ASSERT_EQ(navigation_->viewControllers().size(), 1u);
        EXPECT_EQ(navigation_->topViewController(), root_.get());
    }
}

// In a right-to-left bar the left button sits on the right: the back arrow turns round to point
// there, the close cross stays as it is.
TEST_F(NavigationBarExtensionsTest, TheBackArrowTurnsRoundInARightToLeftBar) {
    struct Case {
        // A reference into the looks table, which outlives the cases.
        const Look& look;
        platform::LayoutDirection direction;
        platform::ImageOrientation orientation;
    };
    const Case cases[] = {
        {looks[0], platform::LayoutDirection::leftToRight, platform::ImageOrientation::up},
        {looks[0], platform::LayoutDirection::rightToLeft, platform::ImageOrientation::upMirrored},
        {looks[1], platform::LayoutDirection::rightToLeft, platform::ImageOrientation::up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.look.name) + (c.direction == platform::LayoutDirection::rightToLeft ? " rtl" : " ltr"));
        // Set before the helper runs, since the button's image is examined as the set-up leaves
        // it, with no later change of direction.
        platform::Application::shared().setUserInterfaceLayoutDirection(c.direction);
        auto screen = std::make_shared<platform::ViewController>();
        navigation_->pushViewController(screen, false);
        c.look.setup(*screen);
        auto left = screen->navigationItem().leftBarButtonItem();
        ASSERT_NE(left, nullptr);
        ASSERT_NE(left->image(), nullptr);
        EXPECT_EQ(left->image()->orientation(), c.orientation);
        // Only the orientation may differ from the bundle's image. The pixels are either shared
        // with it or equal to it, so a mirrored copy of the drawing would fail here.
        EXPECT_TRUE(left->image()->sharesPixelsWith(*bundleImage(c.look.image)) ||
                    left->image()->argb() == bundleImage(c.look.image)->argb());
        // Takes the screen off again, so each case pushes onto the bare root.
        navigation_->popToRootViewControllerAnimated(false);
    }
    // The application object is shared by all tests in the process, so the direction has to be put
    // back for those that follow.
    platform::Application::shared().setUserInterfaceLayoutDirection(platform::LayoutDirection::leftToRight);
}

// Without a navigation controller each of the helpers must do nothing, including the direct pop,
// which has no stack to work on.
TEST_F(NavigationBarExtensionsTest, OutsideANavigationControllerNothingChanges) {
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        auto alone = std::make_shared<platform::ViewController>();
        look.setup(*alone);
        norvalix::setBackButtonPopup(*alone);
        norvalix::popCurrentViewController(*alone);
        EXPECT_EQ(alone->navigationItem().leftBarButtonItem(), nullptr);
        EXPECT_FALSE(alone->navigationItem().hidesBackButton());
        // The pop action must not be added either: a screen that was not set up stays exactly as
        // it was.
        EXPECT_FALSE(alone->respondsTo("popCurrentViewController"));
    }
}

TEST_F(NavigationBarExtensionsTest, AScreenThatAnswersThePopActionItselfKeepsItsOwn) {
    auto screen = std::make_shared<OwnPopScreen>();
    navigation_->pushViewController(screen, false);
    // The set-up still adds its button here; it only must not put its own pop action over the one
    // the class defines.
    norvalix::setupNavigationControllerHeader(*screen);

    ASSERT_TRUE(platform::uitest::tap(*screen->navigationItem().leftBarButtonItem()));
    ui_.pump();
    EXPECT_EQ(screen->ownPops, 1);
    // Root and screen are both still there, so the tap ran the screen's action and not the
    // library's pop as well.
    EXPECT_EQ(navigation_->viewControllers().size(), 2u);
}

TEST_F(NavigationBarExtensionsTest, PopCurrentViewControllerPopsOnlyAboveTheRoot) {
    auto screen = std::make_shared<platform::ViewController>();
    navigation_->pushViewController(screen, false);
    norvalix::popCurrentViewController(*screen);
    ASSERT_EQ(navigation_->viewControllers().size(), 1u);
    // The second call is made on the root itself, the last screen left, and must not empty the
    // stack.
    norvalix::popCurrentViewController(*root_);
    ASSERT_EQ(navigation_->viewControllers().size(), 1u);
    EXPECT_EQ(navigation_->topViewController(), root_.get());
}

TEST_F(NavigationBarExtensionsTest, HeaderShowsTheLogoWithoutATitleAndALabelOtherwise) {
    using SetHeader = void (*)(platform::ViewController&, const std::optional<std::string>&);
    struct Case {
        const char* name;
        SetHeader set;
        // No title and an empty title differ: nullopt asks for the logo, an empty string for a
        // label without text.
        std::optional<std::string> title;
        platform::Color color;
    };
    const platform::Color grey = norvalix::colorFrom("#4f4f4f");
    const Case cases[] = {
        {"main, no title", &norvalix::setHeader, std::nullopt, platform::Color::white(1)},
        {"main, empty title", &norvalix::setHeader, std::string(), platform::Color::white(1)},
        {"main, title", &norvalix::setHeader, std::string("ACCOUNT_DETAILS"), platform::Color::white(1)},
        {"pop-up, no title", &norvalix::setHeaderPopup, std::nullopt, grey},
        {"pop-up, empty title", &norvalix::setHeaderPopup, std::string(), grey},
        {"pop-up, title", &norvalix::setHeaderPopup, std::string("EMAIL"), grey},
    };
    const platform::Font boldTitle = platform::Font::preferredFont(platform::TextStyle::title2).withTraits(platform::FontTraits::bold);
    // Guards the expected value: if the font could not be made bold, comparing labels with it
    // would prove nothing about boldness.
    ASSERT_TRUE(boldTitle.isBold());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same root, so each call must also replace the title view left by the
        // one before.
        c.set(*root_, c.title);
        auto titleView = root_->navigationItem().titleView();
        ASSERT_NE(titleView, nullptr);
        // Tests whether a title was given, not whether it has text, so the empty-title cases go on
        // to the label checks.
        if (!c.title) {
            auto* logo = dynamic_cast<platform::ImageView*>(titleView.get());
            ASSERT_NE(logo, nullptr);
            ASSERT_NE(logo->image(), nullptr);
            EXPECT_EQ(*logo->image(), *bundleImage("logo.png"));
            continue;
        }
        auto* label = dynamic_cast<platform::Label*>(titleView.get());
        ASSERT_NE(label, nullptr);
        // The text is shown as passed: ACCOUNT_DETAILS reaches the label unchanged, so any
        // translation has to happen before the call.
        EXPECT_EQ(label->text(), *c.title);
        EXPECT_EQ(label->font(), boldTitle);
        EXPECT_EQ(label->textColor(), c.color);
        // Sized to fit its text.
        EXPECT_EQ(label->frame().size, label->sizeThatFits({0, 0}));
        // An empty label has no text to take up room, so a positive width is asked only of the
        // others.
        if (!c.title->empty()) {
            EXPECT_GT(label->frame().size.width, 0);
        }
    }
}

TEST_F(NavigationBarExtensionsTest, ReplacingTheBackActionWithoutALeftButtonChangesNothing) {
    auto screen = std::make_shared<CountingScreen>();
    navigation_->pushViewController(screen, false);
    // No set-up has run, so there is no left button to redirect, and the helper must not create
    // one.
    norvalix::replaceBackButtonAction(*screen, screen.get(), "confirmLeavePage");
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_FALSE(screen->navigationItem().hidesBackButton());
    // The platform's back button still pops.
    ASSERT_TRUE(platform::uitest::tapBack(*navigation_));
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
    EXPECT_EQ(screen->confirmations, 0);
}

TEST_F(NavigationBarExtensionsTest, ReplacingTheBackActionAfterSetUpTakesThePopsPlace) {
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        auto screen = std::make_shared<CountingScreen>();
        navigation_->pushViewController(screen, false);
        // This has to come before the replacement, which only redirects a left button that exists.
        look.setup(*screen);

        norvalix::replaceBackButtonAction(*screen, screen.get(), "confirmLeavePage");

        auto left = screen->navigationItem().leftBarButtonItem();
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->target(), screen.get());
        EXPECT_EQ(left->action(), "confirmLeavePage");
        ASSERT_TRUE(platform::uitest::tap(*left));
        ui_.pump();
        EXPECT_EQ(screen->confirmations, 1);
        // Had the library's pop stayed attached beside the new action, the stack would be down to
        // one here.
        EXPECT_EQ(navigation_->viewControllers().size(), 2u) << "the screen decides whether to leave";
        // The replaced action does not leave the screen, so the test pops it to give the next look
        // a clean stack.
        navigation_->popViewControllerAnimated(false);
    }
}

TEST_F(NavigationBarExtensionsTest, ReplacingTheBackActionOfACustomButtonReplacesOnlyItsTouchUpInsideTargets) {
    auto screen = std::make_shared<CountingScreen>();
    navigation_->pushViewController(screen, false);
    auto button = std::make_shared<platform::Button>(platform::Rect{0, 0, 44, 44});
    // The three registrations separate event from target and action: two targets share
    // touch-up-inside, while the same target and action appear under both events. Only the event
    // may decide what is removed.
    button->addTarget(screen.get(), "oldAction", platform::ControlEvents::touchUpInside);
    button->addTarget(root_.get(), "somethingElse", platform::ControlEvents::touchUpInside);
    button->addTarget(screen.get(), "oldAction", platform::ControlEvents::touchDown);
    auto item = std::make_shared<platform::BarButtonItem>(button);
    screen->navigationItem().setLeftBarButtonItem(item);

    norvalix::replaceBackButtonAction(*screen, screen.get(), "confirmLeavePage");

    // Targets other than the screen lose their touch-up-inside action too.
    EXPECT_TRUE(button->actionsForTarget(root_.get(), platform::ControlEvents::touchUpInside).empty());
    EXPECT_EQ(button->actionsForTarget(screen.get(), platform::ControlEvents::touchUpInside),
              std::vector<std::string>{"confirmLeavePage"});
    EXPECT_EQ(button->actionsForTarget(screen.get(), platform::ControlEvents::touchDown),
              std::vector<std::string>{"oldAction"});
    // With a custom view the button carries the action, so the item's own must stay empty.
    EXPECT_TRUE(item->action().empty()) << "the item itself is left alone";

    // Sends only touch-up-inside, so the surviving touch-down action must not add to oldActions.
    button->sendActionsForControlEvents(platform::ControlEvents::touchUpInside);
    EXPECT_EQ(screen->confirmations, 1);
    EXPECT_EQ(screen->oldActions, 0);
}

}  // namespace
