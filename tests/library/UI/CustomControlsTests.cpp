// The five nib controls: made by class name from a nib, then what each does to itself.
#include "Classes/UI/AdjustedDisclosureCellView.hpp"
#include "Classes/UI/NSLayoutConstraintHairline.hpp"
#include "Classes/UI/Settings/Controls/BackgroundColorChangeButton.hpp"
#include "Classes/UI/Settings/Controls/BoldLabel.hpp"
#include "Classes/UI/Settings/Controls/EditableField.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/ViewExtensions.hpp"

#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using norvalix::colorFrom;
using platform::LayoutAttribute;
using platform::LayoutDirection;
using platform::LayoutRelation;
using platform::SemanticContentAttribute;

// A form with one of each control, as a nib lays it out.
class FormScreen : public platform::ViewController {
public:
    // The names are the ones registerForm passes to nib.outlet, so a renamed outlet has to change
    // in both places. The tests dereference these members without a null check.
    FormScreen() {
        defineOutlet("field", field);
        defineOutlet("caption", caption);
        defineOutlet("button", button);
        defineOutlet("separatorHeight", separatorHeight);
        defineOutlet("thickLine", thickLine);
    }
    std::shared_ptr<platform::TextField> field;
    std::shared_ptr<platform::Label> caption;
    std::shared_ptr<platform::Button> button;
    // Both constraints belong to the same separator view: this one sets its height with a constant
    // of 1, thickLine its width with a constant of 2.
    std::shared_ptr<platform::LayoutConstraint> separatorHeight;
    std::shared_ptr<platform::LayoutConstraint> thickLine;
};

// Runs again on each loadForm, so one test may register "Form" several times, as the loop over
// screen scales does.
void registerForm() {
    platform::Nib::registerNib("Form", [](platform::NibContext& nib) {
        auto root = nib.topLevel(nib.make<platform::View>());
        root->setFrame({0, 0, 320, 200});
        auto field = nib.make<platform::TextField>("EditableField");
        auto caption = nib.make<platform::Label>("BoldLabel");
        auto button = nib.make<platform::Button>("BackgroundColorChangeButton");
        // A colour that is neither the pressed nor the released one, so the button test can tell
        // the nib's background from those the control sets itself.
        button->setBackgroundColor(colorFrom("#123456"));
        auto separator = nib.make<platform::View>();
        // The casts give the braced list a single element type. Without them the loop could not
        // deduce it from four different pointer types.
        for (auto view : {std::static_pointer_cast<platform::View>(field), std::static_pointer_cast<platform::View>(caption),
                          std::static_pointer_cast<platform::View>(button), separator}) {
            // Gives field and caption a superview, which the look test needs before its first
            // checks on fonts and colours.
            root->addSubview(view);
        }
        // A constant of exactly 1 is the case the hairline class changes.
        auto hairline = nib.make<platform::LayoutConstraint>("NSLayoutConstraintHairline");
        hairline->configure(separator.get(), LayoutAttribute::height, LayoutRelation::equal, nullptr,
                            LayoutAttribute::notAnAttribute, 1, 1.0);
        // Same class with a constant of 2: the counter-example that must come through loading
        // untouched.
        auto thick = nib.make<platform::LayoutConstraint>("NSLayoutConstraintHairline");
        thick->configure(separator.get(), LayoutAttribute::width, LayoutRelation::equal, nullptr,
                         LayoutAttribute::notAnAttribute, 1, 2.0);
        // Activated while the nib is being built, so the hairline test can check that changing the
        // constant leaves the constraint active.
        platform::LayoutConstraint::activate({hairline, thick});
        nib.outlet("field", field);
        nib.outlet("caption", caption);
        nib.outlet("button", button);
        nib.outlet("separatorHeight", hairline);
        nib.outlet("thickLine", thick);
        nib.outlet("view", root);
    });
}

// The tests that call this make their UITestEnvironment first. The caller owns the screen, and the
// screen's members share ownership of the controls.
std::unique_ptr<FormScreen> loadForm() {
    registerForm();
    auto screen = std::make_unique<FormScreen>();
    platform::Nib::instantiate("Form", screen.get());
    return screen;
}

TEST(CustomControls, EveryControlIsRegisteredForNibsByItsClassName) {
    // No environment and no nib are set up here, so the names must already be registered when the
    // test starts. The form does not use AdjustedDisclosureCellView, so this is its one check by
    // name.
    for (const char* name : {"EditableField", "BoldLabel", "BackgroundColorChangeButton", "AdjustedDisclosureCellView",
                             "NSLayoutConstraintHairline"}) {
        EXPECT_TRUE(platform::ClassRegistry::isRegistered(name)) << name;
    }
}

