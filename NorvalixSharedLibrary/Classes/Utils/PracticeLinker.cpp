/*
 * Builds links in the practice app's URL scheme and either opens them or offers the store page,
 * depending on whether the platform can open the link. Each open operation first asks its URL
 * builder for a link and stops without alert or log when there is none. Otherwise one log entry is
 * sent, whose name tells which of the two branches ran.
 */
#include "Classes/Utils/PracticeLinker.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/CompanionAppOpening.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ViewController.hpp"

namespace norvalix {

std::optional<std::string> PracticeLinker::practiceNoteURL(const std::string& practiceUrl) {
    auto encoded = Networking::encodeStringForQuery(practiceUrl);
    if (!encoded) return std::nullopt;
    std::string url = "norvalix-practice:notebook?url=" + *encoded;
    if (!companion::isValidURL(url)) return std::nullopt;
    return url;
}

// For example, "/practice/algebra#topic=1" loses its slash and becomes
// "norvalix-practice:practice/algebra?topic=1". Every "#" is replaced, so a second one also turns
// into "?".
std::optional<std::string> PracticeLinker::practiceLinkURL(const std::string& urlFragment) {
    // The first character goes, whatever it is.
    const std::string rest = urlFragment.empty() ? std::string() : urlFragment.substr(1);
    std::string url = "norvalix-practice:" + platform::replacingAll(rest, "#", "?");
    if (!companion::isValidURL(url)) return std::nullopt;
    return url;
}

void PracticeLinker::openPracticeNote(IApplication& application, platform::ViewController& host,
                                      const std::string& practiceUrl, const std::string& problem) {
    const auto url = practiceNoteURL(practiceUrl);
    if (!url) return;
    // Kept in a variable because the log entry after the branch needs the same answer.
    const bool installed = platform::Application::shared().canOpenURL(*url);
    if (installed) {
        companion::openUrl(*url);
    } else {
        companion::presentNotInstalledAlert(host, "PRACTICE_NOT_INSTALLED", "INSTALL_PRACTICE", storePageURL);
    }
    application.networking().sendDetailedLog(LogActivityType::solutions,
                                             installed ? "PracticeNote" : "PracticeNoteNotInstalled", std::string(),
                                             problem, 0, false, false);
}

void PracticeLinker::openPractice(IApplication& application, const std::string& urlFragment,
                                  const std::string& problem, platform::ViewController& host) {
    const auto url = practiceLinkURL(urlFragment);
    if (!url) return;
    auto& networking = application.networking();
    if (platform::Application::shared().canOpenURL(*url)) {
        // The log takes the fragment as it was passed in, with its first character and "#", not
        // the rewritten URL.
        networking.sendDetailedLog(LogActivityType::solutions, "PracticeLink-TextClick-AppInstalled", urlFragment,
                                   problem, 0, false, false);
        companion::openUrl(*url);
    } else {
        companion::presentNotInstalledAlert(host, "PRACTICE_NOT_INSTALLED", "INSTALL_PRACTICE", storePageURL);
        networking.sendDetailedLog(LogActivityType::solutions, "PracticeLink-TextClick-AppNotInstalled", urlFragment,
                                   problem, 0, false, false);
    }
}

}  // namespace norvalix
