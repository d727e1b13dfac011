#pragma once
// A row of a table: a content view holding the text label, the detail label and the image view
// of the cell's style (the value1 detail drawn at the trailing edge of its half of the row), an accessory (a standard kind or a view of its own), a selection style,
// and the reuse identifier the table recycles it under.
//
// Thread: main queue only.
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <string>

namespace platform {

// Raw values are the platform's.
enum class TableViewCellStyle { defaultStyle = 0, value1 = 1, value2 = 2, subtitle = 3 };
enum class TableViewCellAccessoryType { none = 0, disclosureIndicator = 1, detailDisclosureButton = 2, checkmark = 3, detailButton = 4 };
enum class TableViewCellSelectionStyle { none = 0, blue = 1, gray = 2, defaultStyle = 3 };

class TableViewCell : public View {
public:
    static constexpr double accessoryWidth = 38;

    TableViewCell();
    explicit TableViewCell(TableViewCellStyle style, std::string reuseIdentifier = {});

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

    View* contentView() const { return contentView_.get(); }
    // Made on first use inside the content view.
    Label* textLabel();
    // Null for the default style, which has no detail.
    Label* detailTextLabel();
    ImageView* imageView();
    Label* textLabelIfMade() const { return textLabel_.get(); }
    Label* detailTextLabelIfMade() const { return detailLabel_.get(); }
    ImageView* imageViewIfMade() const { return imageView_.get(); }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type) { accessoryType_ = type; setNeedsLayout(); changed(); }
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; changed(); }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets insets) { separatorInset_ = insets; changed(); }
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    // Called by the table before it hands the cell out again.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;

private:
    TableViewCellStyle style_ = TableViewCellStyle::defaultStyle;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::none;
    std::shared_ptr<View> accessoryView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::defaultStyle;
    bool selected_ = false;
    bool highlighted_ = false;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
};

}  // namespace platform
