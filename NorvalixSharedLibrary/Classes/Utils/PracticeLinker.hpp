#pragma once
// Opens practice notes and practice links in the companion practice app, through URLs of its
// scheme "norvalix-practice:". When the app is not installed (the platform cannot open the URL),
// an alert on the host screen offers its store page. Stateless: class operations only.
//
// Thread: main queue only; the URL itself is opened on a later turn of the main queue.
//
//   norvalix::PracticeLinker::openPractice(application, "/practice/algebra#topic=1", problem, *this);
#include <optional>
#include <string>

namespace platform {
class ViewController;
}

namespace norvalix {

class IApplication;

class PracticeLinker {
public:
    // The practice app's page in the store (a setting of the build).
    static constexpr const char* storePageURL = "itms-apps://apps.norvalix.example/app/id1000000002";

    // Opens a saved practice note ("norvalix-practice:notebook?url=..."), or offers the store
    // page; then logs "PracticeNote" or "PracticeNoteNotInstalled" with the problem.
    static void openPracticeNote(IApplication& application, platform::ViewController& host,
                                 const std::string& practiceUrl, const std::string& problem);

    // Opens a practice link of the solution page: the scheme, then the fragment without its first
    // character, each "#" turned into "?". Installed: logs, then opens; missing: offers the store
    // page, then logs.
    static void openPractice(IApplication& application, const std::string& urlFragment, const std::string& problem,
                             platform::ViewController& host);
    // openPracticeWithApplication:urlFragment:problem:host:
    static void openPracticeWithApplication(IApplication& application, const std::string& urlFragment,
                                            const std::string& problem, platform::ViewController& host) {
        openPractice(application, urlFragment, problem, host);
    }

    // The URLs, as the operations build them; nothing when the text cannot be encoded or the
    // result is no valid URL.
    static std::optional<std::string> practiceNoteURL(const std::string& practiceUrl);
    static std::optional<std::string> practiceLinkURL(const std::string& urlFragment);
};

}  // namespace norvalix
