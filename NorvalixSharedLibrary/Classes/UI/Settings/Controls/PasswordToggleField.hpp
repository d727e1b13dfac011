#pragma once
// A password text field with a show/hide toggle: an eye button on the trailing side switches
// between hidden (secure entry, the default) and visible text. The button is selected while the
// text is visible. While the text is hidden, the field applies typed changes itself instead of
// letting the platform's secure entry clear the text when editing starts again, so a screen that
// is the field's delegate forwards each proposed change to `handleTextChange` and returns its
// answer. Placed by nib layouts (class name "PasswordToggleField").
//
// Thread: main queue only. The toggle button is a subview of the field (its right view).
//
//   bool textFieldShouldChangeCharacters(TextField& f, TextRange r, const std::string& s) override {
//       if (auto* p = dynamic_cast<PasswordToggleField*>(&f)) return p->handleTextChange(r, s);
//       return true; }
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"

#include <memory>
#include <string>

namespace norvalix {

class PasswordToggleField : public platform::TextField {
public:
    PasswordToggleField();
    explicit PasswordToggleField(platform::Rect frame);

    // The eye button; selected means the text is shown.
    platform::Button& toggleButton() { return *toggle_; }
    const platform::Button& toggleButton() const { return *toggle_; }

    // The field's own handling of a proposed change of `range` to `replacement`: while the text
    // is hidden it applies the change itself and answers false (the platform must not apply it
    // again); while it is shown it answers true and leaves the change to the platform.
    bool handleTextChange(platform::TextRange range, const std::string& replacement);

private:
    void toggleVisibility();
    void setUp();

    std::shared_ptr<platform::Button> toggle_;
};

}  // namespace norvalix
