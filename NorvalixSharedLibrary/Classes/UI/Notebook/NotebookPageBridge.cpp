#include "Classes/UI/Notebook/NotebookPageBridge.hpp"

#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Utils/URLExtensions.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace norvalix {

namespace {

constexpr std::array<NotebookRouteDeclaration, 8> routeTable{{
    {NotebookRoute::ready, "/ready", ""},
    {NotebookRoute::favorite, "/favorite", "query"},
    {NotebookRoute::unfavorite, "/unfavorite", "query"},
    {NotebookRoute::noteClicked, "/noteClicked", "remoteID"},
    {NotebookRoute::editNotes, "/editNotes", "remoteID"},
    {NotebookRoute::select, "/select", "remoteID"},
    {NotebookRoute::deselect, "/deselect", "remoteID"},
    {NotebookRoute::editTags, "/editTags", "remoteID"},
}};

const char* boolText(bool value) { return value ? "true" : "false"; }

bool startsWithFileScheme(std::string_view url) {
    constexpr std::string_view scheme = "file:";
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != scheme[i]) return false;
    }
    return true;
}

// U+2028 and U+2029 end a line in older script engines' string literals.
std::string escapeLineSeparators(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Whether a text of `value` (a string, or a key or string inside it) is no valid UTF-8.
bool holdsInvalidUtf8(const nlohmann::json& value) {
    if (value.is_string()) return !platform::isValidUtf8(value.get_ref<const std::string&>());
    if (value.is_array()) return std::any_of(value.begin(), value.end(), holdsInvalidUtf8);
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (!platform::isValidUtf8(key) || holdsInvalidUtf8(member)) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> NotebookRouteMatch::parameter() const {
    for (const auto& declaration : routeTable) {
        if (declaration.route != route) continue;
        if (declaration.parameter.empty()) return std::nullopt;
        return queryStringParamFor(url, declaration.parameter);
    }
    return std::nullopt;
}

std::string NotebookPageBridge::displayNotebookEntries(const std::string& entriesJSON, bool limitedStyle,
                                                       bool editMode, bool graphingHost, bool preview) {
    std::string call = "displayNotebookEntries(";
    call += entriesJSON;
    call += ", ";
    call += boolText(limitedStyle);
    call += ", ";
    call += boolText(editMode);
    call += ", ";
    call += boolText(graphingHost);
    call += ", ";
    call += boolText(preview);
    call += ");";
    return call;
}

std::string NotebookPageBridge::setStarred(const std::string& problem, bool starred) {
    return "setStarred(" + stringLiteral(problem) + ", " + boolText(starred) + " );";
}

std::span<const NotebookRouteDeclaration> NotebookPageBridge::routes() { return routeTable; }

std::optional<NotebookRouteMatch> NotebookPageBridge::matchRoute(const std::string& url) {
    if (startsWithFileScheme(url)) return std::nullopt;
    for (const auto& declaration : routeTable) {
        if (url.find(declaration.word) != std::string::npos) return NotebookRouteMatch{declaration.route, url};
    }
    return std::nullopt;
}

nlohmann::json NotebookPageBridge::entryObject(const NotebookEntry& note, bool selected) {
    nlohmann::json tags = nlohmann::json::array();
    for (const auto& tag : note.tagStrings()) tags.push_back(tag);
    return nlohmann::json{
        {"remoteID", note.remoteID().value_or("")},
        {"problem", note.problem().value_or("")},
        {"notes", note.notes().value_or("")},
        {"tags", std::move(tags)},
        {"isFavorite", note.isFavorite().value_or(false)},
        {"savedFrom", note.savedFrom().value_or("")},
        {"selected", selected},
        {"graph", note.graph().value_or("")},
    };
}

nlohmann::json NotebookPageBridge::previewEntries(const std::vector<nlohmann::json>& notes,
                                                  const std::function<std::string()>& makeID) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& note : notes) {
        if (!note.is_object()) continue;
        const auto problem = note.find("problem");
        const auto savedFrom = note.find("savedFrom");
        if (problem == note.end() || !problem->is_string() || savedFrom == note.end() || !savedFrom->is_string()) continue;
        const auto notesText = note.find("notes");
        const auto tags = note.find("tags");
        const auto favorite = note.find("isFavorite");
        bool tagsAreTexts = tags != note.end() && tags->is_array();
        if (tagsAreTexts) {
            for (const auto& tag : *tags) tagsAreTexts = tagsAreTexts && tag.is_string();
        }
        entries.push_back(nlohmann::json{
            {"remoteID", makeID()},
            {"problem", *problem},
            {"notes", notesText != note.end() && notesText->is_string() ? *notesText : nlohmann::json("")},
            {"tags", tagsAreTexts ? *tags : nlohmann::json("")},
            {"isFavorite", favorite != note.end() && favorite->is_boolean() ? *favorite : nlohmann::json(false)},
            {"savedFrom", *savedFrom},
            {"selected", false},
        });
    }
    return entries;
}

SerializedEntries NotebookPageBridge::serializeEntries(const nlohmann::json& entries) {
    SerializedEntries serialized;
    serialized.text =
        escapeLineSeparators(entries.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    for (const auto& entry : entries) {
        if (!holdsInvalidUtf8(entry)) continue;
        const auto id = entry.is_object() ? entry.find("remoteID") : entry.end();
        serialized.replacedIDs.push_back(id != entry.end() && id->is_string() ? platform::replacingInvalidUtf8(id->get_ref<const std::string&>()) : "");
    }
    return serialized;
}

std::string NotebookPageBridge::stringLiteral(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    i += 2;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out += "\"";
    return out;
}

}  // namespace norvalix
