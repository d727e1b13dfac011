// The nib "ResetPasswordView": a heading, its explanation, the e-mail field, the send button and
// the loader over everything.
#include "Classes/UI/LoaderOverlay.hpp"
#include "Classes/UI/Settings/Controls/EditableField.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/Localization.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/SimpleControls.hpp"

namespace norvalix {
namespace {

// Lays the controls out for a width of 375: 24 points at each side leave 327, and the frames run
// downwards without overlapping (the field ends at 186, the button starts at 206).
void buildResetPasswordView(platform::NibContext& nib) {
    using platform::AutoresizingMask;
    auto root = nib.topLevel(nib.make<platform::View>());
    root->setFrame({0, 0, 375, 667});
    root->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    root->setBackgroundColor(colorFrom("#f2f2f2"));

    auto title = nib.make<platform::Label>();
    title->setFrame({24, 32, 327, 30});
    title->setFont(platform::Font::boldSystemFont(20));
    title->setTextColor(colorFrom("#4f4f4f"));
    title->setText(localized("RESET_PASSWORD_HEADING"));
    auto description = nib.make<platform::Label>();
    description->setFrame({24, 68, 327, 66});
    description->setNumberOfLines(0);
    description->setTextColor(colorFrom("#757575"));
    description->setText(localized("RESET_PASSWORD_DESCRIPTION"));
    auto email = nib.make<platform::TextField>("EditableField");
    email->setFrame({24, 146, 327, 40});
    // The text insets exist only on EditableField, so a field of another type simply goes without
    // them.
    if (auto* editable = dynamic_cast<EditableField*>(email.get())) editable->setTextInsets({0, 10, 0, 10});
    email->setKeyboardType(platform::KeyboardType::emailAddress);
    // Otherwise the keyboard would capitalise the first letter of the address.
    email->setAutocapitalizationType(platform::TextAutocapitalizationType::none);
    email->setPlaceholder(localized("EMAIL_LABEL"));
    email->setCornerRadius(4);
    auto send = nib.make<platform::Button>();
    send->setFrame({24, 206, 327, 44});
    send->setTitle(localized("RESET_PASSWORD_SEND_BUTTON"), platform::ControlState::normal);
    send->setTitleColor(platform::Color::white(1), platform::ControlState::normal);
    // An initializer list needs a single element type, hence the casts to View. The flexible width
    // keeps the 24 point side margins on wider screens.
    for (auto view : {std::static_pointer_cast<platform::View>(title), std::static_pointer_cast<platform::View>(description),
                      std::static_pointer_cast<platform::View>(email), std::static_pointer_cast<platform::View>(send)}) {
        view->setAutoresizingMask(AutoresizingMask::flexibleWidth);
        root->addSubview(view);
    }

    // Added after the controls so that it lies over them; it starts transparent, and
    // resetBtnPressed fades it in and out.
    auto loader = addLoaderOverlay(nib, *root);
    loader->setAlpha(0);

    // Names must match those that the ResetPasswordView constructor defines.
    nib.outlet("resetBtn", send);
    nib.outlet("resetTitleLbl", title);
    nib.outlet("resetDescriptionLbl", description);
    nib.outlet("emailTxtFld", email);
    nib.outlet("loaderView", loader);
    nib.outlet("view", root);
    nib.action(*send, platform::ControlEvents::touchUpInside, "resetBtnPressed");
}

struct ResetPasswordViewNibRegistration {
    ResetPasswordViewNibRegistration() { platform::Nib::registerNib("ResetPasswordView", buildResetPasswordView); }
};
// Its constructor registers the nib during static initialisation, before any screen can ask for it
// by name.
const ResetPasswordViewNibRegistration resetPasswordViewNibRegistration;

}  // namespace
}  // namespace norvalix
