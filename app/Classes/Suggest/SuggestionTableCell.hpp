#pragma once
// One row of the suggestion list: a small web view that shows one suggestion's LaTeX, typeset
// by the local page "SuggestResult", over a hairline border. The row loads its page once, when
// it is made; a text given before the page has loaded is held and shown when loading ends. The
// page answers every "setLatex" call with the height it needs, which the row's height
// constraint takes. A tap on the row tells its delegate the row's number.
//
// Rows are made without arguments (or by a nib builder, the same way); there is no constructor
// with a frame.
//
// Thread: main queue only. Ownership: the list owns its rows; the row owns its web view and
// border; the delegate and the application are not owned and outlive the row.
//
//   auto row = std::make_shared<SuggestionTableCell>(application);
//   row->setRow(0); row->setDelegate(list);
//   row->update("x^2+1", false);   // "setLatex('x^2+1', false);" once the page is loaded
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/View.hpp"
#include "platform/web/WebView.hpp"

#include <memory>
#include <optional>
#include <string>

namespace norvalix {

class IApplication;

// What the list implements to hear a row's tap.
class SuggestionTableCellDelegate {
public:
    virtual ~SuggestionTableCellDelegate() = default;
    virtual void suggestionCellClicked(int row) = 0;
};

class SuggestionTableCell : public platform::View, public platform::WebViewNavigationDelegate {
public:
    static constexpr const char* pageName = "SuggestResult";
    static constexpr double initialHeight = 10.0;
    static constexpr double borderGap = 5.0;

    // Builds the web view, the border and the tap recogniser and starts loading the page. Null
    // `application`: the app's application object (AppDelegate::sharedDelegate()).
    explicit SuggestionTableCell(IApplication* application = nullptr);
    ~SuggestionTableCell() override;

    // Shows a suggestion's text: blanks become "\:" and the text is escaped for the page's
    // single-quoted argument (see `escapedForPage`); the border is hidden for an empty text; the
    // page is called only when the text or the big flag changed, and only once it is loaded.
    void update(const std::string& text, bool isBig);
    // The row's tap action: tells the delegate `row()`.
    void clicked();

    // The page call for a text already escaped: "setLatex('<text>', true|false);".
    static std::string setLatexCall(const std::string& escapedText, bool isBig);
    // A text as it goes into a single-quoted argument of a page call, so that the page gets the
    // text with its blanks written as "\:": blanks -> "\:", then "\" -> "\\", "'" -> "\'", and
    // line breaks, other control characters, U+2028 and U+2029 as escapes.
    static std::string escapedForPage(const std::string& text);

    platform::WebView* webView() const { return webView_.get(); }
    platform::View* bottomBorder() const { return bottomBorder_.get(); }
    const std::shared_ptr<platform::LayoutConstraint>& webViewHeight() const { return webViewHeight_; }
    const std::string& displayedText() const { return displayedText_; }
    bool loaded() const { return loaded_; }
    bool isBig() const { return isBig_; }
    int row() const { return row_; }
    void setRow(int row) { row_ = row; }
    SuggestionTableCellDelegate* delegate() const { return delegate_; }
    void setDelegate(SuggestionTableCellDelegate* delegate) { delegate_ = delegate; }

    void layoutSubviews() override;
    // The page's height, the gap and the border: what the list's stack view gives the row.
    platform::Size intrinsicContentSize() const override;

    // --- platform::WebViewNavigationDelegate
    void didFinish(platform::WebView& webView) override;

private:
    void evaluateSetLatex();

    IApplication* application_ = nullptr;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::View> bottomBorder_;
    std::shared_ptr<platform::LayoutConstraint> webViewHeight_;
    std::string displayedText_;
    bool loaded_ = false;
    bool isBig_ = false;
    int row_ = -1;
    SuggestionTableCellDelegate* delegate_ = nullptr;
};

}  // namespace norvalix
