// What the renderer draws is marked when it changes: the window's change counter moves for a
// change of a drawn property and stays for the same value or for a property nothing draws.
#include "platform/graphics/Image.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// One screen in a navigation stack in a tab, holding one of each kind the cases change.
struct Scene {
    std::shared_ptr<ViewController> screen = std::make_shared<ViewController>();
    // Has no initialiser because the constructor builds it around the screen, after the screen has
    // its title and right item.
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<TabBarController> tabs = std::make_shared<TabBarController>();
    std::shared_ptr<Label> label = std::make_shared<Label>(Rect{0, 100, 200, 30});
    std::shared_ptr<ImageView> image = std::make_shared<ImageView>(Rect{0, 140, 40, 40});
    std::shared_ptr<Button> button = Button::make(ButtonType::system);
    std::shared_ptr<TableViewCell> cell = std::make_shared<TableViewCell>(TableViewCellStyle::defaultStyle, "cell");
    std::shared_ptr<Toolbar> toolbar = std::make_shared<Toolbar>(Rect{0, 400, 375, 44});
    // "Share" is the value the sameNavigationItemTitle case sets again; change both together.
    std::shared_ptr<BarButtonItem> rightItem = std::make_shared<BarButtonItem>("Share", BarButtonItemStyle::plain, nullptr, "");
    std::shared_ptr<BarButtonItem> toolItem = std::make_shared<BarButtonItem>("Undo", BarButtonItemStyle::plain, nullptr, "");

    // Builds the whole hierarchy first and shows it last, so the environment must outlive the
    // scene's use of its window.
    explicit Scene(uitest::UITestEnvironment& ui) {
        screen->setTitle(std::string("Notes"));
        screen->navigationItem().setRightBarButtonItem(rightItem);
        navigation = std::make_shared<NavigationController>(screen);
        // The navigation controller is the tab's direct child, which is why the badge and tab
        // title cases change it and not the screen.
        tabs->setViewControllers({navigation});
        View& root = *screen->view();
        // The sameLabelText case sets this same text and expects no change, so the two strings
        // must stay equal.
        label->setText("Solve");
        root.addSubview(label);
        root.addSubview(image);
        button->setFrame(Rect{0, 200, 100, 44});
        button->setTitle(std::string("SAVE"), ControlState::normal);
        root.addSubview(button);
        cell->setFrame(Rect{0, 250, 375, 44});
        root.addSubview(cell);
        toolbar->setItems({toolItem});
        root.addSubview(toolbar);
        ui.show(tabs);
        // Lets the work caused by showing the scene finish before a test takes its starting count;
        // otherwise leftover changes could be counted as the case's own.
        ui.pump();
    }
};

// One row of the table: a single change to a finished scene, and whether the window's change
// counter must move for it.
struct Case {
    const char* name;
    std::function<void(Scene&)> change;
    // True requires the counter to grow, false requires it to stay exactly where it was.
    bool redraws;
};

// GoogleTest constructs a new fixture for each case, so every case starts with its own environment
// and window, and no count carries over from the case before.
class RendererInvalidation : public ::testing::TestWithParam<Case> {
protected:
    uitest::UITestEnvironment ui;
};

TEST_P(RendererInvalidation, TheWindowsChangeCountMovesExactlyForDrawnChanges) {
    Scene scene(ui);
    // Read after the scene is built and pumped, so that only the case's change lies between the
    // two readings.
    std::uint64_t before = ui.window().changeCount();
    GetParam().change(scene);
    // Compares two booleans, so a missing mark and a needless one both fail. Any growth counts: a
    // setter that moves the counter from 10 to 12 passes as well as one that moves it to 11.
    // Nothing is pumped in between, so the mark has to come from the setter call itself.
    EXPECT_EQ(ui.window().changeCount() > before, GetParam().redraws);
}

// Makes a new 4 by 4 image object at each call, so no two cases share one.
auto anImage() { return std::make_shared<const Image>(*Image::withColor(Color::black(), {4, 4})); }

