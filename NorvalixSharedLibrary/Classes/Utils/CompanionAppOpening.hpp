#pragma once
// What the two companion-app linkers share: the check that a built text is a URL the platform
// would take, opening a URL on a later turn of the main queue, and the not-installed alert that
// offers the app's store page.
//
// Thread: main queue only.
#include <string>
#include <string_view>

namespace platform {
class ViewController;
}

namespace norvalix::companion {

// Whether `text` is a URL with a scheme whose every character is one RFC 3986 allows (escapes
// "%XX" included): a blank, a stray "%", a double quote or a non-ASCII character makes it no URL.
bool isValidURL(std::string_view text);

// Opens the URL through the shared application, with no options and no completion, on a later
// turn of the main queue (also when called on the main thread).
void openUrl(const std::string& url);

// Presents, animated on `host`, the alert without a title that says `messageKey` and offers
// `installKey` (opens `storePageURL`) and "COMMON_CANCEL"; the texts are localised.
void presentNotInstalledAlert(platform::ViewController& host, const std::string& messageKey,
                              const std::string& installKey, const std::string& storePageURL);

}  // namespace norvalix::companion
