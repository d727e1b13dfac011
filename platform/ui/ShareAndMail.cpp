#include "platform/ui/ShareAndMail.hpp"

#include "platform/ui/UIThread.hpp"

namespace platform {

ActivityViewController::ActivityViewController(std::vector<ActivityItem> activityItems,
                                               std::vector<std::string> applicationActivities)
    : items_(std::move(activityItems)), applicationActivities_(std::move(applicationActivities)) {
    bool pad = Application::shared().userInterfaceIdiom() == UserInterfaceIdiom::pad;
    setModalPresentationStyle(pad ? ModalPresentationStyle::popover : ModalPresentationStyle::overFullScreen);
}

void ActivityViewController::userFinish(std::optional<std::string> activityType, bool completed) {
    requireMainThread("ActivityViewController::userFinish");
    auto handler = completion_;
    auto run = [handler, activityType, completed] {
        if (handler) handler(activityType, completed);
    };
    if (presentingViewController()) {
        dismissViewControllerAnimated(true, run);
    } else {
        run();
    }
}

namespace {
bool& canSendMailSwitch() {
    static bool can = false;
    return can;
}
}  // namespace

bool MailComposeViewController::canSendMail() { return canSendMailSwitch(); }

void MailComposeViewController::setCanSendMailForTesting(bool can) { canSendMailSwitch() = can; }

MailComposeViewController::MailComposeViewController() = default;

void MailComposeViewController::setMessageBody(std::string body, bool isHTML) {
    body_ = std::move(body);
    bodyIsHTML_ = isHTML;
}

void MailComposeViewController::addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType, std::string fileName) {
    attachments_.push_back(MailAttachment{std::move(data), std::move(mimeType), std::move(fileName)});
}

void MailComposeViewController::userFinish(MailComposeResult result, std::optional<Error> error) {
    requireMainThread("MailComposeViewController::userFinish");
    if (delegate_) delegate_->mailComposeControllerDidFinish(*this, result, std::move(error));
}

}  // namespace platform
