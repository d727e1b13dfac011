#pragma once
// A table cell whose disclosure image (its first direct image-view subview) sits at the trailing
// edge for the cell's layout direction: x = 0 right to left, else against the right edge. Nibs
// make it by the class name "AdjustedDisclosureCellView"; it keeps the cell's initialisers.
//
// Thread: main queue only. Ownership: its table view.
#include "platform/ui/TableViewCell.hpp"

namespace norvalix {

class AdjustedDisclosureCellView : public platform::TableViewCell {
public:
    AdjustedDisclosureCellView() = default;
    AdjustedDisclosureCellView(platform::TableViewCellStyle style, std::string reuseIdentifier)
        : platform::TableViewCell(style, std::move(reuseIdentifier)) {}

    void layoutSubviews() override;
};

}  // namespace norvalix
