// The text encoders that requests, page calls and links use, and the file URL of a local page.
#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Utils/Language.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/foundation/PercentEncoding.hpp"
#include "platform/foundation/Text.hpp"

namespace norvalix {

std::string Networking::urlEncode(const std::string& text) {
    auto encoded = platform::percentEncode(text, platform::CharacterSet::urlFragmentAllowed());
    if (!encoded) return {};
    // "+" would read as a space and "&" would end the value in a query.
    return platform::replacingAll(platform::replacingAll(*encoded, "+", "%2B"), "&", "%26");
}

std::optional<std::string> Networking::encodeString(const std::string& text) {
    auto encoded = platform::percentEncode(text, platform::CharacterSet::urlFragmentAllowed());
    if (!encoded) return std::nullopt;
    // Page calls put the text in single quotes.
    return platform::replacingAll(*encoded, "'", "%27");
}

std::optional<std::string> Networking::encodeStringForQuery(const std::string& text) {
    auto encoded = platform::percentEncode(text, platform::CharacterSet::urlQueryAllowed());
    if (!encoded) return std::nullopt;
    // The second pass keeps the "%" escapes of the first and escapes the five characters that
    // would end or split a query value.
    return platform::percentEncode(*encoded, platform::CharacterSet::allExcept("'&/=+"));
}

std::string Networking::staticLocalURL(const std::string& forPage) {
    // A page name that comes from a link or a page must not reach outside the bundle's folder.
    if (forPage.empty() || forPage.find('/') != std::string::npos || forPage.find("..") != std::string::npos) {
        logLine("Refused local page name: %@", {forPage});
        return {};
    }
    const char* idiom = platform::deviceIdiom() == platform::DeviceIdiom::pad ? "ipad" : "iphone";
    const std::string fileName = forPage + "_" + idiom + "_" + Language::currentLanguageIdentifier();
    auto path = platform::Bundle::main().pathForResource(fileName, "html");
    if (!path) platform::fatalError("Missing local page " + fileName + ".html in the app bundle");
    platform::consolePrint("Static URL: " + path->string());
    const std::string pathText = path->string();
    return "file://" + platform::percentEncode(pathText, platform::CharacterSet::urlPathAllowed()).value_or(pathText);
}

}  // namespace norvalix
