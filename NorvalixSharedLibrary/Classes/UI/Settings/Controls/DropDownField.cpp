/*
 * Implements a picker on top of a text field. A tap sends the field its own action, which builds
 * an action sheet from the current options; the chosen row comes back through setSelectedIndex,
 * which keeps the index and the shown text in step. The options have to be set before an index can
 * be selected.
 */
#include "Classes/UI/Settings/Controls/DropDownField.hpp"

#include "Classes/Utils/Localization.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/ClassRegistry.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>

namespace norvalix {
namespace {

const platform::ClassRegistration<DropDownField> dropDownFieldRegistration("DropDownField");

// The controller that shows `view`: the first one up the responder chain.
platform::ViewController* owningController(const platform::View& view) {
    for (platform::Responder* r = view.nextResponder(); r; r = r->nextResponder()) {
        if (auto* controller = dynamic_cast<platform::ViewController*>(r)) return controller;
    }
    return nullptr;
}

}  // namespace

DropDownField::DropDownField() : DropDownField(platform::Rect{}) {}

DropDownField::DropDownField(platform::Rect frame) : platform::TextField(frame) {
    // The action is defined before the tap handling refers to it by name.
    defineAction(showListAction, &DropDownField::showList);
    attachTapHandling();
}

void DropDownField::attachTapHandling() {
    removeTarget(this, showListAction, platform::ControlEvents::touchUpInside);
    addTarget(this, showListAction, platform::ControlEvents::touchUpInside);
}

void DropDownField::setIsSearchable(bool searchable) {
    searchable_ = searchable;
    // Refusing first responder status only stops later attempts, so a field that already has the
    // keyboard must give it up here.
    if (!searchable_ && isFirstResponder()) resignFirstResponder();
    attachTapHandling();
}

bool DropDownField::canBecomeFirstResponder() const {
    return searchable_ && platform::TextField::canBecomeFirstResponder();
}

void DropDownField::setOptionArray(std::vector<std::string> options) {
    options_ = std::move(options);
    // Checked against the new list: with index 3 selected and only two new options, the selection
    // and its text are cleared.
    if (selectedIndex_ && *selectedIndex_ >= static_cast<int>(options_.size())) setSelectedIndex(std::nullopt);
}

void DropDownField::setSelectedIndex(std::optional<int> index) {
    // With two options, index 2 or -1 becomes no selection and the text becomes empty.
    if (index && (*index < 0 || *index >= static_cast<int>(options_.size()))) index.reset();
    selectedIndex_ = index;
    setText(index ? options_[static_cast<std::size_t>(*index)] : std::string());
}

void DropDownField::showList() {
    platform::ViewController* controller = owningController(*this);
    if (!controller || options_.empty()) return;
    auto sheet = platform::AlertController::make(std::nullopt, std::nullopt, platform::AlertControllerStyle::actionSheet);
    // The sheet can outlive the field, so each row holds a weak reference and its own copy of the
    // row number.
    platform::WeakResponder weakSelf = weak();
    for (std::size_t i = 0; i < options_.size(); ++i) {
        sheet->addAction(platform::AlertAction::make(options_[i], platform::AlertActionStyle::defaultStyle,
                                                     [weakSelf, i](platform::AlertAction&) {
                                                         if (auto* self = dynamic_cast<DropDownField*>(weakSelf.get())) {
                                                             self->setSelectedIndex(static_cast<int>(i));
                                                         }
                                                     }));
    }
    sheet->addAction(platform::AlertAction::make(Localize("COMMON_CANCEL", NorvalixUIBundle(), ""),
                                                 platform::AlertActionStyle::cancel));
    // A sheet shown as a popover needs an anchor, so it points at this field.
    if (auto* popover = sheet->popoverPresentationController()) {
        popover->setSourceView(this);
        popover->setSourceRect(bounds());
    }
    controller->presentViewController(sheet, true);
}

}  // namespace norvalix
