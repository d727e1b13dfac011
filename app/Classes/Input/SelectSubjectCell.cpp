/*
 * Builds subject-list rows from their nib: the nibs are registered first, the nib's first object
 * is taken as the row, and an empty nib or one led by another type ends in a fatal error.
 */
#include "Classes/Input/SelectSubjectCell.hpp"

#include "Classes/Input/SelectSubjectScreen.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/ui/Nib.hpp"

namespace norvalix {

SelectSubjectCell::SelectSubjectCell() = default;
SelectSubjectCell::~SelectSubjectCell() = default;

std::shared_ptr<SelectSubjectCell> SelectSubjectCell::fromNib() {
    registerSelectSubjectNibsIfNeeded();
    auto objects = platform::Nib::instantiate(nibName, nullptr);
    std::shared_ptr<SelectSubjectCell> cell;
    if (objects && !objects->empty()) cell = std::dynamic_pointer_cast<SelectSubjectCell>(objects->front());
    if (!cell) platform::fatalError("The nib SelectSubjectCell does not hold a cell");
    return cell;
}

}  // namespace norvalix
