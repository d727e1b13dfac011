// The nib "EditNoteTags": the one-line input of a new tag with its clear button on top, then the
// selected tags, a hairline, and the available tags below.
#include "Classes/Utils/ColorExtensions.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/TextView.hpp"

namespace norvalix {
namespace {

void buildEditNoteTags(platform::NibContext& nib) {
    using platform::AutoresizingMask;
    auto root = nib.topLevel(nib.make<platform::View>());
    root->setFrame({0, 0, 375, 667});
    root->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    root->setBackgroundColor(platform::Color::white(1));

    auto inputBox = nib.make<platform::View>();
    inputBox->setFrame({12, 12, 351, 44});
    inputBox->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    inputBox->setBorderWidth(0.5);
    inputBox->setBorderColor(colorFrom("#56B2B1"));
    inputBox->setCornerRadius(5);
    root->addSubview(inputBox);

    auto input = nib.make<platform::TextView>();
    // Coordinates are those of the input box: the text ends at 4 + 303 = 307, exactly where the
    // clear button begins, and the button ends at 351, the box's width.
    input->setFrame({4, 2, 303, 40});
    input->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    input->setFont(platform::Font::preferredFont(platform::TextStyle::body));
    input->setTextColor(colorFrom("#4f4f4f"));
    input->setScrollEnabled(false);
    // The return key inserts no line break: the controller catches the newline in
    // textViewShouldChangeText() and adds the typed tag instead.
    input->setReturnKeyType(platform::ReturnKeyType::done);
    inputBox->addSubview(input);

    auto clear = nib.make<platform::Button>();
    clear->setFrame({307, 0, 44, 44});
    // Keeps the button at the right edge while the text view beside it takes up the extra width.
    clear->setAutoresizingMask(AutoresizingMask::flexibleLeftMargin);
    clear->setTitle("\u2715", platform::ControlState::normal);
    clear->setTitleColor(colorFrom("#4f4f4f"), platform::ControlState::normal);
    clear->setIsAccessibilityElement(true);
    clear->setAccessibilityLabel("CLEAR");
    inputBox->addSubview(clear);

    auto selected = nib.make<platform::View>();
    // Starts 12 below the input box (12 + 44 + 12 = 68) and ends at 248, 8 above the line. Its
    // height is fixed.
    selected->setFrame({12, 68, 351, 180});
    selected->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    root->addSubview(selected);

    auto line = nib.make<platform::View>();
    line->setFrame({12, 256, 351, 0.5});
    line->setAutoresizingMask(AutoresizingMask::flexibleWidth);
    line->setBackgroundColor(colorFrom("#56B2B1"));
    root->addSubview(line);

    auto available = nib.make<platform::View>();
    // Runs to 265 + 390 = 655, 12 above the bottom, and is the one part that grows with the
    // screen's height.
    available->setFrame({12, 265, 351, 390});
    available->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    root->addSubview(available);

    nib.outlet("tagInput", input);
    // Both containers stay empty here; the controller's setupTags() fills each with a tag list of
    // the same size.
    nib.outlet("selectedTagsContainer", selected);
    nib.outlet("availableTagsContainer", available);
    nib.outlet("view", root);
    nib.action(*clear, platform::ControlEvents::touchUpInside, "clearClicked");
}

struct EditNoteTagsNibRegistration {
    EditNoteTagsNibRegistration() { platform::Nib::registerNib("EditNoteTags", buildEditNoteTags); }
};
// Registers the builder at start-up, so the controller can name the nib in its constructor.
const EditNoteTagsNibRegistration editNoteTagsNibRegistration;

}  // namespace
}  // namespace norvalix
