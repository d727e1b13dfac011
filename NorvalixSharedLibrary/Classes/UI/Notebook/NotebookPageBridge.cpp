/*
 * Turns notebook data into script calls and JSON for the page, and turns the URLs the page
 * navigates to back into routes. A shared list goes through previewEntries, then serializeEntries,
 * whose text displayNotebookEntries wraps in a quoted literal. Stored notes take another path:
 * NotebookEntriesCall collects one row per note in add, and finish hands the rows over as a named
 * argument. Both paths end in appendFlags, so the page's function gets the same four flags in the
 * same order. In the other direction matchRoute picks a row of routeTable, and parameter() uses
 * the same table to know which query item to read. Only NotebookEntriesCall keeps state between
 * calls.
 */
#include "Classes/UI/Notebook/NotebookPageBridge.hpp"

#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Utils/URLExtensions.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace norvalix {

namespace {

// The leading slash of each word keeps similar routes apart: "/unfavorite" does not contain
// "/favorite", nor "/deselect" "/select". A new word that starts with an existing one must stand
// before it, or the shorter one wins. The array size must equal the number of rows, since a
// left-over row would have an empty word, which is found in every URL.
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
            // With the loop's own step this passes all three bytes of the character.
            i += 2;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Expects a call still open after its first argument, and closes it. True, false, false, true
// gives ", true, false, false, true);". The order is that of the page function's parameters.
void appendFlags(std::string& call, bool limitedStyle, bool editMode, bool graphingHost, bool preview) {
    for (bool flag : {limitedStyle, editMode, graphingHost, preview}) {
        call += ", ";
        call += boolText(flag);
    }
    call += ");";
}

// The length of the well-formed UTF-8 sequence at text[i] (a code point up to U+10FFFF, no
// surrogate, no overlong form), or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    // Reading past the end gives 0, which is no continuation byte, so a sequence cut off at the
    // end of the text fails the tests below without a bounds check of its own.
    const auto byte = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
    const unsigned lead = byte(i);
    const auto continuation = [&](std::size_t at) { return (byte(at) & 0xC0u) == 0x80u; };
    if (lead < 0x80) return 1;
    // Starts at C2 because C0 and C1 could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned second = byte(i + 1);
        // After E0 a second byte below A0 would be an overlong form; after ED one from A0 up would
        // be a surrogate, as ED A0 80 would be U+D800.
        const bool fits = lead == 0xE0 ? second >= 0xA0 : lead == 0xED ? second < 0xA0 : true;
        return fits && continuation(i + 1) && continuation(i + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned second = byte(i + 1);
        // After F0 a second byte below 90 would be overlong; after F4 one from 90 up would pass
        // U+10FFFF, as F4 90 80 80 would be U+110000.
        const bool fits = lead == 0xF0 ? second >= 0x90 : lead == 0xF4 ? second < 0x90 : true;
        return fits && continuation(i + 1) && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
    }
    return 0;
}

// Whether a byte goes into a JSON string as it is: ASCII but for the controls, the double quote
// and the backslash.
constexpr bool plainInJSON(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Appends `text` as a JSON string. False when the text is no valid UTF-8; then nothing was
// appended.
bool appendJSONString(std::string& out, std::string_view text) {
    // Remembered so that a failure midway can cut the output back to what the caller had.
    const std::size_t start = out.size();
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // Copies the longest run that needs no escape in one append; a text such as "x+1=2" is
        // done in a single round.
        std::size_t plain = i;
        while (plain < text.size() && plainInJSON(static_cast<unsigned char>(text[plain]))) ++plain;
        out.append(text.data() + i, plain - i);
        i = plain;
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            default: break;
        }
        if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            // Removes the opening quote and all that was copied, so appendText can write the
            // repaired text at the same place.
            out.resize(start);
            return false;
        }
        out.append(text, i, length);
        i += length;
    }
    out += '"';
    return true;
}

// As appendJSONString, each run that is no UTF-8 replaced by U+FFFD; true when one was.
bool appendText(std::string& out, std::string_view text) {
    // The first try checks and writes in one pass, so a valid text is never copied. Only after a
    // failure is a repaired copy made and written.
    if (appendJSONString(out, text)) return false;
    appendJSONString(out, platform::replacingInvalidUtf8(text));
    return true;
}

// Whether a text of `value` (a string, or a key or string inside it) is no valid UTF-8.
bool holdsInvalidUtf8(const nlohmann::json& value) {
    // Texts can sit at any depth, so arrays and objects are searched down to the first bad one.
    // Numbers, booleans and null hold no text and give false.
    if (value.is_string()) return !platform::isValidUtf8(value.get_ref<const std::string&>());
    if (value.is_array()) return std::any_of(value.begin(), value.end(), holdsInvalidUtf8);
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (!platform::isValidUtf8(key) || holdsInvalidUtf8(member)) return true;
        }
    }
    return false;
}

