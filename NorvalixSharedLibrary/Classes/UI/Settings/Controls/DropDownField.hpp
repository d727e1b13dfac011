#pragma once
// A drop-down list text field: a tap on the field opens its list of option texts (an action
// sheet from the screen that shows the field); picking one sets the selected index and shows
// that option's text. While not searchable the field never takes the keyboard, so a tap anywhere
// on it only opens the list. Placed by nib layouts (class name "DropDownField").
//
// Thread: main queue only.
//
//   spinner->setIsSearchable(false);
//   spinner->setOptionArray({"English", "Español"});
//   spinner->setSelectedIndex(1);   // shows "Español"
#include "platform/ui/TextField.hpp"

#include <optional>
#include <string>
#include <vector>

namespace norvalix {

class DropDownField : public platform::TextField {
public:
    // The action the field's tap handling sends to the field itself.
    static constexpr const char* showListAction = "showList";

    DropDownField();
    explicit DropDownField(platform::Rect frame);

    bool isSearchable() const { return searchable_; }
    // Re-attaches the field's tap handling (removing the one attached before, so exactly one
    // remains) and, while off, keeps the keyboard away.
    void setIsSearchable(bool searchable);

    const std::vector<std::string>& optionArray() const { return options_; }
    void setOptionArray(std::vector<std::string> options);

    // The picked option, or nothing. Setting it shows that option's text (nothing shows no text);
    // an index outside the options selects nothing.
    std::optional<int> selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(std::optional<int> index);

    // Opens the list, as a tap does. Nothing outside a screen or without options.
    void showList();

    bool canBecomeFirstResponder() const override;

private:
    void attachTapHandling();

    bool searchable_ = true;
    std::vector<std::string> options_;
    std::optional<int> selectedIndex_;
};

}  // namespace norvalix
