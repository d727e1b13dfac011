/*
 * Stands in for the system's share sheet and mail composer: the app fills a controller with data,
 * and a userFinish call reports the outcome. The share sheet reports through a stored handler,
 * after closing itself if it is presented; the composer reports through its delegate and leaves
 * closing to others. The composer draws its mail as plain views, rebuilt from its fields on each
 * appearance and whenever layout finds a new size. Setters only store values, so a change made
 * while the mail is on show waits for the next rebuild.
 */
#include "platform/ui/ShareAndMail.hpp"

#include "platform/graphics/Image.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/UIThread.hpp"

#include <algorithm>

namespace platform {

ActivityViewController::ActivityViewController(std::vector<ActivityItem> activityItems,
                                               std::vector<std::string> applicationActivities)
    : items_(std::move(activityItems)), applicationActivities_(std::move(applicationActivities)) {
    // The idiom is read once, here; a test that wants the popover must set it before it makes the
    // sheet.
    bool pad = Application::shared().userInterfaceIdiom() == UserInterfaceIdiom::pad;
    setModalPresentationStyle(pad ? ModalPresentationStyle::popover : ModalPresentationStyle::overFullScreen);
}

void ActivityViewController::userFinish(std::optional<std::string> activityType, bool completed) {
    requireMainThread("ActivityViewController::userFinish");
    // The handler is copied into the closure, which therefore touches no member and can still run
    // if the dismissal lets go of the controller.
    auto handler = completion_;
    auto run = [handler, activityType, completed] {
        if (handler) handler(activityType, completed);
    };
    if (presentingViewController()) {
        dismissViewControllerAnimated(true, run);
    } else {
        // A sheet that was never presented has nothing to close, so the handler runs before
        // userFinish returns.
        run();
    }
}

namespace {
// One process-wide flag behind a function, shared by the getter and the test setter; a test that
// turns it on must turn it off again.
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

namespace {

constexpr double barHeight = 56;
constexpr double rowHeight = 40;
constexpr double margin = 16;

// Puts the comma before a part only once there is text: {"a", "b"} gives "a, b", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& part : texts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::shared_ptr<Label> label(const std::string& text, Font font, Color color) {
    auto made = std::make_shared<Label>();
    made->setText(text);
    made->setFont(std::move(font));
    made->setTextColor(color);
    return made;
}

}  // namespace

void MailComposeViewController::loadView() {
    // The screen's bounds are only a first size; if the presentation picks another,
    // viewDidLayoutSubviews rebuilds the content for it.
    auto root = std::make_shared<View>(Screen::main().bounds());
    root->setBackgroundColor(Color::white(1));
    setView(root);
}

void MailComposeViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    showMail();
}

void MailComposeViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // Laid out again for the size the presentation gave the view.
    if (view()->bounds().size != shownFor_) showMail();
}

void MailComposeViewController::showMail() {
    View& root = *view();
    // Loops over a copy, so that taking views out cannot disturb the iteration.
    for (auto& old : std::vector<std::shared_ptr<View>>(root.subviews())) old->removeFromSuperview();
    // Recorded on every rebuild, because viewDidLayoutSubviews compares against it to decide
    // whether the views are stale.
    shownFor_ = root.bounds().size;
    const double width = shownFor_.width;
    const double height = shownFor_.height;
    const Color tint = Color::rgba(0, 0.48, 1);
    const Color grey = Color::white(0.45);

    auto bar = std::make_shared<View>(Rect(0, 0, width, barHeight));
    bar->setBackgroundColor(Color::white(0.97));
    root.addSubview(bar);
    auto cancel = label("Cancel", Font::systemFont(17), tint);
    cancel->setFrame(Rect(margin, 0, 90, barHeight));
    bar->addSubview(cancel);
    auto title = label(subject_.empty() ? "New Message" : subject_, Font::boldSystemFont(17), Color::black());
    title->setTextAlignment(TextAlignment::center);
    // The 220 leaves 110 on each side for the buttons: at width 375 the title spans 110 to 265,
    // between Cancel ending at 106 and Send starting at 269. The max keeps a narrow view from
    // giving a negative width.
    title->setFrame(Rect(110, 0, std::max(0.0, width - 220), barHeight));
    bar->addSubview(title);
    auto send = label("Send", Font::boldSystemFont(17), tint);
    send->setTextAlignment(TextAlignment::right);
    send->setFrame(Rect(width - margin - 90, 0, 90, barHeight));
    bar->addSubview(send);

    double y = barHeight;
    // Adds one line of the header and moves `y` down by a row, so the order of the calls is the
    // order on screen. Without a Cc row the body's section starts at 56 + 2 * 40 = 136, with one
    // at 176.
    auto row = [&](const std::string& name, const std::string& value) {
        auto line = label(name + " " + value, Font::systemFont(15), Color::black());
        line->setFrame(Rect(margin, y, width - 2 * margin, rowHeight));
        root.addSubview(line);
        // A hairline on the row's last half point, indented on the left but running to the right
        // edge of the view.
        auto separator = std::make_shared<View>(Rect(margin, y + rowHeight - 0.5, width - margin, 0.5));
        separator->setBackgroundColor(Color::white(0.8));
        root.addSubview(separator);
        y += rowHeight;
    };
    row("To:", joined(to_));
    if (!cc_.empty()) row("Cc:", joined(cc_));
    row("Subject:", subject_);

    auto body = label(body_, Font::systemFont(15), Color::black());
    body->setNumberOfLines(0);
    // The body gets the height it needs, but at most a third of the view, which keeps space for
    // attachments below. The 16 added to `y` afterwards covers the 8 above the body and 8 below
    // it.
    const double bodyHeight = std::min(body->sizeThatFits(Size{width - 2 * margin, 0}).height, std::max(0.0, height / 3));
    body->setFrame(Rect(margin, y + 8, width - 2 * margin, bodyHeight));
    root.addSubview(body);
    y += bodyHeight + 16;

    for (const MailAttachment& attachment : attachments_) {
        // Only data declared as an image is decoded; if that yields no picture, the attachment
        // shows as its file name alone.
        auto picture = attachment.mimeType.starts_with("image/") ? Image::fromData(attachment.data) : std::nullopt;
        const double nameHeight = 20;
        if (picture) {
            // The picture takes what remains above its name and the bottom margin: in a view 667
            // high with `y` at 176, that is 667 - 176 - 20 - 16 = 455. The max stops at zero when
            // the page is already full.
            const double room = std::max(0.0, height - y - nameHeight - margin);
            auto shown = std::make_shared<ImageView>(Rect(margin, y, width - 2 * margin, room));
            shown->setImage(std::make_shared<const Image>(std::move(*picture)));
            shown->setContentMode(ContentMode::scaleAspectFit);
            root.addSubview(shown);
            y += room;
        }
        auto name = label(attachment.fileName, Font::systemFont(12), grey);
        name->setTextAlignment(TextAlignment::center);
        name->setFrame(Rect(margin, y, width - 2 * margin, nameHeight));
        root.addSubview(name);
        y += nameHeight;
    }
}

}  // namespace platform
