/*
 * Builds alerts and action sheets as a box of labels, text fields and buttons, and carries a tap
 * through to the action's handler. The stored title, message, fields and actions are the source
 * from which rebuild() makes the box's contents afresh. Until loadView() has created the box,
 * changes are only stored. Button taps and calls by title meet in one userTapAction(), which finds
 * the action by identity.
 */
#include "platform/ui/AlertController.hpp"

#include "platform/ui/Screen.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/ui/View.hpp"

#include <algorithm>

namespace platform {

std::shared_ptr<AlertAction> AlertAction::make(std::optional<std::string> title, AlertActionStyle style, Handler handler) {
    auto action = std::make_shared<AlertAction>();
    action->title_ = std::move(title);
    action->style_ = style;
    action->handler_ = std::move(handler);
    return action;
}

std::shared_ptr<AlertController> AlertController::make(std::optional<std::string> title, std::optional<std::string> message,
                                                       AlertControllerStyle style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
    setTitle(std::move(title));
    bool sheetOnPad = style_ == AlertControllerStyle::actionSheet &&
                      Application::shared().userInterfaceIdiom() == UserInterfaceIdiom::pad;
    setModalPresentationStyle(sheetOnPad ? ModalPresentationStyle::popover : ModalPresentationStyle::custom);
}

void AlertController::setMessage(std::optional<std::string> message) {
    message_ = std::move(message);
    rebuild();
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
    if (!action) return;
    actions_.push_back(std::move(action));
    rebuild();
}

// The field is created once and the same object is added again by each rebuild(), so its contents
// outlast a later addAction() or setMessage().
void AlertController::addTextField(std::function<void(TextField&)> configure) {
    auto field = std::make_shared<TextField>(Rect{0, 0, 240, 24});
    field->setBorderStyle(TextBorderStyle::line);
    if (configure) configure(*field);
    textFields_.push_back(std::move(field));
    rebuild();
}

// box_ must exist before rebuild(), which otherwise returns at once, and setView() comes first so
// that rebuild() can find the view it marks for layout.
void AlertController::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    root->setBackgroundColor(Color::white(0, 0.4));
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::white(0.97));
    box_->setCornerRadius(13);
    root->addSubview(box_);
    setView(root);
    rebuild();
}

void AlertController::rebuild() {
    if (!box_) return;
    // Iterates over a copy, because each removal changes the box's own list.
    auto old = box_->subviews();
    for (auto& sub : old) sub->removeFromSuperview();
    buttons_.clear();
    titleLabel_.reset();
    messageLabel_.reset();
    if (title()) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setText(*title());
        titleLabel_->setFont(Font::boldSystemFont(17));
        titleLabel_->setTextAlignment(TextAlignment::center);
        titleLabel_->setNumberOfLines(0);
        box_->addSubview(titleLabel_);
    }
    if (message_) {
        messageLabel_ = std::make_shared<Label>();
        messageLabel_->setText(*message_);
        messageLabel_->setFont(Font::systemFont(13));
        messageLabel_->setTextAlignment(TextAlignment::center);
        messageLabel_->setNumberOfLines(0);
        box_->addSubview(messageLabel_);
    }
    for (auto& field : textFields_) box_->addSubview(field);
    // The cancel action closes the list of an action sheet, as on the platform.
    std::vector<std::shared_ptr<AlertAction>> ordered = actions_;
    if (style_ == AlertControllerStyle::actionSheet) {
        // Reorders the copy, so actions() keeps the order of adding. Cancel, Save, Delete becomes
        // Save, Delete, Cancel; the stable form keeps Save ahead of Delete.
        std::stable_partition(ordered.begin(), ordered.end(),
                              [](auto& a) { return a->style() != AlertActionStyle::cancel; });
    }
    for (auto& action : ordered) {
        auto button = std::make_shared<Button>(ButtonType::system);
        button->setTitle(action->title(), ControlState::normal);
        if (action->style() == AlertActionStyle::destructive) {
            button->setTitleColor(Color::rgba(1, 0.23, 0.19), ControlState::normal);
        }
        button->setEnabled(action->isEnabled());
        // The bare pointer stays valid because actions_ owns the action and nothing here removes
        // from it. Capturing a shared pointer to the controller below would make a cycle through
        // box, button and handler.
        const AlertAction* raw = action.get();
        button->addHandler(ControlEvents::touchUpInside, [this, raw](Control&) { userTapAction(*raw); });
        box_->addSubview(button);
        buttons_.emplace_back(raw, button);
    }
    if (View* v = viewIfLoaded()) v->setNeedsLayout();
}

void AlertController::viewDidLayoutSubviews() {
    View* v = viewIfLoaded();
    if (!v || !box_) return;
    Rect b = v->bounds();
    // Leaves at least 20 on each side: a view 320 wide gives 270, one 300 wide gives 260.
    double width = std::min(270.0, b.width() - 40);
    double y = 20;
    auto row = [&](View& item, double height) {
        item.setFrame(Rect{16, y, width - 32, height});
        y += height + 8;
    };
    if (titleLabel_) row(*titleLabel_, 22);
    if (messageLabel_) row(*messageLabel_, 40);
    for (auto& f : textFields_) row(*f, 24);
    for (auto& [action, button] : buttons_) row(*button, 44);
    // With a title, a message and one button, y goes 20, 50, 98, 150 and the box is 162 high. In a
    // view 480 high an alert then starts at 159 and a sheet at 308.
    double height = y + 12;
    double top = style_ == AlertControllerStyle::actionSheet ? b.height() - height - 10 : (b.height() - height) / 2;
    box_->setFrame(Rect{(b.width() - width) / 2, top, width, height});
}

// Matches by address, not by title. The button belongs to buttons_, which rebuild() clears, so
// don't keep the pointer across a change to the alert.
Button* AlertController::buttonForAction(const AlertAction& action) const {
    for (auto& [a, button] : buttons_) {
        if (a == &action) return button.get();
    }
    return nullptr;
}

bool AlertController::userTapAction(const AlertAction& action) {
    requireMainThread("AlertController::userTapAction");
    auto found = std::find_if(actions_.begin(), actions_.end(), [&](auto& a) { return a.get() == &action; });
    // tapped_ refuses a second tap that arrives while this call is still running.
    if (found == actions_.end() || !(*found)->isEnabled() || tapped_) return false;
    tapped_ = true;
    // Kept alive through the dismissal, which lets the alert go.
    auto keepAction = *found;
    // tapped_ is written once more after the dismissal, when the presenter may already have
    // dropped this controller.
    auto keepSelf = sharedFromOwner();
    auto run = [keepAction] {
        if (keepAction->handler()) keepAction->handler()(*keepAction);
    };
    if (presentingViewController()) {
        dismissViewControllerAnimated(true, run);
    } else {
        run();
    }
    tapped_ = false;
    return true;
}

bool AlertController::userTapAction(const std::string& title) {
    // The first match decides: if it is disabled the answer is false, even when a later action
    // shares the title. An action without a title matches no string, not even an empty one.
    for (auto& a : actions_) {
        if (a->title() == title) return userTapAction(*a);
    }
    return false;
}

}  // namespace platform