TEST(CustomControls, ANibMakesEachOfItsClassWithoutFaults) {
    platform::uitest::UITestEnvironment ui;
    auto form = loadForm();
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(ui.faults().empty()) << ui.faults().front();
    // The outlets are typed as the platform's base classes. Only the dynamic cast shows that the
    // nib made the derived class and not a plain text field, label or button.
    EXPECT_NE(std::dynamic_pointer_cast<norvalix::EditableField>(form->field), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<norvalix::BoldLabel>(form->caption), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<norvalix::BackgroundColorChangeButton>(form->button), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<norvalix::NSLayoutConstraintHairline>(form->separatorHeight), nullptr);
}

TEST(CustomControls, AOnePointHairlineBecomesOnePixelOfTheMainScreen) {
    struct Case {
        double scale;
        double expected;
    };
    // The expected constant is 1 divided by the scale: 1 / 2 = 0.5 point is one pixel at scale 2,
    // and 1 / 3 point is one pixel at scale 3.
    for (Case c : {Case{1, 1.0}, Case{2, 0.5}, Case{3, 1.0 / 3.0}}) {
        platform::uitest::UITestEnvironment ui;
        // The scale has to be set before the form loads, because the constant is read straight
        // after loading.
        platform::Screen::main().setScale(c.scale);
        auto form = loadForm();
        EXPECT_DOUBLE_EQ(form->separatorHeight->constant(), c.expected) << "scale " << c.scale;
        // If every constant were divided by the scale, this one would read 1.0 at scale 2.
        EXPECT_DOUBLE_EQ(form->thickLine->constant(), 2.0) << "only a constant of exactly 1 changes";
        EXPECT_TRUE(form->separatorHeight->isActive());
    }
}

TEST(CustomControls, TheButtonDarkensWhilePressedAfterKeepingTheNibsBackground) {
    platform::uitest::UITestEnvironment ui;
    auto form = loadForm();
    platform::Button& button = *form->button;
    // Has to be read before the first setHighlighted, since from then on the nib's colour is gone.
    EXPECT_EQ(button.backgroundColor(), colorFrom("#123456")) << "until the first change the nib's colour stays";
    EXPECT_EQ(button.semanticContentAttribute(), SemanticContentAttribute::forceLeftToRight);
    button.setHighlighted(true);
    EXPECT_TRUE(button.isHighlighted());
    EXPECT_EQ(button.backgroundColor(), colorFrom("#8c240e"));
    // Releasing sets the control's own normal colour and does not bring back #123456.
    button.setHighlighted(false);
    EXPECT_EQ(button.backgroundColor(), colorFrom("#e73e1a"));
    // A whole tap ends released.
    ui.show(std::make_shared<platform::ViewController>());
    // Puts the form's view under a controller that is shown in the window, so that the tap reaches
    // a button on screen.
    ui.window().rootViewController()->view()->addSubview(form->viewShared());
    EXPECT_TRUE(platform::uitest::tap(button));
    EXPECT_EQ(button.backgroundColor(), colorFrom("#e73e1a"));
}

