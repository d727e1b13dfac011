#include "Classes/Camera/PreviewPageBridge.hpp"

#include "Classes/Keypad/KeypadView.hpp"

namespace norvalix {

std::optional<std::string> PreviewPageBridge::encodedLatex(const std::string& latex) {
    std::string doubled;
    doubled.reserve(latex.size() + 8);
    for (char c : latex) {
        if (c == '\\') doubled += '\\';
        doubled += c;
    }
    std::string encoded = KeypadView::encodeString(doubled);
    // The encoder gives "" for a text that is no UTF-8.
    if (encoded.empty() && !doubled.empty()) return std::nullopt;
    return encoded;
}

std::optional<std::string> PreviewPageBridge::putString(const std::string& latex) {
    auto encoded = encodedLatex(latex);
    if (!encoded) return std::nullopt;
    return "putString('" + *encoded + "');";
}

std::optional<PreviewRoute> PreviewPageBridge::matchRoute(const std::string& url) {
    // The page's own file is no route, whatever folder the app is installed in.
    if (url.starts_with("file:")) return std::nullopt;
    if (url.find(editWord) != std::string::npos) return PreviewRoute::edit;
    return std::nullopt;
}

}  // namespace norvalix
