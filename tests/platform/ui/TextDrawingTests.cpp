#include "platform/graphics/Canvas.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextField.hpp"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The first and last columns that hold ink, or -1 when none does.
std::pair<int, int> inkColumns(const Image& image) {
    int first = -1, last = -1;
    for (int x = 0; x < image.pixelWidth(); ++x) {
        for (int y = 0; y < image.pixelHeight(); ++y) {
            if (image.pixel(x, y).alpha > 0.1) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

class InsetLabel : public Label {
public:
    void drawTextInRect(Canvas& canvas, Rect rect) const override {
        Label::drawTextInRect(canvas, rect.insetBy(EdgeInsets{0, 60, 0, 0}));
    }
};

TEST(TextDrawing, ALabelsTextInkLiesInsideTheRectangleItIsDrawnIn) {
    InsetLabel label;
    label.setText("Solve");
    label.setFrame(Rect{0, 0, 200, 30});
    auto canvas = Canvas::begin(label.bounds().size);
    ASSERT_TRUE(canvas);
    label.drawTextInRect(*canvas, label.bounds());
    auto [first, last] = inkColumns(canvas->makeImage());
    EXPECT_GE(first, 60) << "the subclass's inset moved the text";
    EXPECT_LE(last, 60 + label.intrinsicContentSize().width);

    Label plain;
    plain.setText("Solve");
    plain.setFrame(Rect{0, 0, 200, 30});
    auto plainCanvas = Canvas::begin(plain.bounds().size);
    plain.drawTextInRect(*plainCanvas, plain.bounds());
    EXPECT_LT(inkColumns(plainCanvas->makeImage()).first, 5);
}

TEST(TextDrawing, AFieldDrawsBulletsForSecureTextAndNothingWhenEmpty) {
    TextField field(Rect{0, 0, 200, 30});
    auto empty = Canvas::begin(field.bounds().size);
    field.drawTextInRect(*empty, field.textRectForBounds(field.bounds()));
    EXPECT_EQ(inkColumns(empty->makeImage()).first, -1);

    field.setPlaceholder(std::string("PASSWORD"));
    auto placeholder = Canvas::begin(field.bounds().size);
    field.drawPlaceholderInRect(*placeholder, field.placeholderRectForBounds(field.bounds()));
    EXPECT_GE(inkColumns(placeholder->makeImage()).first, 0);

    field.setText("abc");
    field.setSecureTextEntry(true);
    auto secure = Canvas::begin(field.bounds().size);
    field.drawTextInRect(*secure, field.textRectForBounds(field.bounds()));
    field.setSecureTextEntry(false);
    auto clear = Canvas::begin(field.bounds().size);
    field.drawTextInRect(*clear, field.textRectForBounds(field.bounds()));
    EXPECT_NE(inkColumns(secure->makeImage()), inkColumns(clear->makeImage())) << "bullets are not the letters";
}

}  // namespace
