/*
 * Turns the cell's selected state into a check mark image, so the table's selection is the only
 * record of what is ticked.
 */
#include "Classes/UI/Notebook/Filter/FilterRow.hpp"

#include "Classes/Utils/Localization.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Screen.hpp"

namespace norvalix {

FilterRow::FilterRow() : FilterRow(platform::TableViewCellStyle::defaultStyle, reuseIdentifier) {}

FilterRow::FilterRow(platform::TableViewCellStyle style, std::string identifier)
    : platform::TableViewCell(style, std::move(identifier)) {
    defineOutlet("filterText", filterText, platform::OutletUse::optional);
    defineOutlet("checkmark", checkmark, platform::OutletUse::optional);
    setSelectionStyle(platform::TableViewCellSelectionStyle::none);
}

void FilterRow::setSelected(bool selected, bool animated) {
    platform::TableViewCell::setSelected(selected, animated);
    // Both states set an image, so a reused cell cannot keep an earlier row's mark; a cell made
    // without the nib has none to set.
    if (checkmark)
        checkmark->setImage(bundleImage(selected ? "checkmark_checked.png" : "checkmark_unchecked.png", platform::Bundle::main()));
}

}  // namespace norvalix
