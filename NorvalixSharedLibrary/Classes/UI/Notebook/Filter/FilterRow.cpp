#include "Classes/UI/Notebook/Filter/FilterRow.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Screen.hpp"

namespace norvalix {
namespace {

std::shared_ptr<const platform::Image> mainBundleImage(const char* name) {
    auto image = platform::Image::named(name, platform::Bundle::main(), platform::Screen::main().scale());
    return image ? std::make_shared<const platform::Image>(std::move(*image)) : nullptr;
}

}  // namespace

FilterRow::FilterRow() : FilterRow(platform::TableViewCellStyle::defaultStyle, reuseIdentifier) {}

FilterRow::FilterRow(platform::TableViewCellStyle style, std::string identifier)
    : platform::TableViewCell(style, std::move(identifier)) {
    defineOutlet("filterText", filterText, platform::OutletUse::optional);
    defineOutlet("checkmark", checkmark, platform::OutletUse::optional);
    setSelectionStyle(platform::TableViewCellSelectionStyle::none);
}

void FilterRow::setSelected(bool selected, bool animated) {
    platform::TableViewCell::setSelected(selected, animated);
    if (checkmark) checkmark->setImage(mainBundleImage(selected ? "checkmark_checked.png" : "checkmark_unchecked.png"));
}

}  // namespace norvalix
