// The feedback mail: its fields and screenshot in the mail composer, and the "mailto:" URL without
// a mail account, whose values arrive unchanged whatever they hold.
#include "Classes/Utils/Feedback.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/PercentEncoding.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "support/FakeApplication.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

// Keeps nothing from the callback. The tests use only its address, to check that the composer was
// given the delegate passed to sendFeedback.
class RecordingDelegate final : public platform::MailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinish(platform::MailComposeViewController&, platform::MailComposeResult,
                                        std::optional<platform::Error>) override {}
};

// The query values of a "mailto:" URL, decoded.
std::map<std::string, std::string> mailtoFields(const std::string& url, std::string* address) {
    std::map<std::string, std::string> fields;
    const std::size_t question = url.find('?');
    // The 7 skips the length of "mailto:", so the URL must begin with that and hold a '?'. The
    // address is handed out still percent-encoded, which lets a caller check both its written and
    // its decoded form.
    if (address) *address = url.substr(7, question - 7);
    std::string query = url.substr(question + 1);
    std::size_t start = 0;
    // The last pair has no '&' after it, so its end becomes query.size() and start then passes the
    // size, which ends the loop. For "subject=a&body=b", of size 16, start goes 0, 10, 17.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        std::size_t equals = pair.find('=');
        // Pairs are split before decoding, so a %26 or %3D inside a value cannot be taken for a
        // separator. If a name occurs twice the later value wins, and a value that cannot be
        // decoded becomes a marker that fails the comparison in the test.
        fields[pair.substr(0, equals)] = platform::percentDecode(pair.substr(equals + 1)).value_or("<undecodable>");
        start = end + 1;
    }
    return fields;
}

class FeedbackTest : public ::testing::Test {
protected:
    // The device text is fixed here so that the tests can spell out whole mail bodies. The screen
    // has to be shown in the window before sendFeedback can present a composer on it that
    // composer() will find.
    FeedbackTest() {
        app.setOsInfo("Norvalix 2.1 (57)\nTest Phone 9,1, 17.2");
        screen = std::make_shared<platform::ViewController>();
        ui.show(screen);
    }
    // The mail account flag is static and outlives the fixture. The mailto tests never set it and
    // rely on finding it false, whichever test ran before them.
    ~FeedbackTest() override { platform::MailComposeViewController::setCanSendMailForTesting(false); }

    platform::MailComposeViewController* composer() {
        // The cast gives null when the presented controller is of another type, so a non-null
        // result proves that a mail composer is on screen.
        return dynamic_cast<platform::MailComposeViewController*>(platform::uitest::presentedController(ui.window()));
    }
    static platform::Image screenshot() {
        return *platform::Image::withColor(platform::Color{1, 0, 0, 1}, {4, 3});
    }

    platform::ConsoleCapture console;
    testsupport::FakeApplication app;
    platform::uitest::UITestEnvironment ui;
    std::shared_ptr<platform::ViewController> screen;
    RecordingDelegate delegate;
};

TEST_F(FeedbackTest, WithAMailAccountTheComposerGetsTheFieldsAndTheScreenshot) {
    platform::MailComposeViewController::setCanSendMailForTesting(true);
    norvalix::Feedback().sendFeedback(*screen, &delegate, std::string("x^2=4"), screenshot(), app, "About a solution");
    auto* mail = composer();
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->mailComposeDelegate(), &delegate);
    EXPECT_THAT(mail->toRecipients(), ::testing::ElementsAre("feedback@norvalix.example"));
    EXPECT_EQ(mail->subject(), "About a solution");
    EXPECT_EQ(mail->messageBody(), "Norvalix 2.1 (57)\nTest Phone 9,1, 17.2\nQuery: x^2=4");
    EXPECT_FALSE(mail->isBodyHTML());
    ASSERT_EQ(mail->attachments().size(), 1u);
    EXPECT_EQ(mail->attachments()[0].mimeType, "image/png");
    EXPECT_EQ(mail->attachments()[0].fileName, "Solution.png");
    // Decoding the attachment shows that the bytes are a real PNG of the 4 by 3 screenshot, which
    // the MIME type and file name alone would not.
    auto decoded = platform::Image::fromPNG(mail->attachments()[0].data);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size().width, 4);
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
}

