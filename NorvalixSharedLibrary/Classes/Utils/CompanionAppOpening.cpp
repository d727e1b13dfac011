/*
 * Holds the steps around opening another app by URL: a character check of the text, the opening
 * itself, and an alert whose install button opens the store page through the same opening
 * function. The check is separate: `openUrl` does not run it, so a caller with a built text calls
 * it first.
 */
#include "Classes/Utils/CompanionAppOpening.hpp"

#include "Classes/Utils/Localization.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ViewController.hpp"

#include <cctype>
#include <string_view>

namespace norvalix::companion {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool isURLCharacter(char c) {
    // Refused before `isalnum`, whose answer for such bytes depends on the locale.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    // "%" is left out because `isValidURL` handles escapes before it asks here.
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    return allowed.find(c) != std::string_view::npos;
}

}  // namespace

// Checks the scheme up to the first colon, then each character after it. Nothing needs to follow
// the colon, so "a:" passes.
bool isValidURL(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "a:%4" has size 4 and "%" at 2, so 4 >= 4
            // refuses it, while "a:%41" passes.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            // Moves to the second digit; the loop's own step then goes past it.
            i += 2;
            continue;
        }
        if (!isURLCharacter(c)) return false;
    }
    return true;
}

void openUrl(const std::string& url) {
    // Captures a copy, because the caller's string may be gone when the block runs.
    platform::DispatchQueue::main().async([url] {
        // No options and no completion: the outcome is not observed.
        platform::Application::shared().open(url, nlohmann::json::object(), {});
    });
}

void presentNotInstalledAlert(platform::ViewController& host, const std::string& messageKey,
                              const std::string& installKey, const std::string& storePageURL) {
    auto alert = platform::AlertController::make(std::nullopt, Localize(messageKey, NorvalixUIBundle(), ""),
                                                 platform::AlertControllerStyle::alert);
    alert->addAction(platform::AlertAction::make(Localize(installKey, NorvalixUIBundle(), ""),
                                                 platform::AlertActionStyle::defaultStyle,
                                                 [storePageURL](platform::AlertAction&) { openUrl(storePageURL); }));
    alert->addAction(platform::AlertAction::make(Localize("COMMON_CANCEL", NorvalixUIBundle(), ""),
                                                 platform::AlertActionStyle::cancel));
    host.presentViewController(alert, true);
}

}  // namespace norvalix::companion
