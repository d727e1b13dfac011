#pragma once
// A tag list: tags drawn as small titled buttons that flow in rows from the leading edge, each
// with an optional remove cross, and a delegate told of a tap on a tag or on its cross. The look
// (font, colours, corner radius, border, margins between tags, padding inside a tag, the cross's
// size) is set on the list and applies to every tag it holds.
//
// Thread: main queue only. The delegate is not owned; the list owns its tag views.
//
//   auto tags = std::make_shared<platform::TagListView>();
//   tags->setDelegate(this);
//   tags->addTags({"algebra", "exam"});      // tagPressed("exam", ...) on a tap
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class TagListView;

// The cross on a tag: two strokes of the line colour across its centre, `iconSize` points from
// the centre to each end.
class TagRemoveButton : public Button {
public:
    TagRemoveButton();
    double iconSize() const { return iconSize_; }
    void setIconSize(double size) { iconSize_ = size; changed(); }
    Color lineColor() const { return lineColor_; }
    void setLineColor(Color color) { lineColor_ = color; changed(); }
    void draw(Canvas& canvas, const Rect& rect) const override;

private:
    double iconSize_ = 12;
    Color lineColor_ = Color::white(1, 0.54);
};

// One tag: its title as the button's title, and the cross when the list enables it.
class TagView : public Button {
public:
    explicit TagView(std::string title);
    const std::string& tagTitle() const { return title_; }
    TagRemoveButton* removeButton() const { return removeButton_.get(); }

private:
    friend class TagListView;
    std::string title_;
    std::shared_ptr<TagRemoveButton> removeButton_;
};

class TagListViewDelegate {
public:
    virtual ~TagListViewDelegate() = default;
    virtual void tagPressed(const std::string& /*title*/, TagView& /*tagView*/, TagListView& /*sender*/) {}
    virtual void tagRemoveButtonPressed(const std::string& /*title*/, TagView& /*tagView*/, TagListView& /*sender*/) {}
};

class TagListView : public View {
public:
    TagListView();
    explicit TagListView(Rect frame);

    TagListViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TagListViewDelegate* delegate) { delegate_ = delegate; }

    // --- The look of every tag
    const Font& textFont() const { return textFont_; }
    void setTextFont(Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    std::optional<Color> tagBackgroundColor() const { return tagBackgroundColor_; }
    void setTagBackgroundColor(std::optional<Color> color);
    double tagCornerRadius() const { return tagCornerRadius_; }
    void setTagCornerRadius(double radius);
    double tagBorderWidth() const { return tagBorderWidth_; }
    void setTagBorderWidth(double width);
    std::optional<Color> tagBorderColor() const { return tagBorderColor_; }
    void setTagBorderColor(std::optional<Color> color);
    // Space between tags, across and down.
    double marginX() const { return marginX_; }
    void setMarginX(double margin);
    double marginY() const { return marginY_; }
    void setMarginY(double margin);
    // Space between a tag's edge and its title.
    double paddingX() const { return paddingX_; }
    void setPaddingX(double padding);
    double paddingY() const { return paddingY_; }
    void setPaddingY(double padding);
    bool enableRemoveButton() const { return enableRemoveButton_; }
    void setEnableRemoveButton(bool enable);
    double removeButtonIconSize() const { return removeButtonIconSize_; }
    void setRemoveButtonIconSize(double size);
    Color removeIconLineColor() const { return removeIconLineColor_; }
    void setRemoveIconLineColor(Color color);

    // --- Tags, in the order added
    TagView& addTag(const std::string& title);
    void addTags(const std::vector<std::string>& titles);
    void removeTag(const std::string& title);
    void removeAllTags();
    const std::vector<std::shared_ptr<TagView>>& tagViews() const { return tags_; }
    std::vector<std::string> tagTitles() const;

    void layoutSubviews() override;
    // The height that the rows of tags need at the view's width.
    Size intrinsicContentSize() const override;

private:
    void style(TagView& tag) const;
    void restyleAll();
    Size tagSize(const TagView& tag) const;
    // The frames of the tags laid out `width` points wide, in tag order.
    std::vector<Rect> frames(double width) const;

    TagListViewDelegate* delegate_ = nullptr;
    Font textFont_ = Font::systemFont(12);
    Color textColor_ = Color::white(1);
    std::optional<Color> tagBackgroundColor_ = Color::white(0.5);
    double tagCornerRadius_ = 0;
    double tagBorderWidth_ = 0;
    std::optional<Color> tagBorderColor_;
    double marginX_ = 5;
    double marginY_ = 2;
    double paddingX_ = 5;
    double paddingY_ = 2;
    bool enableRemoveButton_ = false;
    double removeButtonIconSize_ = 12;
    Color removeIconLineColor_ = Color::white(1, 0.54);
    std::vector<std::shared_ptr<TagView>> tags_;
};

}  // namespace platform
