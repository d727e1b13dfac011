#pragma once
// An alert or an action sheet: a title, a message, text fields (alerts only) and actions with a
// style (default, cancel, destructive) and a handler. Presenting it leaves the presenter on
// screen (its appearance is not driven). Its view holds the title and message labels, the
// fields and one button per action, so the texts are on screen and a tap on a button works
// through hit testing. Tapping an action dismisses the alert and then runs the handler.
// On a pad an action sheet is a popover, and needs a source view or bar item.
//
// Thread: main queue only. Ownership: the presenter owns the presented alert.
//
//   auto alert = platform::AlertController::make(std::nullopt, message, platform::AlertControllerStyle::alert);
//   alert->addAction(platform::AlertAction::make("COMMON_OK", platform::AlertActionStyle::defaultStyle, done));
//   screen->presentViewController(alert, true);
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Raw values are the platform's.
enum class AlertActionStyle { defaultStyle = 0, cancel = 1, destructive = 2 };
enum class AlertControllerStyle { actionSheet = 0, alert = 1 };

class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;
    static std::shared_ptr<AlertAction> make(std::optional<std::string> title, AlertActionStyle style, Handler handler = {});

    const std::optional<std::string>& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const Handler& handler() const { return handler_; }

private:
    std::optional<std::string> title_;
    AlertActionStyle style_ = AlertActionStyle::defaultStyle;
    bool enabled_ = true;
    Handler handler_;
};

class AlertController : public ViewController {
public:
    static std::shared_ptr<AlertController> make(std::optional<std::string> title, std::optional<std::string> message,
                                                 AlertControllerStyle style);
    AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style);

    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);
    AlertControllerStyle preferredStyle() const { return style_; }
    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    std::shared_ptr<AlertAction> preferredAction() const { return preferred_; }
    void setPreferredAction(std::shared_ptr<AlertAction> action) { preferred_ = std::move(action); }
    // Alerts only; `configure` runs on the new field at once.
    void addTextField(std::function<void(TextField&)> configure = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

    // A user's tap on the action: dismisses, then runs its handler. False when disabled or not
    // one of this alert's actions.
    bool userTapAction(const AlertAction& action);
    // The same by title (the first action with it).
    bool userTapAction(const std::string& title);

    // The button on show for an action (after the view has loaded).
    Button* buttonForAction(const AlertAction& action) const;

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void rebuild();

    std::optional<std::string> message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::shared_ptr<AlertAction> preferred_;
    std::vector<std::shared_ptr<TextField>> textFields_;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::vector<std::pair<const AlertAction*, std::shared_ptr<Button>>> buttons_;
    bool tapped_ = false;
};

}  // namespace platform
