#pragma once
// The section header of the notebook filter editor: the section's title and a hairline above it.
// Made from the nib "FilterHeader" (reuse identifier "Header"), or plainly (then without outlets).
//
// Thread: main queue only. Ownership: the table that shows it.
#include "platform/ui/Label.hpp"
#include "platform/ui/TableView.hpp"

#include <memory>

namespace norvalix {

class FilterHeader : public platform::TableViewHeaderFooterView {
public:
    static constexpr const char* reuseIdentifier = "Header";

    FilterHeader();

    std::shared_ptr<platform::Label> headerTextLabel;
    std::shared_ptr<platform::View> topSeparator;

    // The title in the bold second-title font.
    void awakeFromNib() override;
};

}  // namespace norvalix
