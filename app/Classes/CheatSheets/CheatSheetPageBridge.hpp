#pragma once
// The bridge between the cheat-sheet screen and its five local pages "CheatSheet-<topic>",
// declared in one place. The pages' scripts open with the same declaration
// (app/Pages/CheatSheet-*.html.in; app/Pages/CheatSheets.md says what the pages hold).
//
// Native -> page: one call, made when the screen appears: the page typesets its formulas again
// (the elements of the class "mathquill-embedded-latex"; the page's own `$` answers the call).
// Page -> native: one route, "bridge://cheatsheet/ready", once the page has typeset its formulas;
// every URL whose path's first segment is "ready" counts as it, and no file URL does (the page's
// own, whatever the folders above the bundle are called).
//
// Pure functions; any thread.
//
//   webView->evaluateJavaScript(CheatSheetPageBridge::redraw());
//   if (CheatSheetPageBridge::isReadyRoute(url)) { ... show the page ... }
#include "Classes/Utils/URLExtensions.hpp"

#include <string>
#include <string_view>

namespace norvalix {

class CheatSheetPageBridge {
public:
    // The class of the page's formula elements.
    static constexpr std::string_view formulaClass = "mathquill-embedded-latex";
    // The name of the ready route, the first segment of its path.
    static constexpr std::string_view readyWord = "ready";
    // The URL the pages navigate to when they are ready.
    static constexpr std::string_view readyURL = "bridge://cheatsheet/ready";

    // --- Native -> page
    static std::string redraw() { return "$('.mathquill-embedded-latex').mathquill('redraw')"; }

    // --- Page -> native
    static bool isReadyRoute(std::string_view url) {
        const auto address = routeAddressOf(url);
        return address && address->startsWith(readyWord);
    }
};

}  // namespace norvalix