TEST_F(FeedbackTest, WithoutAProblemTheBodyIsExactlyTheDeviceInformationAndNoPictureIsNoAttachment) {
    platform::MailComposeViewController::setCanSendMailForTesting(true);
    norvalix::Feedback().sendFeedback(*screen, &delegate, std::nullopt, std::nullopt, app, "Feedback");
    auto* mail = composer();
    ASSERT_NE(mail, nullptr);
    // The comparison is exact, so a trailing line feed or a "Query: " label with nothing after it
    // would fail.
    EXPECT_EQ(mail->messageBody(), "Norvalix 2.1 (57)\nTest Phone 9,1, 17.2");
    EXPECT_TRUE(mail->attachments().empty());
}

TEST_F(FeedbackTest, WithoutAMailAccountTheMailtoValuesArriveUnchangedAndTheScreenshotStaysBehind) {
    // Each text holds characters with a meaning of their own in a URL. Left bare, "a&b=c" would
    // end the body at "a" and add a field "b", and "#tag" would start a fragment.
    const std::string queries[] = {"a&b=c", "1+1=2?", "50% off & more", "x+y=z&subject=spoof", "√(x²) = |x|", "#tag"};
    for (const std::string& query : queries) {
        SCOPED_TRACE(query);
        // Reset on every pass, so that the count of one opened URL belongs to this query alone.
        platform::Application::resetForTesting();
        norvalix::Feedback().sendFeedback(*screen, &delegate, query, screenshot(), app, "Feed & back = ?");
        EXPECT_EQ(composer(), nullptr);
        const auto& opened = platform::Application::shared().openedURLs();
        ASSERT_EQ(opened.size(), 1u);
        const std::string& url = opened[0].url;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(url.rfind("mailto:", 0), 0u);
        std::string address;
        auto fields = mailtoFields(url, &address);
        EXPECT_EQ(address, "feedback@norvalix.example");
        // The count catches an extra field, but a bare "&subject=spoof" would reuse an existing
        // name and leave it at two. The subject and body comparisons below cover that case.
        ASSERT_EQ(fields.size(), 2u) << url;
        EXPECT_EQ(fields["subject"], "Feed & back = ?");
        EXPECT_EQ(fields["body"], "Norvalix 2.1 (57)\nTest Phone 9,1, 17.2\nQuery: " + query);
        EXPECT_EQ(url.find_first_of(" #\n"), std::string::npos) << "a URL holds no bare space, hash or line feed";
        EXPECT_TRUE(console.contains(url)) << "the URL is written to the console";
    }
}

// The same sender to another recipient.
class FeedbackTo final : public norvalix::Feedback {
public:
    explicit FeedbackTo(std::string address) : norvalix::Feedback(std::move(address)) {}
};

TEST_F(FeedbackTest, WithoutAMailAccountAnyAddressReachesTheMailtoLinkPercentEncoded) {
    struct Case {
        std::string address;
        std::string encoded;  // as it stands in the link
    };
    // Only the '@' before the domain stays bare; one inside the quoted local part becomes %40.
    // Other characters are encoded by their UTF-8 bytes, so "ü" turns into the two escapes %C3%BC,
    // while '+' and '.' stay as they are.
    const Case cases[] = {
        {"help+app@norvalix.example", "help+app@norvalix.example"},
        {"first.last@norvalix.example", "first.last@norvalix.example"},
        {"a&b=c?d#e/f%g@norvalix.example", "a%26b%3Dc%3Fd%23e%2Ff%25g@norvalix.example"},
        {"\"x, y\"@norvalix.example", "%22x%2C%20y%22@norvalix.example"},
        {"\"not@me\"@norvalix.example", "%22not%40me%22@norvalix.example"},
        {"ünï@norvalix.example", "%C3%BCn%C3%AF@norvalix.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        platform::Application::resetForTesting();
        FeedbackTo(c.address).sendFeedback(*screen, &delegate, std::string("a/b"), std::nullopt, app, "Hi; there");
        const auto& opened = platform::Application::shared().openedURLs();
        ASSERT_EQ(opened.size(), 1u);
        const std::string& url = opened[0].url;
        std::string address;
        auto fields = mailtoFields(url, &address);
        EXPECT_EQ(address, c.encoded);
        // The line above fixes the exact spelling in the link; this one shows that decoding it
        // gives back the address the sender was built with.
        EXPECT_EQ(platform::percentDecode(address), std::optional<std::string>(c.address));
        EXPECT_EQ(fields["subject"], "Hi; there");
        EXPECT_EQ(fields["body"], "Norvalix 2.1 (57)\nTest Phone 9,1, 17.2\nQuery: a/b");
        EXPECT_EQ(url.find("a/b"), std::string::npos) << "a header value holds no bare slash: " << url;
    }
}

}  // namespace
