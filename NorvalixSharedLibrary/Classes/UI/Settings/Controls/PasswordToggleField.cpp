/*
 * Builds a secure text field whose right view is an eye button. Both constructors end in setUp,
 * which turns off text corrections and wires the button; the button's selected state then decides
 * whether entry is secure. That secure flag in turn decides who applies a typed change, the field
 * or the platform.
 */
#include "Classes/UI/Settings/Controls/PasswordToggleField.hpp"

#include "Classes/Utils/ColorExtensions.hpp"
#include "platform/graphics/Canvas.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/ClassRegistry.hpp"

namespace norvalix {
namespace {

const platform::ClassRegistration<PasswordToggleField> passwordToggleFieldRegistration("PasswordToggleField");

constexpr double kEyeSize = 24;

// The eye drawn once per look: open (text shown) or struck through (text hidden).
std::shared_ptr<const platform::Image> eyeImage(bool struck) {
    // Three pixels per point: the 24-point eye is drawn on 72 by 72 pixels.
    const double scale = 3;
    auto canvas = platform::Canvas::begin({kEyeSize, kEyeSize}, platform::Canvas::Opacity::transparent, scale);
    if (!canvas) return nullptr;
    canvas->setStrokeColor(colorFrom("#4f4f4f"));
    canvas->setFillColor(colorFrom("#4f4f4f"));
    canvas->setLineWidth(1.8);
    canvas->strokePath(platform::Path::ellipse({2, 6.5, 20, 11}));
    canvas->fillPath(platform::Path::ellipse({8.5, 8.5, 7, 7}));
    if (struck) {
        canvas->setLineWidth(2.2);
        canvas->strokePath(platform::Path().moveTo({4, 20}).lineTo({20, 4}));
    }
    return std::make_shared<const platform::Image>(canvas->makeImage());
}

}  // namespace

PasswordToggleField::PasswordToggleField() : PasswordToggleField(platform::Rect{}) {}

PasswordToggleField::PasswordToggleField(platform::Rect frame) : platform::TextField(frame) { setUp(); }

void PasswordToggleField::setUp() {
    setSecureTextEntry(true);
    setAutocapitalizationType(platform::TextAutocapitalizationType::none);
    setAutocorrectionType(platform::TextAutocorrectionType::no);
    setSpellCheckingType(platform::TextSpellCheckingType::no);

    toggle_ = std::make_shared<platform::Button>(platform::Rect{0, 0, kEyeSize + 12, kEyeSize});
    // Drawn on first use and shared by all fields of this class.
    static const auto hidden = eyeImage(true);
    static const auto shown = eyeImage(false);
    toggle_->setImage(hidden, platform::ControlState::normal);
    toggle_->setImage(shown, platform::ControlState::selected);
    // The combined state has its own entry, so the open eye stays while a finger presses the
    // selected button.
    toggle_->setImage(shown, platform::ControlState::selected | platform::ControlState::highlighted);
    defineAction("toggleVisibility", &PasswordToggleField::toggleVisibility);
    toggle_->addTarget(this, "toggleVisibility", platform::ControlEvents::touchUpInside);
    setRightView(toggle_);
    setRightViewMode(platform::TextFieldViewMode::always);
}

void PasswordToggleField::toggleVisibility() {
    toggle_->setSelected(!toggle_->isSelected());
    // Derived from the button after it flips, so the icon and the secure flag cannot disagree.
    setSecureTextEntry(!toggle_->isSelected());
}

bool PasswordToggleField::handleTextChange(platform::TextRange range, const std::string& replacement) {
    if (!isSecureTextEntry()) return true;
    // Replacing "bc" in "abcd" with "x" stores "axd".
    setText(platform::replacingRange(text(), range, replacement));
    // The platform is told not to apply the change, so the event is sent here for listeners that
    // watch edits.
    sendActionsForControlEvents(platform::ControlEvents::editingChanged);
    return false;
}

}  // namespace norvalix
