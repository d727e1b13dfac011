// The drop-down list field: a tap opens its list, a pick selects and shows the option, and the
// searchable flag keeps exactly one tap handling.
#include "Classes/UI/Settings/Controls/DropDownField.hpp"

#include "platform/ui/AlertController.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The fixture places a real field on a shown screen, so that taps reach it through the window as a
// user's would. The tests give the field its options, tap it, answer the list it presents through
// the alert helpers, and read the selection back as index and text. The list is presented as an
// action sheet, which is why the alert helpers find it.
class DropDownFieldTest : public ::testing::Test {
protected:
    DropDownFieldTest() {
        screen = std::make_shared<platform::ViewController>();
        field = std::make_shared<norvalix::DropDownField>(platform::Rect{20, 100, 200, 44});
        screen->view()->addSubview(field);
        ui.show(screen);
    }
    platform::uitest::UITestEnvironment ui;
    std::shared_ptr<platform::ViewController> screen;
    std::shared_ptr<norvalix::DropDownField> field;
};

TEST_F(DropDownFieldTest, ATapOpensTheListAndAPickSelectsAndShowsTheOption) {
    field->setIsSearchable(false);
    field->setOptionArray({"Show steps", "Hide steps", "Step by step"});
    ASSERT_TRUE(platform::uitest::tapCenter(*field));
    EXPECT_FALSE(field->isFirstResponder()) << "not searchable: no keyboard";
    auto* list = platform::uitest::currentAlert(ui.window());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->preferredStyle(), platform::AlertControllerStyle::actionSheet);
    ASSERT_EQ(list->actions().size(), 4u) << "the options and a way out";
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), "Step by step"));
    ui.pump();
    // Indexes count from zero, so the third option is 2.
    EXPECT_EQ(field->selectedIndex(), std::optional<int>(2));
    EXPECT_EQ(field->text(), "Step by step");
}

TEST_F(DropDownFieldTest, SettingTheFlagAgainKeepsExactlyOneTapHandling) {
    // The order covers switching the flag on, switching it off, and setting the value it already
    // has.
    for (bool searchable : {false, true, false, false}) {
        field->setIsSearchable(searchable);
        EXPECT_EQ(field->actionsForTarget(field.get(), platform::ControlEvents::touchUpInside).size(), 1u);
        EXPECT_EQ(field->canBecomeFirstResponder(), searchable);
    }
    field->setOptionArray({"2", "3"});
    ASSERT_TRUE(platform::uitest::tapCenter(*field));
    ASSERT_NE(platform::uitest::currentAlert(ui.window()), nullptr);
    ASSERT_TRUE(platform::uitest::answerAlert(ui.window(), "3"));
    ui.pump();
    // With two handlers on the field, one tap would present two lists, and the second would still
    // be there after the first was answered.
    EXPECT_EQ(platform::uitest::presentedController(ui.window()), nullptr) << "one list, not one a handler";
}

// With two options only 0 and 1 are valid. An index above or below that range clears the
// selection, and the text "Off" goes with it instead of staying behind.
TEST_F(DropDownFieldTest, AnIndexOutsideTheOptionsSelectsNothingAndShowsNoText) {
    field->setOptionArray({"On", "Off"});
    field->setSelectedIndex(1);
    EXPECT_EQ(field->text(), "Off");
    field->setSelectedIndex(5);
    EXPECT_EQ(field->selectedIndex(), std::nullopt);
    EXPECT_EQ(field->text(), "");
    field->setSelectedIndex(-1);
    EXPECT_EQ(field->selectedIndex(), std::nullopt);
}

}  // namespace
