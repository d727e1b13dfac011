// The tag list: tags flow in rows from the leading edge (right to left in a right-to-left layout),
// a tap on a tag or on its cross reaches the delegate with the tag's title, and a text view's
// placeholder shows only while it holds no text.
#include "platform/ui/TagListView.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/testing/UITesting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

class RecordingTagDelegate : public platform::TagListViewDelegate {
public:
    // The view arguments are ignored and just the title is kept, so the tests compare plain
    // strings in the order the calls arrived.
    void tagPressed(const std::string& title, platform::TagView&, platform::TagListView&) override { taps.push_back(title); }
    void tagRemoveButtonPressed(const std::string& title, platform::TagView&, platform::TagListView&) override {
        removals.push_back(title);
    }
    std::vector<std::string> taps;
    std::vector<std::string> removals;
};

class TagListViewTest : public ::testing::Test {
protected:
    TagListViewTest() {
        root = std::make_shared<platform::ViewController>();
        // The controller is shown before the list is added, so the list joins a view that is
        // already on screen and can be touched.
        ui.show(root);
        // The width of 200 is a number the tests rely on: it decides where a row breaks and where
        // a right-to-left row begins.
        tags = std::make_shared<platform::TagListView>(platform::Rect{0, 0, 200, 300});
        root->view()->addSubview(tags);
        tags->setDelegate(&delegate);
    }
    platform::uitest::UITestEnvironment ui;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::TagListView> tags;
    RecordingTagDelegate delegate;
};

TEST_F(TagListViewTest, TagsFlowIntoRowsWithTheirMargins) {
    // The two margins differ so that a layout which mixed up the horizontal and the vertical one
    // would fail the checks below.
    tags->setMarginX(7);
    tags->setMarginY(3);
    tags->addTags({"alpha", "beta", "a much longer tag", "z"});
    // Frames come from layout, and they are read straight after this, so it is forced here instead
    // of waiting for a later pass.
    tags->layoutIfNeeded();
    const auto& views = tags->tagViews();
    // The checks below index up to views[3], so a wrong count has to end the test here.
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[0]->frame().minX(), 0);
    EXPECT_DOUBLE_EQ(views[1]->frame().minX(), views[0]->frame().maxX() + 7);
    EXPECT_EQ(views[1]->frame().minY(), 0);
    EXPECT_EQ(views[2]->frame().minX(), 0) << "a tag that does not fit starts the next row";
    EXPECT_DOUBLE_EQ(views[2]->frame().minY(), views[0]->frame().maxY() + 3);
    EXPECT_LE(views[2]->frame().maxX(), 200);
    // Whether "z" fits beside the long tag depends on the font, so the lower edge of either of the
    // last two may end the list. The height stops there, with no margin added after the last row.
    EXPECT_DOUBLE_EQ(tags->intrinsicContentSize().height,
                     std::max(views[2]->frame().maxY(), views[3]->frame().maxY()));
    EXPECT_THAT(tags->tagTitles(), ElementsAre("alpha", "beta", "a much longer tag", "z"));
}

TEST_F(TagListViewTest, RightToLeftStartsAtTheRightEdge) {
    tags->setSemanticContentAttribute(platform::SemanticContentAttribute::forceRightToLeft);
    // One Hebrew and one Latin title: both are placed from the right because the attribute on the
    // list decides the direction, not the letters of a tag.
    tags->addTags({"\u05ea\u05d2", "b"});
    tags->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(tags->tagViews()[0]->frame().maxX(), 200);
    // The second tag must end before the first begins, so the row runs leftwards from 200.
    EXPECT_LT(tags->tagViews()[1]->frame().maxX(), tags->tagViews()[0]->frame().minX());
}

TEST_F(TagListViewTest, TapsOnATagAndOnItsCrossReachTheDelegate) {
    tags->setEnableRemoveButton(true);
    tags->addTags({"one", "two"});
    // The new tags need frames before a touch can land on them.
    ui.pump();
    ASSERT_TRUE(platform::uitest::tap(*tags->tagViews()[1]));
    ASSERT_NE(tags->tagViews()[0]->removeButton(), nullptr);
    ASSERT_TRUE(platform::uitest::tap(*tags->tagViews()[0]->removeButton()));
    // The tag is still first in the list after its cross was tapped: the list reports the tap and
    // leaves the removal to the delegate. That is why a second tap, through the other helper,
    // gives "one" again.
    ASSERT_TRUE(platform::uitest::tapCenter(*tags->tagViews()[0]->removeButton()));
    // Taps on the cross do not count as taps on the tag around it, so "one" is missing here.
    EXPECT_THAT(delegate.taps, ElementsAre("two"));
    EXPECT_THAT(delegate.removals, ElementsAre("one", "one"));
    tags->removeAllTags();
    EXPECT_TRUE(tags->tagViews().empty());
    // The views must leave the hierarchy as well as the list's own record of them.
    EXPECT_TRUE(tags->subviews().empty());
}

TEST_F(TagListViewTest, TheLookAppliesToTagsAddedBeforeAndAfter) {
    tags->addTag("before");
    // The look is set between the two additions: "before" has to be restyled in place, while
    // "after" has to pick up the stored values when it is made.
    tags->setTagBackgroundColor(platform::Color::rgba(1, 0, 0));
    tags->setTagCornerRadius(5);
    tags->addTag("after");
    for (const auto& tag : tags->tagViews()) {
        EXPECT_EQ(tag->backgroundColor(), std::optional<platform::Color>(platform::Color::rgba(1, 0, 0)));
        EXPECT_EQ(tag->cornerRadius(), 5);
        // This test never turns the remove button on, so a tag has none by default.
        EXPECT_EQ(tag->removeButton(), nullptr);
    }
}

TEST_F(TagListViewTest, ATextViewsPlaceholderShowsOnlyWhileItIsEmpty) {
    auto text = std::make_shared<platform::TextView>(platform::Rect{0, 0, 200, 40});
    root->view()->addSubview(text);
    text->setPlaceholder("Type a tag");
    // The search is limited to this view, so texts elsewhere on the screen cannot affect the
    // result.
    EXPECT_THAT(platform::uitest::visibleTexts(*text), ElementsAre("Type a tag"));
    text->setText("x");
    EXPECT_THAT(platform::uitest::visibleTexts(*text), ElementsAre("x"));
}

}  // namespace
