/*
 * Turns a function text or a graph name into a URL, then either hands that URL to the graphing app
 * or shows an alert on the host screen. Both open operations take the same path: build the URL,
 * return without any message if it is missing or not valid, ask the platform whether it can open
 * it, and branch on the answer. Only the function path also writes a log entry.
 */
#include "Classes/Utils/GraphLinker.hpp"

#include "Classes/Interfaces/NetworkingType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Support/IApplication.hpp"
#include "Classes/Utils/CompanionAppOpening.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ViewController.hpp"

namespace norvalix {

// The query values are encoded as query values (not with the fragment rule), so that a "&", "="
// or "+" in a function text or a graph name reaches the graphing app whole.
std::string GraphLinker::functionsGraphURL(const std::string& functions) {
    // Text that cannot be encoded leaves the value empty, so the URL ends in "functions=" and
    // openGraph carries on with it, whereas notebookGraphURL returns nothing.
    return "norvalix-gc:functions-graph?functions=" + Networking::encodeStringForQuery(functions).value_or("");
}

std::optional<std::string> GraphLinker::notebookGraphURL(IApplication& application, const std::string& graphName) {
    auto name = Networking::encodeStringForQuery(graphName);
    if (!name) return std::nullopt;
    return "norvalix-gc:notebook-graph?name=" + *name + "&udid=" + application.userAccountModel().connectedID();
}

void GraphLinker::openGraph(IApplication& application, const std::string& functions, platform::ViewController& host) {
    const std::string url = functionsGraphURL(functions);
    if (!companion::isValidURL(url)) return;
    // Asked once and kept, so the logged name and the branch taken below cannot disagree.
    const bool installed = platform::Application::shared().canOpenURL(url);
    application.networking().sendDetailedLog(LogActivityType::solutions,
                                             installed ? "InteractiveGraph" : "InteractiveGraphNotInstalled",
                                             std::string(), functions, 0, false, false);
    if (installed) {
        companion::openUrl(url);
    } else {
        companion::presentNotInstalledAlert(host, "GC_NOT_INSTALLED", "INSTALL", storePageURL);
    }
}

void GraphLinker::openGraphNote(IApplication& appplication, platform::ViewController& host,
                                const std::string& graphName, const std::string& /*graphingInfo*/) {
    const auto url = notebookGraphURL(appplication, graphName);
    // The test for a missing URL must come first, since `*url` may be read only when there is one.
    if (!url || !companion::isValidURL(*url)) return;
    if (platform::Application::shared().canOpenURL(*url)) {
        companion::openUrl(*url);
    } else {
        companion::presentNotInstalledAlert(host, "GC_NOT_INSTALLED", "INSTALL", storePageURL);
    }
}

}  // namespace norvalix
