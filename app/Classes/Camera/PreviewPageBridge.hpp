#pragma once
// The bridge between the camera screen and its local page "Preview", declared in one place: the
// one JavaScript function that native code calls, with the encoding of its argument, and the one
// route that the page navigates to. The page's script opens with the same declaration
// (app/Pages/Preview.html.in, documented in app/Pages/Preview.md).
//
// Native -> page: putString(text) shows the LaTeX `text` (the empty text clears the preview). The
// call is "putString('<text>');" where <text> is the LaTeX with every backslash doubled and then
// percent-encoded with KeypadView::encodeString (every character outside the URL-fragment set,
// then "'" as "%27"): a quote, a backslash, a line break or a control character can never end the
// literal. The page reads the text back with decodeURIComponent and halves the backslashes.
//
// Page -> native: the page asks for Edit by navigating to "bridge://preview/edit"; the screen
// takes any request whose URL text contains "edit" for it, cancels it and edits the recognised
// LaTeX (when there is one); a file URL never is (the page's own, whatever the folders above the
// bundle are called). Every other request (the page itself, its KaTeX files) loads.
//
// Pure functions; any thread.
//
//   if (auto call = PreviewPageBridge::putString(latex)) webView->stringByEvaluatingJavaScriptFromString(*call);
//   if (PreviewPageBridge::matchRoute(url) == PreviewRoute::edit) { ... }
#include <optional>
#include <string>

namespace norvalix {

enum class PreviewRoute { edit };

class PreviewPageBridge {
public:
    // The word that marks the Edit route anywhere in a URL's text.
    static constexpr const char* editWord = "edit";
    // The URL the page navigates to for Edit.
    static constexpr const char* editURL = "bridge://preview/edit";

    // --- Native -> page
    // The call that shows `latex`; nothing when the text cannot be encoded (it is no UTF-8).
    static std::optional<std::string> putString(const std::string& latex);
    // The argument of that call: backslashes doubled, then percent-encoded.
    static std::optional<std::string> encodedLatex(const std::string& latex);

    // --- Page -> native
    // The route a URL's text asks for, or nothing (the page may load it).
    static std::optional<PreviewRoute> matchRoute(const std::string& url);
};

}  // namespace norvalix
