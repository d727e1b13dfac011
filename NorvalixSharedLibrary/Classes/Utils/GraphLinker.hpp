#pragma once
// Opens functions and saved graphs in the companion graphing-calculator app, through URLs of its
// scheme "norvalix-gc:". When the app is not installed (the platform cannot open the URL), an
// alert on the host screen offers its store page. Stateless: class operations only.
//
// Thread: main queue only; the URL itself is opened on a later turn of the main queue.
//
//   norvalix::GraphLinker::openGraph(application, "y=x^2", *this);
#include <optional>
#include <string>

namespace platform {
class ViewController;
}

namespace norvalix {

class IApplication;

class GraphLinker {
public:
    // The graphing app's page in the store (a setting of the build).
    static constexpr const char* storePageURL = "itms-apps://apps.norvalix.example/app/id1000000001";

    // Opens the functions in the graphing app ("norvalix-gc:functions-graph?functions=..."), or
    // offers its store page; logs "InteractiveGraph" or "InteractiveGraphNotInstalled" first.
    static void openGraph(IApplication& application, const std::string& functions, platform::ViewController& host);
    // openGraphWithApplication:functions:host:
    static void openGraphWithApplication(IApplication& application, const std::string& functions,
                                         platform::ViewController& host) {
        openGraph(application, functions, host);
    }

    // Opens a saved graph by name ("norvalix-gc:notebook-graph?name=...&udid=<connected id>"), or
    // offers the store page. `graphingInfo` is accepted and not used; nothing is logged.
    static void openGraphNote(IApplication& appplication, platform::ViewController& host, const std::string& graphName,
                              const std::string& graphingInfo);

    // The URLs, as the operations build them; nothing when the text cannot be encoded.
    static std::string functionsGraphURL(const std::string& functions);
    static std::optional<std::string> notebookGraphURL(IApplication& application, const std::string& graphName);
};

}  // namespace norvalix