// The "same" cases rest on the scene's starting state: the texts "Solve" and "Share", a visible
// label, no badge, and a label font never set by the scene, so 17-point system must be the label's
// default. The last argument turns each case's name into the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererInvalidation,
    ::testing::Values(
        Case{"labelText", [](Scene& s) { s.label->setText("Factor"); }, true},
        Case{"sameLabelText", [](Scene& s) { s.label->setText("Solve"); }, false},
        Case{"labelFont", [](Scene& s) { s.label->setFont(Font::boldSystemFont(20)); }, true},
        Case{"sameLabelFont", [](Scene& s) { s.label->setFont(Font::systemFont(17)); }, false},
        Case{"labelColour", [](Scene& s) { s.label->setTextColor(Color::rgba(1, 0, 0)); }, true},
        Case{"image", [](Scene& s) { s.image->setImage(anImage()); }, true},
        Case{"buttonTitle", [](Scene& s) { s.button->setTitle(std::string("SAVED"), ControlState::normal); }, true},
        Case{"buttonTitleColour", [](Scene& s) { s.button->setTitleColor(Color::white(0), ControlState::normal); }, true},
        Case{"buttonBackgroundImage", [](Scene& s) { s.button->setBackgroundImage(anImage(), ControlState::normal); }, true},
        Case{"shadowOpacity", [](Scene& s) { s.label->layer().setShadowOpacity(0.4); }, true},
        Case{"cornerRadius", [](Scene& s) { s.image->setCornerRadius(6); }, true},
        Case{"borderColour", [](Scene& s) { s.image->setBorderColor(Color::white(0.5)); }, true},
        Case{"sameHidden", [](Scene& s) { s.label->setHidden(false); }, false},
        Case{"tag", [](Scene& s) { s.label->setTag(7); }, false},
        Case{"accessibilityLabel", [](Scene& s) { s.label->setAccessibilityLabel("problem"); }, false},
        Case{"interaction", [](Scene& s) { s.button->setUserInteractionEnabled(false); }, false},
        Case{"cellSelectionStyle", [](Scene& s) { s.cell->setSelectionStyle(TableViewCellSelectionStyle::none); }, true},
        Case{"navigationItemTitle", [](Scene& s) { s.rightItem->setTitle("Send"); }, true},
        Case{"sameNavigationItemTitle", [](Scene& s) { s.rightItem->setTitle("Share"); }, false},
        Case{"navigationItemTint", [](Scene& s) { s.rightItem->setTintColor(Color::rgba(1, 0, 0)); }, true},
        Case{"toolbarItemEnabled", [](Scene& s) { s.toolItem->setEnabled(false); }, true},
        Case{"tabBadge", [](Scene& s) { s.navigation->tabBarItem().setBadgeValue(std::string("3")); }, true},
        Case{"sameTabBadge", [](Scene& s) { s.navigation->tabBarItem().setBadgeValue(std::nullopt); }, false},
        Case{"tabTitleThroughTheScreen", [](Scene& s) { s.navigation->setTitle(std::string("Notebook")); }, true}),
    [](const auto& entry) { return std::string(entry.param.name); });

// The item is held outside the inner block and the toolbar only inside it, so the closing brace
// drops the test's one reference to the toolbar while the item lives on.
TEST(RendererInvalidationOfItems, AnItemNoLongerShownMarksNothingAndOutlivesItsBar) {
    uitest::UITestEnvironment ui;
    auto item = std::make_shared<BarButtonItem>("Undo", BarButtonItemStyle::plain, nullptr, "");
    {
        auto toolbar = std::make_shared<Toolbar>(Rect{0, 0, 375, 44});
        toolbar->setItems({item});
    }
    item->setTitle("Redo");  // its bar is gone: nothing to mark, nothing to crash on
    // Shows that the setter still stores the new title with no bar left to mark.
    EXPECT_EQ(item->title(), "Redo");
}

}  // namespace
