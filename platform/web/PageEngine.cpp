/*
 * Holds the process-wide choice of page engine and the check of function arguments.
 * `makePageEngine` asks the installed factory first and falls back to a scripted engine, so a
 * caller gets an engine even when nothing is installed.
 */
#include "platform/web/PageEngine.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/ui/UIThread.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

namespace platform::web {
namespace {
PageEngineFactory& installedFactory() {
    static auto* factory = new PageEngineFactory();  // lives for the process, like the registries
    return *factory;
}

// A text that reaches a page as it is: UTF-8, without NUL.
bool passableText(const std::string& text) { return text.find('\0') == std::string::npos && isValidUtf8(text); }

// What an engine can hand a function: texts, numbers, and objects of them.
bool passable(const nlohmann::json& value) {
    if (value.is_string()) return passableText(value.get_ref<const std::string&>());
    if (value.is_number()) return true;
    // JSON Booleans are not numbers here, so true, false, null and arrays all end at this line.
    if (!value.is_object()) return false;
    // Recursion reaches every level: {"a": {"b": true}} fails because of the inner member.
    for (const auto& [key, member] : value.items()) {
        if (!passableText(key) || !passable(member)) return false;
    }
    return true;
}

}  // namespace

std::optional<Error> invalidFunctionArguments(const nlohmann::json& arguments) {
    // Needed apart from `passable`, which would accept a bare text or number at the top.
    if (!arguments.is_object()) {
        return Error::withDescription(javaScriptErrorDomain, javaScriptInvalidArguments, "The arguments are no object");
    }
    if (!passable(arguments)) {
        return Error::withDescription(javaScriptErrorDomain, javaScriptInvalidArguments,
                                      "An argument is no text, number or object of them, "
                                      "or a text is no UTF-8 or holds a NUL");
    }
    return std::nullopt;
}

void setPageEngineFactory(PageEngineFactory factory) {
    requireMainThread("setPageEngineFactory");
    installedFactory() = std::move(factory);
}

std::unique_ptr<PageEngine> makePageEngine() {
    requireMainThread("makePageEngine");
    if (const PageEngineFactory& factory = installedFactory()) {
        // A factory may return null, which also leads to the scripted engine.
        if (auto engine = factory()) return engine;
    }
    return std::make_unique<ScriptedPageEngine>();
}

}  // namespace platform::web