// `value` with each run of its texts (keys included) that is no UTF-8 replaced by U+FFFD.
nlohmann::json replacingInvalidUtf8(const nlohmann::json& value) {
    if (value.is_string()) return platform::replacingInvalidUtf8(value.get_ref<const std::string&>());
    if (value.is_array()) {
        nlohmann::json repaired = nlohmann::json::array();
        for (const auto& element : value) repaired.push_back(replacingInvalidUtf8(element));
        return repaired;
    }
    if (value.is_object()) {
        nlohmann::json repaired = nlohmann::json::object();
        // The object is built anew because a key cannot be changed in place. Keys that become
        // equal once repaired share one member, which keeps the later value.
        for (const auto& [key, member] : value.items()) repaired[platform::replacingInvalidUtf8(key)] = replacingInvalidUtf8(member);
        return repaired;
    }
    return value;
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

// The text is decoded twice, first by the script engine as a literal, then by JSON.parse, so each
// JSON backslash has to be doubled. The JSON escape \n goes out as \\n, the literal yields \n
// again, and JSON.parse makes the line break. Single quotes are escaped because they delimit the
// literal; double quotes may stay.
std::string NotebookPageBridge::displayNotebookEntries(const std::string& entriesJSON, bool limitedStyle,
                                                       bool editMode, bool graphingHost, bool preview) {
    std::string call = "displayNotebookEntries(JSON.parse('";
    // Room for one added backslash in eight characters, plus the closing part and the flags. A
    // text with more escapes only makes the string grow.
    call.reserve(call.size() + entriesJSON.size() + entriesJSON.size() / 8 + 64);
    for (std::size_t i = 0; i < entriesJSON.size();) {
        std::size_t plain = i;
        // Stops at E2 as well, since U+2028 and U+2029 start with it. Other characters with that
        // lead byte, such as the euro sign (E2 82 AC), have it copied by the last branch below,
        // and the run goes on.
        while (plain < entriesJSON.size() && static_cast<unsigned char>(entriesJSON[plain]) >= 0x20 &&
               entriesJSON[plain] != '\\' && entriesJSON[plain] != '\'' && static_cast<unsigned char>(entriesJSON[plain]) != 0xE2)
            ++plain;
        call.append(entriesJSON, i, plain - i);
        i = plain;
        if (i == entriesJSON.size()) break;
        const auto c = static_cast<unsigned char>(entriesJSON[i]);
        if (c == '\\' || c == '\'') {
            call += '\\';
            call += entriesJSON[i];
        } else if (c < 0x20) {
            // Only whitespace between a JSON text's tokens; a literal cannot hold a line break.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            call += escape;
        } else if (i + 2 < entriesJSON.size() && static_cast<unsigned char>(entriesJSON[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(entriesJSON[i + 2]) == 0xA8 || static_cast<unsigned char>(entriesJSON[i + 2]) == 0xA9)) {
            // A single backslash here: the script engine itself decodes the escape, and JSON.parse
            // gets the raw character, which JSON allows in a string. Text from serializeEntries
            // arrives with the escape already written, so its backslash is doubled above instead.
            call += static_cast<unsigned char>(entriesJSON[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 3;
            continue;
        } else {
            call += entriesJSON[i];
        }
        ++i;
    }
    call += "')";
    appendFlags(call, limitedStyle, editMode, graphingHost, preview);
    return call;
}

std::string NotebookPageBridge::setStarred(const std::string& problem, bool starred) {
    return "setStarred(" + stringLiteral(problem) + ", " + boolText(starred) + " );";
}

std::span<const NotebookRouteDeclaration> NotebookPageBridge::routes() { return routeTable; }

// The match holds its own copy of the URL, so parameter() can be called after the argument is
// gone.
std::optional<NotebookRouteMatch> NotebookPageBridge::matchRoute(const std::string& url) {
    if (startsWithFileScheme(url)) return std::nullopt;
    for (const auto& declaration : routeTable) {
        if (url.find(declaration.word) != std::string::npos) return NotebookRouteMatch{declaration.route, url};
    }
    return std::nullopt;
}

// Optional members of the wrong type count as missing: notes that are null become "", and an
// isFavorite of 1 becomes false.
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
            // One element that is no string rejects the whole list, so ["a", 3] becomes "", while
            // an empty array stays an array.
            for (const auto& tag : *tags) tagsAreTexts = tagsAreTexts && tag.is_string();
        }
        // Each inner list is a pair starting with a text, which makes the JSON library build an
        // object and not an array. makeID runs only here, so a dropped note uses up no id.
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

// The search comes first for two reasons: the positions are reported to the caller, and a clean
// array is then dumped without being copied.
SerializedEntries NotebookPageBridge::serializeEntries(const nlohmann::json& entries) {
    SerializedEntries serialized;
    if (entries.is_array()) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (holdsInvalidUtf8(entries[i])) serialized.replaced.push_back(i);
        }
    } else if (holdsInvalidUtf8(entries)) {
        // A value that is no array counts as a single entry at position 0.
        serialized.replaced.push_back(0);
    }
    // The repair must come before dump, which by default throws on a string that is not UTF-8.
    serialized.text = escapeLineSeparators(serialized.replaced.empty() ? entries.dump() : replacingInvalidUtf8(entries).dump());
    return serialized;
}

// The result brings its own quotes, so callers paste it in as a whole argument: a"b becomes
// "a\"b". Other non-ASCII bytes pass through unchanged.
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

// The opening bracket is closed by finish. The estimate sets only the capacity: 20,000 notes
// reserve 1,800,064 bytes, and more text than that still fits by growing.
NotebookEntriesCall::NotebookEntriesCall(std::size_t expectedNotes) : rows_("[") {
    // About what a note with a short problem, a tag and a few notes takes.
    rows_.reserve(64 + expectedNotes * 90);
}

void NotebookEntriesCall::add(const NotebookEntry& note, bool selected) {
    rows_ += first_ ? "[" : ",[";
    first_ = false;
    bool replaced = false;
    // Each text is read once, as the store's value, and written from there.
    const auto text = [&](const std::string* stored) {
        // appendText stands on the left so that it runs even when an earlier text has set the
        // flag; the other way round, the remaining texts would be left out of the row. A missing
        // value is written as "".
        replaced = appendText(rows_, stored ? std::string_view(*stored) : std::string_view()) || replaced;
    };
    // Kept in locals because the pointers taken from them are used until the row is done.
    const platform::Value remoteID = note.value("remoteID");
    const platform::Value notes = note.value("notes");
    const platform::Value graph = note.value("graph");
    // NotebookEntry::tagStrings: the set's order, tags without a text skipped.
    std::vector<platform::Value> tags;
    for (const auto& tag : note.relatedObjects("tags")) {
        platform::Value tagText = tag->value("tagText");
        if (tagText.stringIf()) tags.push_back(std::move(tagText));
    }
    const std::string* notesText = notes.stringIf();
    const std::string* graphText = graph.stringIf();
    const bool favorite = note.isFavorite().value_or(false);
    // How many of the members after savedFrom the row holds: up to the last one not at its default.
    const int tail = graphText && !graphText->empty()     ? 5
                     : selected                           ? 4
                     : favorite                           ? 3
                     : !tags.empty()                      ? 2
                     : notesText && !notesText->empty()   ? 1
                                                          : 0;
    text(remoteID.stringIf());
    rows_ += ',';
    // The temporary value lives to the end of this statement, long enough for its text to be
    // written.
    text(note.value("problem").stringIf());
    rows_ += ',';
    text(note.value("savedFrom").stringIf());
    if (tail >= 1) {
        rows_ += ',';
        text(notesText);
    }
    if (tail >= 2) {
        rows_ += ",[";
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (i > 0) rows_ += ',';
            text(tags[i].stringIf());
        }
        rows_ += ']';
    }
    if (tail >= 3) rows_ += favorite ? ",true" : ",false";
    if (tail >= 4) rows_ += selected ? ",true" : ",false";
    if (tail >= 5) {
        rows_ += ',';
        text(graphText);
    }
    rows_ += ']';
    if (replaced) {
        const std::string* id = remoteID.stringIf();
        // Added once per note, however many of its texts were bad; a note without an id adds an
        // empty one.
        replacedIDs_.push_back(platform::replacingInvalidUtf8(id ? std::string_view(*id) : std::string_view()));
    }
}

// Callable only on an expiring object, because the rows are moved out and nothing can be added
// afterwards.
PageFunctionCall NotebookEntriesCall::finish(bool limitedStyle, bool editMode, bool graphingHost) && {
    // With no notes added this gives "[]", so the page draws an empty list.
    rows_ += ']';
    PageFunctionCall call{std::string("displayNotebookEntries(JSON.parse(rows)") + entriesFromRows,
                          nlohmann::json::object()};
    appendFlags(call.body, limitedStyle, editMode, graphingHost, false);
    // The key must be the name that the body passes to JSON.parse.
    call.arguments["rows"] = std::move(rows_);
    return call;
}

}  // namespace norvalix
