#pragma once
// The interface languages a user may choose, and the identifier of the language the interface
// speaks now (sent to the service as its "language"/"lang" parameter and used to pick local
// pages). No state: every call works afresh. Any thread.
#include <string>
#include <utility>
#include <vector>

namespace norvalix {

class Language {
public:
    // (code, label) pairs, each label the language's own name for itself, sorted by label:
    // ("en", "English"), ("es", "Español"), ("pt-PT", "Português"), ("he", "עברית").
    static std::vector<std::pair<std::string, std::string>> localizationsWithLabels();

    // The main bundle's first preferred localisation, lower-cased; "pt" for every Portuguese
    // variant; "" when the main bundle has none. Follows the languages the process started with,
    // so a language switch shows here only from the next launch.
    static std::string currentLanguageIdentifier();
    // The same, under the name the app's class-based code uses.
    static std::string getCurrentLanguageIdentifier();
};

}  // namespace norvalix
