/*
 * Builds a settings screen's view tree in code: a root view as large as the main screen, holding
 * one vertical column that is filled from the top down. The methods that make labels, buttons and
 * fields only style them; a control shows up once it is handed to one of the add methods. Each
 * addition also adds its height and one spacing to a running total. The destructor sizes the
 * column from that total, so the column has no frame until the form goes out of scope.
 */
#include "Classes/UI/Settings/SettingsForm.hpp"

#include "Classes/UI/Settings/BaseSettingsViewController.hpp"
#include "Classes/Utils/ColorExtensions.hpp"
#include "Classes/Utils/ViewExtensions.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Screen.hpp"

namespace norvalix {
namespace {

constexpr double kSideMargin = 16;
constexpr double kTopMargin = 20;
constexpr double kSpacing = 10;
constexpr double kLabelWidth = 140;

// Stretches with the superview in both directions; the margins are not flexible and so keep their
// size.
const platform::AutoresizingMask kFill = platform::AutoresizingMask::flexibleWidth | platform::AutoresizingMask::flexibleHeight;

}  // namespace

// The nib context is kept by reference and must outlive the form, because the destructor still
// makes a view through it.
SettingsForm::SettingsForm(platform::NibContext& nib) : nib_(nib) {
    platform::Rect screen = platform::Screen::main().bounds();
    root_ = nib_.topLevel(nib_.make<platform::View>());
    root_->setFrame({0, 0, screen.size.width, screen.size.height});
    root_->setAutoresizingMask(kFill);
    column_ = nib_.make<platform::StackView>();
    column_->setAxis(platform::LayoutConstraintAxis::vertical);
    column_->setSpacing(kSpacing);
    // Only the width follows the root view; the height stays as the destructor computes it from
    // the added rows.
    column_->setAutoresizingMask(platform::AutoresizingMask::flexibleWidth);
    root_->addSubview(column_);
    nib_.outlet("view", root_);
}

SettingsForm::~SettingsForm() {
    // The last arranged view takes what is left of the column: an empty one, so that the rows
    // keep their heights.
    auto rest = nib_.make<platform::View>();
    rest->setFrame({0, 0, 1, 1});
    column_->addArrangedSubview(rest);
    // `height_` already holds one spacing per addition. Two rows of 44 make it 108, so the column
    // is 119 high and the empty view absorbs the last 11.
    column_->setFrame({kSideMargin, kTopMargin, root_->bounds().size.width - 2 * kSideMargin, height_ + kSpacing + 1});
}

std::shared_ptr<platform::Label> SettingsForm::label(const std::string& key) {
    auto label = nib_.make<platform::Label>();
    if (!key.empty()) label->setText(localized(key));
    label->setFont(platform::Font::preferredFont(platform::TextStyle::body).withSize(15));
    label->setTextColor(colorFrom("#4f4f4f"));
    label->setNumberOfLines(2);
    return label;
}

std::shared_ptr<platform::Button> SettingsForm::button(const std::string& titleKey, ButtonStyle style) {
    auto button = nib_.make<platform::Button>();
    button->setTitle(localized(titleKey), platform::ControlState::normal);
    switch (style) {
    case ButtonStyle::primary:
        setBackgroundColor(*button, colorFrom("#DE2745"), platform::ControlState::normal);
        button->setTitleColor(platform::Color::white(1), platform::ControlState::normal);
        break;
    case ButtonStyle::destructive:
        setBackgroundColor(*button, colorFrom("#ffffff"), platform::ControlState::normal);
        button->setTitleColor(colorFrom("#DE2745"), platform::ControlState::normal);
        break;
    case ButtonStyle::plain:
        button->setTitleColor(colorFrom("#DE2745"), platform::ControlState::normal);
        break;
    }
    button->layer().setCornerRadius(style == ButtonStyle::plain ? 0 : 4);
    return button;
}

// Asks for the registered class by name, so this code needs no header of that control; the plain
// field gets its border here.
std::shared_ptr<platform::TextField> SettingsForm::editableField() {
    if (platform::ClassRegistry::isRegistered("EditableField")) return nib_.make<platform::TextField>("EditableField");
    auto field = nib_.make<platform::TextField>();
    field->setBorderStyle(platform::TextBorderStyle::roundedRect);
    return field;
}

// The box carries the size that the stack view arranges. The view starts at exactly the box's
// size, so its mask keeps it filling the box when the stack resizes it.
std::shared_ptr<platform::View> SettingsForm::wrap(std::shared_ptr<platform::View> view, double width, double height) {
    auto box = nib_.make<platform::View>();
    box->setFrame({0, 0, width, height});
    view->setFrame({0, 0, width, height});
    view->setAutoresizingMask(kFill);
    box->addSubview(view);
    return box;
}

std::shared_ptr<platform::View> SettingsForm::addRow(std::shared_ptr<platform::View> label,
                                                     std::shared_ptr<platform::View> value) {
    const double height = 44;
    auto row = nib_.make<platform::StackView>();
    row->setAxis(platform::LayoutConstraintAxis::horizontal);
    row->setSpacing(kSpacing);
    row->setFrame({0, 0, root_->bounds().size.width - 2 * kSideMargin, height});
    row->addArrangedSubview(wrap(std::move(label), kLabelWidth, height));
    // The 100 is only a starting width, since the last arranged view takes what is left: with a
    // root 375 wide, 375 - 32 - 140 - 10 = 193.
    row->addArrangedSubview(wrap(std::move(value), 100, height));
    column_->addArrangedSubview(row);
    height_ += height + kSpacing;
    return row;
}

std::shared_ptr<platform::View> SettingsForm::addView(std::shared_ptr<platform::View> view, double height) {
    auto box = wrap(std::move(view), root_->bounds().size.width - 2 * kSideMargin, height);
    column_->addArrangedSubview(box);
    height_ += height + kSpacing;
    return box;
}

// The gap is an arranged view itself, so the column's spacing applies on both sides of it: a space
// of 20 between two rows sets them 40 apart.
void SettingsForm::addSpace(double height) {
    auto space = nib_.make<platform::View>();
    space->setFrame({0, 0, 1, height});
    column_->addArrangedSubview(space);
    height_ += height + kSpacing;
}

}  // namespace norvalix
