#pragma once
// What the settings screens' nibs share: a form of rows (a label on the leading side, its value
// or field on the trailing side) stacked from the top of the screen, and the screens' buttons.
// Rows and buttons follow the layout direction: in a right-to-left language the labels sit on the
// right. Used only by the nib builders of the settings screens.
//
// Thread: main queue only.
//
//   SettingsForm form(nib);
//   form.addRow(form.label("SETTINGS_FIRST_NAME"), firstName);
//   form.addView(form.button("SETTINGS_SAVE", SettingsForm::ButtonStyle::primary));
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Nib.hpp"
#include "platform/ui/SimpleControls.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <string>

namespace norvalix {

class SettingsForm {
public:
    enum class ButtonStyle { primary, destructive, plain };

    // Makes the nib's root view (connected as the owner's "view") with its column of rows.
    explicit SettingsForm(platform::NibContext& nib);
    ~SettingsForm();

    // A label with the localised text of `key` (no key: no text).
    std::shared_ptr<platform::Label> label(const std::string& key = {});
    std::shared_ptr<platform::Button> button(const std::string& titleKey, ButtonStyle style);
    // The form's editable text field (the shared "EditableField" once that control is in the
    // build, a plain text field before).
    std::shared_ptr<platform::TextField> editableField();

    // A row: `label` on the leading side, `value` filling the rest. Returns the row, which a
    // screen may hide as a whole.
    std::shared_ptr<platform::View> addRow(std::shared_ptr<platform::View> label, std::shared_ptr<platform::View> value);
    // A full-width view of the given height.
    std::shared_ptr<platform::View> addView(std::shared_ptr<platform::View> view, double height = 44);
    void addSpace(double height);

    std::shared_ptr<platform::View> root() const { return root_; }

private:
    std::shared_ptr<platform::View> wrap(std::shared_ptr<platform::View> view, double width, double height);

    platform::NibContext& nib_;
    std::shared_ptr<platform::View> root_;
    std::shared_ptr<platform::StackView> column_;
    double height_ = 0;
};

}  // namespace norvalix
