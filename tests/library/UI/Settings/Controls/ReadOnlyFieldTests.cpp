// The read-only value fields: the grey padded box that keeps its line when empty, and the plain
// label, each taking its look when it moves into a view.
#include "Classes/UI/Settings/Controls/NoBackgroundReadOnlyField.hpp"
#include "Classes/UI/Settings/Controls/ReadOnlyField.hpp"
#include "Classes/Utils/ColorExtensions.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The tests build a field, put it into a plain container view and read its look back. Moving into
// the view is what applies that look, so the order of the calls matters: insets, colour and
// alignment set on a ReadOnlyField before the move are replaced, while a NoBackgroundReadOnlyField
// keeps its colour and alignment and takes only the font. Sizes are compared with a measured text
// instead of fixed numbers, so they do not depend on the font's metrics.
TEST(ReadOnlyFieldTest, AnEmptyOrAbsentTextReadsAsFourSpacesAndKeepsOneLine) {
    platform::uitest::UITestEnvironment ui;
    auto container = std::make_shared<platform::View>(platform::Rect{0, 0, 300, 100});
    // Absent, empty, and empty through the label's own setter, as a screen holding the field as a
    // plain label sets it.
    const std::vector<std::function<void(norvalix::ReadOnlyField&)>> emptyings = {
        [](norvalix::ReadOnlyField& field) { field.setText(std::nullopt); },
        [](norvalix::ReadOnlyField& field) { field.setText(std::optional<std::string>("")); },
        [](norvalix::ReadOnlyField& field) { static_cast<platform::Label&>(field).setText(""); },
    };
    for (std::size_t way = 0; way < emptyings.size(); ++way) {
        SCOPED_TRACE(way);
        auto field = std::make_shared<norvalix::ReadOnlyField>();
        container->addSubview(field);
        field->setText("x");
        // The height with a one-letter text is the reference: an emptied field must stay exactly
        // as tall, so that the layout around it does not jump.
        const double oneLine = field->intrinsicContentSize().height;
        // The last of the three ways goes through a platform::Label reference, so the four spaces
        // must also appear for a caller that does not know the field's own class.
        emptyings[way](*field);
        EXPECT_EQ(field->text(), "    ");
        EXPECT_EQ(field->intrinsicContentSize().height, oneLine);
        // A later text replaces the spaces and is not added to them.
        field->setText("Mar 5, 2019");
        EXPECT_EQ(field->text(), "Mar 5, 2019");
    }
}

TEST(ReadOnlyFieldTest, InAViewItIsFortyWiderAndTwentyTallerThanItsTextAndBeforeItHasNoInsets) {
    platform::uitest::UITestEnvironment ui;
    auto field = std::make_shared<norvalix::ReadOnlyField>();
    field->setText("Facebook");
    EXPECT_EQ(field->textInsets(), (platform::EdgeInsets{}));

    // Caller insets are replaced when the field moves into a view.
    field->setTextInsets({1, 2, 3, 4});
    auto container = std::make_shared<platform::View>(platform::Rect{0, 0, 300, 100});
    container->addSubview(field);
    // The sides are 20 each and the top and bottom 10 each, which gives the 40 in width and 20 in
    // height checked below.
    EXPECT_EQ(field->textInsets(), (platform::EdgeInsets{10, 20, 10, 20}));

    // A label without insets but with the same font and text gives the bare text size. The font is
    // copied after the field's move, since the move changes it.
    platform::Label plain;
    plain.setFont(field->font());
    plain.setText("Facebook");
    platform::Size text = plain.intrinsicContentSize();
    platform::Size box = field->intrinsicContentSize();
    // The tolerance of one point leaves room for rounding of the measured sizes.
    EXPECT_NEAR(box.width, text.width + 40, 1.0);
    EXPECT_NEAR(box.height, text.height + 20, 1.0);
    // Its text sits inside the insets.
    platform::Rect inner = field->textRectForBounds({0, 0, 300, 60}, 1);
    EXPECT_EQ(inner.origin.x, 0);
    EXPECT_NEAR(inner.size.width, text.width + 40, 1.0);
}

TEST(ReadOnlyFieldTest, EachMoveGivesTheLookAndTheBodySizeOfThatMoment) {
    platform::uitest::UITestEnvironment ui;
    auto field = std::make_shared<norvalix::ReadOnlyField>();
    // Red and centred are set only to be overwritten: the move must bring black and left-aligned
    // text whatever was there before.
    field->setTextColor(norvalix::colorFrom("#ff0000"));
    field->setTextAlignment(platform::TextAlignment::center);
    auto container = std::make_shared<platform::View>(platform::Rect{0, 0, 300, 100});
    container->addSubview(field);
    // The size follows the body text style in force, less 3 points: a body size of 17 would give
    // 14.
    EXPECT_EQ(field->font().pointSize(), platform::Font::pointSize(platform::TextStyle::body) - 3);
    EXPECT_EQ(field->textColor(), platform::Color::black());
    EXPECT_EQ(field->backgroundColor(), std::optional<platform::Color>(norvalix::colorFrom("#eeeeee")));
    EXPECT_EQ(field->textAlignment(), platform::TextAlignment::left);
    // Removal is a move too.
    field->setTextInsets({});
    // The insets were cleared just before, so the values found afterwards can only come from this
    // removal.
    field->removeFromSuperview();
    EXPECT_EQ(field->textInsets(), (platform::EdgeInsets{10, 20, 10, 20}));
}

// The colour and the alignment set before the move stand for what a nib would give. Both must
// survive it, and no background may be added; only the font is the field's own.
TEST(NoBackgroundReadOnlyFieldTest, TakesTheSmallerBodyFontAndKeepsTheNibsColours) {
    platform::uitest::UITestEnvironment ui;
    auto field = std::make_shared<norvalix::NoBackgroundReadOnlyField>();
    field->setTextColor(norvalix::colorFrom("#4f4f4f"));
    field->setTextAlignment(platform::TextAlignment::right);
    auto container = std::make_shared<platform::View>(platform::Rect{0, 0, 300, 100});
    container->addSubview(field);
    EXPECT_EQ(field->font().pointSize(), platform::Font::pointSize(platform::TextStyle::body) - 3);
    EXPECT_EQ(field->textColor(), norvalix::colorFrom("#4f4f4f"));
    EXPECT_EQ(field->backgroundColor(), std::nullopt);
    EXPECT_EQ(field->textAlignment(), platform::TextAlignment::right);
}

// Nibs name their classes as strings, so renaming a class without its registered name would break
// them. The cast gives null both when nothing was made and when the object is of another class.
TEST(ReadOnlyFieldTest, NibsFindBothByName) {
    EXPECT_NE(std::dynamic_pointer_cast<norvalix::ReadOnlyField>(platform::ClassRegistry::make("ReadOnlyField")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<norvalix::NoBackgroundReadOnlyField>(
                  platform::ClassRegistry::make("NoBackgroundReadOnlyField")),
              nullptr);
}

}  // namespace
