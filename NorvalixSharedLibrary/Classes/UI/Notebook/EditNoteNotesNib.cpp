// The nib "EditNoteNotes": one text view of the notes over the whole screen, in the body font.
#include "Classes/Utils/ColorExtensions.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/TextView.hpp"

namespace norvalix {
namespace {

void buildEditNoteNotes(platform::NibContext& nib) {
    using platform::AutoresizingMask;
    auto root = nib.topLevel(nib.make<platform::View>());
    root->setFrame({0, 0, 375, 667});
    root->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    root->setBackgroundColor(platform::Color::white(1));

    auto text = nib.make<platform::TextView>();
    // Leaves 12 points on every side: 375 - 24 = 351 and 667 - 24 = 643. With both dimensions
    // flexible, the margins stay as the root grows.
    text->setFrame({12, 12, 351, 643});
    text->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    text->setFont(platform::Font::preferredFont(platform::TextStyle::body));
    text->setTextColor(colorFrom("#4f4f4f"));
    root->addSubview(text);

    // Must match the name that EditNoteNotesViewController passes to defineOutlet().
    nib.outlet("editText", text);
    nib.outlet("view", root);
}

struct EditNoteNotesNibRegistration {
    EditNoteNotesNibRegistration() { platform::Nib::registerNib("EditNoteNotes", buildEditNoteNotes); }
};
// Constructing this object at start-up makes the nib known by its name, before a screen asks for
// it.
const EditNoteNotesNibRegistration editNoteNotesNibRegistration;

}  // namespace
}  // namespace norvalix
