/*
 * Connects the header's two optional outlets and styles the title once the nib is loaded.
 */
#include "Classes/UI/Notebook/Filter/FilterHeader.hpp"

#include "Classes/Utils/ViewExtensions.hpp"

namespace norvalix {

FilterHeader::FilterHeader() {
    defineOutlet("headerTextLabel", headerTextLabel, platform::OutletUse::optional);
    defineOutlet("topSeparator", topSeparator, platform::OutletUse::optional);
}

void FilterHeader::awakeFromNib() {
    platform::TableViewHeaderFooterView::awakeFromNib();
    // Without a nib there is no label, so the font is skipped.
    if (headerTextLabel) headerTextLabel->setFont(bold(platform::Font::preferredFont(platform::TextStyle::title2)));
}

}  // namespace norvalix