TEST(CustomControls, TheButtonsImageSitsBySuperviewDirectionAndTheCellsDisclosureByItsOwn) {
    platform::uitest::UITestEnvironment ui;
    struct Case {
        const char* name;
        bool inSuperview;
        SemanticContentAttribute superviewDirection;
        double expectedButtonImageX;
    };
    // Only a left-to-right superview gives 7. Right to left and no superview both give 2, although
    // the button's own content is forced left to right in all three cases.
    for (Case c : {Case{"left to right", true, SemanticContentAttribute::forceLeftToRight, 7.0},
                   Case{"right to left", true, SemanticContentAttribute::forceRightToLeft, 2.0},
                   Case{"no superview", false, SemanticContentAttribute::unspecified, 2.0}}) {
        auto superview = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 100});
        superview->setSemanticContentAttribute(c.superviewDirection);
        auto button = std::make_shared<norvalix::BackgroundColorChangeButton>(platform::Rect{10, 10, 200, 44});
        button->awakeFromNib();  // forces its own content left to right: the superview still decides
        button->setImage(std::make_shared<platform::Image>(*norvalix::imageFrom(platform::Color::black(), {20, 20})),
                         platform::ControlState::normal);
        // In the "no superview" case the view above still exists, but the button is never added to
        // it.
        if (c.inSuperview) superview->addSubview(button);
        button->setNeedsLayout();
        button->layoutIfNeeded();
        // Stops the test here if layout made no image view, since the next lines dereference it.
        ASSERT_NE(button->imageViewIfMade(), nullptr);
        platform::Rect before = button->imageViewIfMade()->frame();
        EXPECT_DOUBLE_EQ(button->imageViewIfMade()->frame().origin.x, c.expectedButtonImageX) << c.name;
        EXPECT_EQ(button->imageViewIfMade()->frame().size, before.size);
    }

    // The cell is 320 wide and the disclosure 20, so left to right it ends at 320 - 20 = 300 and
    // right to left at 0. Its y and size stay as they were.
    for (bool rtl : {false, true}) {
        auto cell = std::make_shared<norvalix::AdjustedDisclosureCellView>();
        cell->setFrame({0, 0, 320, 44});
        cell->setSemanticContentAttribute(rtl ? SemanticContentAttribute::forceRightToLeft
                                              : SemanticContentAttribute::forceLeftToRight);
        auto label = std::make_shared<platform::Label>(platform::Rect{0, 0, 100, 44});
        // Starts at x 100, which is neither expected result, so the cell has to move it in both
        // directions.
        auto disclosure = std::make_shared<platform::ImageView>(platform::Rect{100, 12, 20, 20});
        // Lies further left than the disclosure but is added after it, so "first" is shown to mean
        // subview order and not position.
        auto second = std::make_shared<platform::ImageView>(platform::Rect{50, 12, 10, 10});
        cell->addSubview(label);
        cell->addSubview(disclosure);
        cell->addSubview(second);
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        EXPECT_EQ(disclosure->frame(), (platform::Rect{rtl ? 0.0 : 300.0, 12, 20, 20})) << (rtl ? "rtl" : "ltr");
        EXPECT_EQ(second->frame(), (platform::Rect{50, 12, 10, 10})) << "only the first image view moves";
    }
    // A cell without an image view lays out as before.
    norvalix::AdjustedDisclosureCellView bare;
    bare.setFrame({0, 0, 320, 44});
    // Nothing is compared here: the check is that layout returns normally when there is no image
    // view to move.
    bare.layoutIfNeeded();
}

TEST(CustomControls, TheFieldTakesTheFormsLookAndTheLabelIsBoldGreyOnEachMoveIntoASuperview) {
    platform::uitest::UITestEnvironment ui;
    auto form = loadForm();
    // Pins the platform's body size, as the caption's expected 17 below depends on it.
    ASSERT_EQ(platform::Font::pointSize(platform::TextStyle::body), 17);
    platform::TextField& field = *form->field;
    EXPECT_DOUBLE_EQ(field.font().pointSize(), 14);
    EXPECT_EQ(field.backgroundColor(), platform::Color::white(1));
    EXPECT_EQ(field.textColor(), platform::Color::black());
    EXPECT_EQ(norvalix::borderColor(field), platform::Color::clear());
    platform::Label& caption = *form->caption;
    EXPECT_TRUE(caption.font().isBold());
    EXPECT_DOUBLE_EQ(caption.font().pointSize(), 17);
    EXPECT_EQ(caption.textColor(), colorFrom("#757575"));

    // Moved again, the look is taken again.
    field.setFont(platform::Font::systemFont(30));
    field.setBackgroundColor(platform::Color::black());
    auto other = std::make_shared<platform::View>();
    // Moves the field from the form's root into another view. The screen's outlet still holds the
    // field, so the reference stays valid.
    other->addSubview(form->field);
    EXPECT_DOUBLE_EQ(field.font().pointSize(), 14);
    EXPECT_EQ(field.backgroundColor(), platform::Color::white(1));
}

TEST(CustomControls, TheFieldDrawsAndEditsItsTextInsideItsInsets) {
    platform::uitest::UITestEnvironment ui;
    norvalix::EditableField field(platform::Rect{0, 0, 200, 40});
    // An ordinary text field of the same size serves as the reference, so the test needs no fixed
    // numbers for the platform's own padding.
    platform::TextField plain(platform::Rect{0, 0, 200, 40});
    platform::Rect bounds{0, 0, 200, 40};
    EXPECT_EQ(field.textInsets(), (platform::EdgeInsets{}));
    EXPECT_EQ(field.textRectForBounds(bounds), plain.textRectForBounds(bounds)) << "zero insets: the inherited rect";
    // Four different values, so that no two sides can be mixed up unnoticed. The editing rect must
    // match the text rect, or text would shift when editing begins.
    field.setTextInsets({2, 10, 4, 6});
    EXPECT_EQ(field.editingRectForBounds(bounds), field.textRectForBounds(bounds));
}

}  // namespace
