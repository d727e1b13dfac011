#include "Classes/Utils/Language.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace norvalix {

std::vector<std::pair<std::string, std::string>> Language::localizationsWithLabels() {
    std::vector<std::pair<std::string, std::string>> languages{
        {"en", "English"},
        {"he", "עברית"},
        {"pt-PT", "Português"},
        {"es", "Español"},
    };
    // Byte order of UTF-8 is code-point order, so the Latin labels come before the Hebrew one.
    std::sort(languages.begin(), languages.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return languages;
}

std::string Language::currentLanguageIdentifier() {
    const auto preferred = platform::Bundle::main().preferredLocalizations();
    std::string identifier = preferred.empty() ? std::string() : platform::asciiLowercased(preferred.front());
    // European and Brazilian Portuguese share one set of pages and one service language.
    if (identifier.starts_with("pt")) return "pt";
    return identifier;
}

std::string Language::getCurrentLanguageIdentifier() { return currentLanguageIdentifier(); }

}  // namespace norvalix
