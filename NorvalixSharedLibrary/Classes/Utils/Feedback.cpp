#include "Classes/Utils/Feedback.hpp"

#include "Classes/Support/IApplication.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/PercentEncoding.hpp"
#include "platform/ui/Application.hpp"

#include <algorithm>
#include <memory>

#ifndef NORVALIX_FEEDBACK_ADDRESS
#define NORVALIX_FEEDBACK_ADDRESS "feedback@norvalix.example"
#endif

namespace norvalix {
namespace {

// A query value must not end early nor add fields of its own: beyond what a query may not hold,
// "&", "=", "+" and "?" are escaped too ("+" would read as a space to many mail apps).
const platform::CharacterSet& queryValueAllowed() {
    static const platform::CharacterSet allowed = platform::CharacterSet::urlQueryAllowed().removing("&=+?");
    return allowed;
}

// The address goes into the URL as it stands, so it may only hold what a "mailto:" path may.
bool isPlainAddress(const std::string& address) {
    if (address.empty()) return false;
    const auto allowed = platform::CharacterSet::urlUnreserved().adding("@!$'*,;");
    return std::all_of(address.begin(), address.end(), [&](char c) {
        return static_cast<unsigned char>(c) < 0x80 && allowed.containsAscii(c);
    });
}

}  // namespace

Feedback::Feedback() : emailAddress(NORVALIX_FEEDBACK_ADDRESS) {}

std::optional<std::string> Feedback::mailURL(const std::string& subject, const std::string& body) const {
    if (!isPlainAddress(emailAddress)) return std::nullopt;
    auto encodedSubject = platform::percentEncode(subject, queryValueAllowed());
    auto encodedBody = platform::percentEncode(body, queryValueAllowed());
    if (!encodedSubject || !encodedBody) return std::nullopt;
    return "mailto:" + emailAddress + "?subject=" + *encodedSubject + "&body=" + *encodedBody;
}

void Feedback::sendFeedback(platform::ViewController& viewController,
                            platform::MailComposeViewControllerDelegate* delegate,
                            const std::optional<std::string>& query, const std::optional<platform::Image>& attachment,
                            IApplication& application, const std::string& feedbackSubject) {
    std::string body = application.osInfo();
    if (query) body += "\nQuery: " + *query;

    if (platform::MailComposeViewController::canSendMail()) {
        auto composer = std::make_shared<platform::MailComposeViewController>();
        composer->setMailComposeDelegate(delegate);
        composer->setToRecipients({emailAddress});
        composer->setSubject(feedbackSubject);
        composer->setMessageBody(body, false);
        if (attachment) {
            if (auto png = attachment->pngData()) composer->addAttachmentData(std::move(*png), "image/png", "Solution.png");
        }
        viewController.presentViewController(composer, true);
        return;
    }

    auto url = mailURL(feedbackSubject, body);
    if (!url) return;
    platform::consolePrint(*url);
    platform::Application::shared().open(*url);
}

}  // namespace norvalix
