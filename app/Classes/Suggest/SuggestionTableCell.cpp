/*
 * Keeps one row's web page in step with the text the list gave it last. `update` stores the
 * escaped text and calls the page if it has loaded; otherwise `didFinish` makes the first call
 * with whatever is stored by then. The page's numeric answer becomes the web view's height, from
 * which both the intrinsic size and the layout of the row are worked out, so the row and its
 * superview are laid out again after it.
 */
#include "Classes/Suggest/SuggestionTableCell.hpp"

#include "Classes/AppDelegate.hpp"
#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/WebViewExtensions.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/Screen.hpp"

#include <cstdio>

namespace norvalix {

std::string SuggestionTableCell::escapedForPage(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // With a signed `char` the bytes of non-ASCII characters would be negative and would pass
        // the control character test below.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            // Two backslashes and a colon, which the script literal reads as `\:`. So `\frac 1`
            // becomes `\\frac\\:1`.
            out += "\\\\:";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\'') {
            out += "\\'";
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // Line and paragraph separators end a line inside a script literal.
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips two of the separator's three bytes; the loop's own step takes the third.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string SuggestionTableCell::setLatexCall(const std::string& escapedText, bool isBig) {
    return "setLatex('" + escapedText + "', " + (isBig ? "true" : "false") + ");";
}

SuggestionTableCell::SuggestionTableCell(IApplication* application)
    : application_(application != nullptr ? application : AppDelegate::sharedDelegate()) {
    webView_ = std::make_shared<platform::WebView>(platform::Rect{}, platform::WebViewConfiguration{});
    webViewHeight_ = platform::LayoutConstraint::make(webView_.get(), platform::LayoutAttribute::height,
                                                      platform::LayoutRelation::equal, initialHeight);
    webViewHeight_->setActive(true);
    bottomBorder_ = std::make_shared<platform::View>();
    platform::consolePrint("Suggest: ** New WKWebView! ** ");

    addSubview(webView_);
    addSubview(bottomBorder_);
    // Set before the page starts loading below: without `didFinish`, `loaded_` would stay false
    // and no text would reach the page.
    webView_->setNavigationDelegate(this);
    webView_->scrollView().setScrollEnabled(false);
    webView_->scrollView().setBounces(false);
    // The web view takes no touches itself, so a tap goes to the row and its recogniser.
    webView_->setUserInteractionEnabled(false);
    removeGestures(*webView_);

    if (application_ != nullptr) {
        const std::string url = application_->networking().staticLocalURL(pageName);
        // The page reads the bundle's folder beside it (KaTeX and its fonts), and nothing else.
        const auto slash = url.rfind('/');
        webView_->loadFileURL(url, slash == std::string::npos ? url : url.substr(0, slash + 1));
    }

    bottomBorder_->setBackgroundColor(platform::Color::rgba(0.85, 0.83, 0.83, 1.0));
    bottomBorder_->setHidden(true);

    setUserInteractionEnabled(true);
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    tap->addTarget(this, "clicked");
    addGestureRecognizer(tap);
    defineAction("clicked", &SuggestionTableCell::clicked);
}

SuggestionTableCell::~SuggestionTableCell() {
    // The web view is shared and can outlive the row, to which it was given a raw pointer.
    if (webView_) webView_->setNavigationDelegate(nullptr);
}

platform::Size SuggestionTableCell::intrinsicContentSize() const {
    const double scale = platform::Screen::main().scale();
    const double hairline = 1.0 / (scale > 0 ? scale : 1.0);
    // With the initial height of 10 and a screen scale of 2 this is 10 + 5 + 0.5 = 15.5.
    return {platform::noIntrinsicMetric, webViewHeight_->constant() + borderGap + hairline};
}

void SuggestionTableCell::layoutSubviews() {
    // The web view along the top at its height; the border a gap below it, on the margins, one
    // device pixel high, down to the row's bottom.
    const platform::Rect area = bounds();
    const double scale = platform::Screen::main().scale();
    const double hairline = 1.0 / (scale > 0 ? scale : 1.0);
    const double height = webViewHeight_->constant();
    webView_->setFrame(platform::Rect(0, 0, area.size.width, height));
    const auto margins = layoutMargins();
    const double borderTop = height + borderGap;
    bottomBorder_->setFrame(platform::Rect(margins.left, borderTop,
                                           std::max(0.0, area.size.width - margins.left - margins.right), hairline));
}

void SuggestionTableCell::update(const std::string& text, bool isBig) {
    const std::string escaped = escapedForPage(text);
    // Comes before the early return, so the border follows the text even when the page needs no
    // new call.
    bottomBorder_->setHidden(escaped.empty());
    if (escaped == displayedText_ && isBig == isBig_) return;
    displayedText_ = escaped;
    isBig_ = isBig;
    if (loaded_) evaluateSetLatex();
}

void SuggestionTableCell::clicked() {
    if (delegate_) delegate_->suggestionCellClicked(row_);
}

void SuggestionTableCell::didFinish(platform::WebView&) {
    loaded_ = true;
    // The page is called here for an empty text too, so it reports a height even if `update` has
    // not been called yet.
    evaluateSetLatex();
}

void SuggestionTableCell::evaluateSetLatex() {
    // The page answers later, when the row may be gone, so the callback holds it weakly.
    auto self = weak();
    webView_->evaluateJavaScript(
        setLatexCall(displayedText_, isBig_),
        [self](const std::optional<nlohmann::json>& value, const std::optional<platform::Error>&) {
            auto* responder = self.get();
            if (responder == nullptr) return;
            auto& row = *static_cast<SuggestionTableCell*>(responder);
            const bool isNumber = value && value->is_number();
            platform::consolePrint("Suggestion row HEIGHT: " + (isNumber ? value->dump() : std::string("0")));
            // Without a number, as after a script error, the row keeps the height it had.
            if (!isNumber) return;
            row.webViewHeight_->setConstant(value->get<double>());
            row.setNeedsLayout();
            // The row's intrinsic height has changed, so the stack has to place its rows anew.
            if (auto* stack = row.superview()) stack->setNeedsLayout();
        });
}

}  // namespace norvalix
