#pragma once
// A check row of the notebook filter editor: the row's text and a check mark that shows whether
// the row is ticked ("checkmark_checked.png" or "checkmark_unchecked.png" of the app's main
// bundle); the cell has no other selection look. Made from the nib "FilterRow" (reuse identifier
// "FilterRow"), or plainly (then without outlets).
//
// Thread: main queue only. Ownership: the table that shows it.
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TableViewCell.hpp"

#include <memory>
#include <string>

namespace norvalix {

class FilterRow : public platform::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "FilterRow";

    FilterRow();
    FilterRow(platform::TableViewCellStyle style, std::string reuseIdentifier);

    std::shared_ptr<platform::Label> filterText;
    std::shared_ptr<platform::ImageView> checkmark;

    void setSelected(bool selected, bool animated = false) override;
};

}  // namespace norvalix
