#pragma once
// The share sheet and the mail composer, as controllers that record what the app gave them and
// report what the user did. Neither talks to anything outside: the share sheet's
// `userFinish(activityType, completed)` and the composer's `userFinish(result)` stand for the
// user's choice (drivers and the window call them). On a pad the share sheet is a popover. The
// composer shows the mail as it stands when it appears: its recipients, subject and body, and
// each attached picture.
//
// Thread: main queue only. The composer's delegate is not owned.
//
//   auto sheet = std::make_shared<platform::ActivityViewController>(
//       std::vector<platform::ActivityItem>{platform::ActivityItem::text("x^2")});
//   sheet->setCompletionWithItemsHandler([](auto type, bool completed) { ... });
#include "platform/foundation/Error.hpp"
#include "platform/ui/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Image;

struct ActivityItem {
    std::optional<std::string> text;
    std::shared_ptr<const Image> image;
    std::optional<std::string> url;

    static ActivityItem withText(std::string value) { return ActivityItem{std::move(value), nullptr, std::nullopt}; }
    static ActivityItem withImage(std::shared_ptr<const Image> value) { return ActivityItem{std::nullopt, std::move(value), std::nullopt}; }
    static ActivityItem withURL(std::string value) { return ActivityItem{std::nullopt, nullptr, std::move(value)}; }
};

class ActivityViewController : public ViewController {
public:
    using CompletionHandler = std::function<void(std::optional<std::string> activityType, bool completed)>;

    explicit ActivityViewController(std::vector<ActivityItem> activityItems,
                                    std::vector<std::string> applicationActivities = {});

    const std::vector<ActivityItem>& activityItems() const { return items_; }
    const std::vector<std::string>& applicationActivities() const { return applicationActivities_; }
    const std::vector<std::string>& excludedActivityTypes() const { return excluded_; }
    void setExcludedActivityTypes(std::vector<std::string> types) { excluded_ = std::move(types); }
    void setCompletionWithItemsHandler(CompletionHandler handler) { completion_ = std::move(handler); }

    // The user picked an activity (or cancelled: no type, not completed): the sheet closes, then
    // the handler runs.
    void userFinish(std::optional<std::string> activityType, bool completed);

private:
    std::vector<ActivityItem> items_;
    std::vector<std::string> applicationActivities_;
    std::vector<std::string> excluded_;
    CompletionHandler completion_;
};

// Raw values are the platform's.
enum class MailComposeResult { cancelled = 0, saved = 1, sent = 2, failed = 3 };

class MailComposeViewController;

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeViewController&, MailComposeResult, std::optional<Error>) = 0;
};

struct MailAttachment {
    std::vector<std::uint8_t> data;
    std::string mimeType;
    std::string fileName;
};

class MailComposeViewController : public ViewController {
public:
    // Whether the device can send mail (a test switch; off until a test turns it on).
    static bool canSendMail();
    static void setCanSendMailForTesting(bool can);

    MailComposeViewController();

    MailComposeViewControllerDelegate* mailComposeDelegate() const { return delegate_; }
    void setMailComposeDelegate(MailComposeViewControllerDelegate* delegate) { delegate_ = delegate; }
    const std::vector<std::string>& toRecipients() const { return to_; }
    void setToRecipients(std::vector<std::string> recipients) { to_ = std::move(recipients); }
    const std::vector<std::string>& ccRecipients() const { return cc_; }
    void setCcRecipients(std::vector<std::string> recipients) { cc_ = std::move(recipients); }
    const std::vector<std::string>& bccRecipients() const { return bcc_; }
    void setBccRecipients(std::vector<std::string> recipients) { bcc_ = std::move(recipients); }
    const std::string& subject() const { return subject_; }
    void setSubject(std::string subject) { subject_ = std::move(subject); }
    const std::string& messageBody() const { return body_; }
    bool isBodyHTML() const { return bodyIsHTML_; }
    void setMessageBody(std::string body, bool isHTML);
    const std::vector<MailAttachment>& attachments() const { return attachments_; }
    void addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType, std::string fileName);

    // The user sent, saved or cancelled: the delegate hears of it (and normally dismisses).
    void userFinish(MailComposeResult result, std::optional<Error> error = std::nullopt);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    // The views of the mail as it stands now, for the view's size.
    void showMail();

    MailComposeViewControllerDelegate* delegate_ = nullptr;
    std::vector<std::string> to_, cc_, bcc_;
    std::string subject_;
    std::string body_;
    bool bodyIsHTML_ = false;
    std::vector<MailAttachment> attachments_;
    Size shownFor_{};
};

}  // namespace platform
