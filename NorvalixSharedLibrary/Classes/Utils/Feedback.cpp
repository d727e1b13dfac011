#include "Classes/Utils/Feedback.hpp"

#include "Classes/Support/IApplication.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/PercentEncoding.hpp"
#include "platform/ui/Application.hpp"

#include <memory>
#include <utility>

#ifndef NORVALIX_FEEDBACK_ADDRESS
#define NORVALIX_FEEDBACK_ADDRESS "feedback@norvalix.example"
#endif

namespace norvalix {
namespace {

// RFC 6068: an address keeps only what a "mailto:" address may hold as it stands (the unreserved
// characters and some delimiters; "," would separate addresses, so it is escaped too); everything
// else is percent-encoded as UTF-8, so "+" and any other character reach the mail app intact.
const platform::CharacterSet& addressAllowed() {
    static const platform::CharacterSet allowed = platform::CharacterSet::urlUnreserved().adding("!$'()*+:@");
    return allowed;
}

// RFC 6068: a header value keeps the same characters and ";" and ",", so that it can neither end
// early nor add fields of its own; "+" is escaped as well, since many mail apps read it as a space.
const platform::CharacterSet& valueAllowed() {
    static const platform::CharacterSet allowed = platform::CharacterSet::urlUnreserved().adding("!$'()*,;:@");
    return allowed;
}

}  // namespace

Feedback::Feedback() : Feedback(NORVALIX_FEEDBACK_ADDRESS) {}

Feedback::Feedback(std::string emailAddress) : emailAddress(std::move(emailAddress)) {}

std::optional<std::string> Feedback::mailURL(const std::string& subject, const std::string& body) const {
    if (emailAddress.empty()) return std::nullopt;
    // Only the last "@" parts the address from its domain (a domain holds none): one in a quoted
    // local part ("not@me"@example.org) is escaped, as RFC 6068's own example does.
    const std::size_t domainAt = emailAddress.rfind('@');
    std::optional<std::string> encodedAddress = platform::percentEncode(
        emailAddress.substr(0, domainAt), addressAllowed().removing("@"));
    if (encodedAddress && domainAt != std::string::npos) {
        auto domain = platform::percentEncode(emailAddress.substr(domainAt + 1), addressAllowed());
        encodedAddress = domain ? std::optional<std::string>(*encodedAddress + "@" + *domain) : std::nullopt;
    }
    auto encodedSubject = platform::percentEncode(subject, valueAllowed());
    auto encodedBody = platform::percentEncode(body, valueAllowed());
    if (!encodedAddress || !encodedSubject || !encodedBody) return std::nullopt;
    return "mailto:" + *encodedAddress + "?subject=" + *encodedSubject + "&body=" + *encodedBody;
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
