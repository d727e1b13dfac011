#pragma once
// The feedback e-mail: the device and app information of the application object, the problem the
// user was looking at and, optionally, a screenshot, addressed to the feedback address of the
// build. With a mail account on the device the mail is prepared in the mail composer, which the
// caller's screen presents; without one a "mailto:" URL hands subject and body to whatever mail
// app the system offers (the screenshot cannot travel that way and is left out).
//
// Thread: main queue only. Ownership: callers make a new Feedback for each mail; the composer
// belongs to the screen that presents it, the delegate to the caller.
//
//   norvalix::Feedback().sendFeedback(*this, this, std::nullopt, std::nullopt, app,
//                                     Localize("FEEDBACK_SUBJECT", NorvalixUIBundle(), ""));
#include "platform/graphics/Image.hpp"
#include "platform/ui/ShareAndMail.hpp"
#include "platform/ui/ViewController.hpp"

#include <optional>
#include <string>

namespace norvalix {

class IApplication;

class Feedback {
public:
    // The recipient is the feedback address of the build.
    Feedback();
    virtual ~Feedback() = default;

    // Prepares the mail to the feedback address with `feedbackSubject` and a body of
    // `application.osInfo()` followed, when `query` is given, by "\nQuery: " and the query; a
    // picture that encodes as PNG is attached as "Solution.png" on the composer path.
    virtual void sendFeedback(platform::ViewController& viewController,
                              platform::MailComposeViewControllerDelegate* delegate,
                              const std::optional<std::string>& query,
                              const std::optional<platform::Image>& attachment, IApplication& application,
                              const std::string& feedbackSubject);

protected:
    // A sender to another recipient (tests reach the "mailto:" path with any address this way).
    explicit Feedback(std::string emailAddress);

private:
    // The "mailto:" URL text for `subject` and `body`: the address, the subject and the body each
    // percent-encoded as RFC 6068 asks, so that any address and any text arrive as they are;
    // nothing when a text is not valid UTF-8 or there is no address.
    std::optional<std::string> mailURL(const std::string& subject, const std::string& body) const;

    std::string emailAddress;
};

}  // namespace norvalix
