// The nibs of the notebook filter editor: "EditNotesFilter" (the table of check rows over the
// screen, several rows selectable, and the clear button under it), "FilterHeader" (a section's
// title under a hairline) and "FilterRow" (the row's text and its check mark).
#include "Classes/UI/Notebook/Filter/FilterHeader.hpp"
#include "Classes/UI/Notebook/Filter/FilterRow.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/TableView.hpp"

namespace norvalix {
namespace {

using platform::AutoresizingMask;

// The table's 603 points and the 64 below it fill the 667-point root; the button takes 44 of
// those, with 8 above and 12 below. The table gets all extra height while the button keeps its
// distance from the bottom: in a root 812 high, the table grows to 748 and the button moves to y
// 756.
void buildEditNotesFilter(platform::NibContext& nib) {
    auto root = nib.topLevel(nib.make<platform::View>());
    root->setFrame({0, 0, 375, 667});
    root->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    root->setBackgroundColor(platform::Color::white(1));

    auto table = nib.adopt(std::make_shared<platform::TableView>(platform::Rect{0, 0, 375, 603}));
    table->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    // Selection is the tick state here: the owner rebuilds its filter from the selected rows, so
    // with single selection a second tick would drop the first.
    table->setAllowsMultipleSelection(true);
    table->setRowHeight(44);
    table->setSeparatorStyle(platform::TableViewCellSeparatorStyle::none);
    // The owner is tested for each interface separately; one it does not implement is left
    // unconnected instead of stopping the load.
    if (auto* owner = dynamic_cast<platform::TableViewDataSource*>(nib.owner())) table->setDataSource(owner);
    if (auto* owner = dynamic_cast<platform::TableViewDelegate*>(nib.owner())) table->setDelegate(owner);
    root->addSubview(table);

    auto clear = nib.make<platform::Button>();
    clear->setFrame({16, 611, 343, 44});
    clear->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleTopMargin);
    clear->setTitle(Localize("CLEAR_FILTER", NorvalixUIBundle(), ""), platform::ControlState::normal);
    clear->setTitleColor(colorFrom("#dc3f59"), platform::ControlState::normal);
    clear->setBorderWidth(1);
    clear->setBorderColor(colorFrom("#dc3f59"));
    clear->setCornerRadius(5);
    root->addSubview(clear);

    // These names are matched as text with the ones the controller defines in its constructor, so
    // a rename must be made on both sides; the compiler will not notice a mismatch.
    nib.outlet("tableView", table);
    nib.outlet("view", root);
    nib.action(*clear, platform::ControlEvents::touchUpInside, "clearFilterPressed");
}

// The hairline at y 8 and the label from 20 to 52 fit the 60 points the controller gives a visible
// header. The label's font is left to FilterHeader::awakeFromNib.
void buildFilterHeader(platform::NibContext& nib) {
    auto header = nib.topLevel(nib.make<FilterHeader>());
    header->setFrame({0, 0, 375, 60});
    header->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    auto separator = nib.make<platform::View>();
    separator->setFrame({16, 8, 343, 0.5});
    separator->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    separator->setBackgroundColor(colorFrom("#c8c8c8"));
    header->addSubview(separator);
    auto label = nib.make<platform::Label>();
    label->setFrame({16, 20, 343, 32});
    label->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    label->setTextColor(colorFrom("#4f4f4f"));
    header->addSubview(label);
    nib.outlet(*header, "headerTextLabel", label);
    nib.outlet(*header, "topSeparator", separator);
}

// The text ends at x 319 and the mark starts at 331, leaving a gap of 12. Extra width goes to the
// text while the mark keeps its 20 points from the right edge: at a width of 414 the text is 342
// wide and the mark sits at x 370.
void buildFilterRow(platform::NibContext& nib) {
    auto row = nib.topLevel(nib.make<FilterRow>());
    row->setFrame({0, 0, 375, 44});
    row->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    platform::View& content = *row->contentView();
    auto text = nib.make<platform::Label>();
    text->setFrame({16, 0, 303, 44});
    text->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    text->setFont(platform::Font::preferredFont(platform::TextStyle::body));
    text->setTextColor(colorFrom("#4f4f4f"));
    content.addSubview(text);
    // No image is set here; FilterRow::setSelected chooses it.
    auto mark = nib.make<platform::ImageView>();
    mark->setFrame({331, 10, 24, 24});
    mark->setAutoresizingMask(AutoresizingMask::flexibleLeftMargin);
    mark->setContentMode(platform::ContentMode::scaleAspectFit);
    content.addSubview(mark);
    nib.outlet(*row, "filterText", text);
    nib.outlet(*row, "checkmark", mark);
}

struct EditNotesFilterNibsRegistration {
    EditNotesFilterNibsRegistration() {
        platform::Nib::registerNib("EditNotesFilter", buildEditNotesFilter);
        platform::Nib::registerNib("FilterHeader", buildFilterHeader);
        platform::Nib::registerNib("FilterRow", buildFilterRow);
    }
};
// Constructing this object during static initialisation registers the builders, so the names can
// be looked up without an explicit setup call.
const EditNotesFilterNibsRegistration editNotesFilterNibsRegistration;

}  // namespace
}  // namespace norvalix
