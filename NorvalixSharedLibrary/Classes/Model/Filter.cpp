/*
 * Holds the chosen types, favourites, topics and tags, and turns them into a store predicate,
 * table rows or a comparison text. Row numbers are not stored: they come from sorting a section's
 * keys at each call, so allSelected(), updateSelected() and text() agree because they share
 * orderedKeys(). A row number is therefore valid just as long as the section's keys stay the same.
 */
#include "Classes/Model/Filter.hpp"

#include "Classes/Utils/Localization.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <utility>

namespace norvalix {

namespace {

// Sole key of the section that allSections() builds for favourites; it also appears in
// description() when the flag is set.
constexpr const char* favoriteKey = "fav";

// Looks up each shown text once, before sorting, rather than in every comparison. The stable sort
// leaves equal texts in the map's key order, so row numbers are repeatable.
std::vector<std::string> keysOrderedBy(const std::map<std::string, bool>& dict, bool localized) {
    std::vector<std::pair<std::string, std::string>> rows;  // (shown text, key)
    rows.reserve(dict.size());
    for (const auto& [key, selected] : dict) {
        rows.emplace_back(localized ? Localize(key, NorvalixUIBundle(), "") : key, key);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return platform::compareCanonical(a.first, b.first) < 0;
    });
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (auto& row : rows) keys.push_back(std::move(row.second));
    return keys;
}

std::vector<std::string> orderedKeys(const FilterSection& section) { return keysOrderedBy(section.dict, section.localized); }

std::string dictDescription(const std::map<std::string, bool>& dict) {
    if (dict.empty()) return "[:]";
    std::string text = "[";
    for (const auto& [key, selected] : dict) {
        // A length above 1 means that an entry already follows the bracket, so the result reads
        // like ["a": true, "b": false].
        if (text.size() > 1) text += ", ";
        text += "\"" + key + "\": " + (selected ? "true" : "false");
    }
    return text + "]";
}

platform::Value::Array selectedKeys(const FilterSection& section) {
    platform::Value::Array keys;
    for (const auto& [key, selected] : section.dict) {
        if (selected) keys.emplace_back(key);
    }
    return keys;
}

platform::Predicate parsed(const char* format, platform::Value::Array keys) {
    // The whole array is bound as one argument, since IN takes a single list for its one %@.
    auto predicate = platform::Predicate::parse(format, {platform::Value(std::move(keys))});
    if (!predicate) platform::fatalError(std::string("Filter: bad predicate format ") + format);
    return std::move(predicate).value();
}

}  // namespace

std::vector<std::string> localizedOrderedKeys(const std::map<std::string, bool>& dict) { return keysOrderedBy(dict, true); }

Filter::Filter() = default;

std::shared_ptr<Filter> Filter::copyFilter() const { return std::make_shared<Filter>(*this); }

// Returns copies, so edits to them do not reach the filter. The positions must match the section
// numbers used in the switches below.
std::vector<FilterSection> Filter::allSections() const {
    return {typeFilter_, FilterSection{{{favoriteKey, filterFavorites_}}, false}, topicFilter_, tagFilter_};
}

std::vector<IndexPath> Filter::allSelected() const {
    std::vector<IndexPath> selected;
    const std::vector<FilterSection> sections = allSections();
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const std::vector<std::string> keys = orderedKeys(sections[s]);
        for (std::size_t r = 0; r < keys.size(); ++r) {
            // The keys come from this same dictionary, so at() always finds them.
            if (sections[s].dict.at(keys[r])) selected.push_back({static_cast<int>(r), static_cast<int>(s)});
        }
    }
    return selected;
}

// With topics Calculus and Algebra, row 0 is Algebra and row 1 is Calculus; row 2 or a negative
// row gives nothing.
std::optional<std::string> Filter::rowKey(const FilterSection& section, int row) {
    const std::vector<std::string> keys = orderedKeys(section);
    if (row < 0 || static_cast<std::size_t>(row) >= keys.size()) {
        platform::consolePrint("Index " + std::to_string(row) + " not found in dict " + dictDescription(section.dict));
        return std::nullopt;
    }
    return keys[static_cast<std::size_t>(row)];
}

void Filter::updateSelected(const IndexPath& fromIndexPath) {
    FilterSection* section = nullptr;
    switch (fromIndexPath.section) {
        case 0: section = &typeFilter_; break;
        // The favourites section has a single row, so the row number is ignored.
        case 1: filterFavorites_ = true; return;
        case 2: section = &topicFilter_; break;
        case 3: section = &tagFilter_; break;
        default: return;
    }
    if (auto key = rowKey(*section, fromIndexPath.row)) section->dict[*key] = true;
}

int Filter::numberOfRows(int forSection) const {
    switch (forSection) {
        case 0: return static_cast<int>(typeFilter_.dict.size());
        case 1: return 1;
        case 2: return static_cast<int>(topicFilter_.dict.size());
        case 3: return static_cast<int>(tagFilter_.dict.size());
        default: return 0;
    }
}

std::optional<std::string> Filter::text(const IndexPath& forIndexPath) const {
    switch (forIndexPath.section) {
        case 0: {
            // Type keys are translated for display, while topics and tags are shown exactly as
            // stored.
            auto key = rowKey(typeFilter_, forIndexPath.row);
            if (!key) return std::nullopt;
            return Localize(*key, NorvalixUIBundle(), "");
        }
        case 1: return Localize("FAVORITE_STARRED", NorvalixUIBundle(), "");
        case 2: return rowKey(topicFilter_, forIndexPath.row);
        case 3: return rowKey(tagFilter_, forIndexPath.row);
        default: return std::nullopt;
    }
}

std::optional<std::string> Filter::text(int forSection) const {
    const char* title = nullptr;
    switch (forSection) {
        case 0: title = typeFilter_.dict.empty() ? nullptr : "FILTER_BY_TYPE"; break;
        case 1: title = "FILTER_BY_FAVORITE"; break;
        case 2: title = topicFilter_.dict.empty() ? nullptr : "FILTER_BY_TOPIC"; break;
        case 3: title = tagFilter_.dict.empty() ? nullptr : "FILTER_BY_TAG"; break;
        default: break;
    }
    if (title == nullptr) return std::nullopt;
    return Localize(title, NorvalixUIBundle(), "");
}

bool Filter::isBlank() const {
    if (filterFavorites_) return false;
    for (const FilterSection* section : {&typeFilter_, &topicFilter_, &tagFilter_}) {
        for (const auto& [key, selected] : section->dict) {
            if (selected) return false;
        }
    }
    return true;
}

// Unselected keys leave no trace, so filters with different key lists but the same selection give
// equal texts. Practice, favourites and the topics Algebra and Calculus give "PracticefavAlgebra",
// a tab, then "Calculus".
std::string Filter::description() const {
    std::string text;
    for (const FilterSection& section : allSections()) {
        std::string part;
        for (const auto& [key, selected] : section.dict) {
            if (!selected) continue;
            if (!part.empty()) part += '\t';
            part += key;
        }
        text += part;
    }
    return text;
}

// Keys within a section are alternatives, while sections must all hold: Practice with topics
// Algebra and Calculus finds practice notes on either topic. A section without a selection adds no
// condition, because IN with an empty list would match no note.
std::optional<platform::Predicate> Filter::predicate() const {
    std::vector<platform::Predicate> parts;
    if (filterFavorites_) parts.push_back(platform::Predicate::compare("isFavorite", platform::Predicate::Operator::equalTo, true));
    if (auto keys = selectedKeys(typeFilter_); !keys.empty()) parts.push_back(parsed("savedFrom IN %@", std::move(keys)));
    if (auto keys = selectedKeys(topicFilter_); !keys.empty()) parts.push_back(parsed("topic IN %@", std::move(keys)));
    if (auto keys = selectedKeys(tagFilter_); !keys.empty()) {
        // Tags are a to-many relationship, so the subquery counts a note's tags that are among the
        // selected ones; one is enough.
        parts.push_back(parsed("SUBQUERY(tags, $t, ANY $t.tagText IN %@).@count > 0", std::move(keys)));
    }
    if (parts.empty()) return std::nullopt;
    return platform::Predicate::andOf(std::move(parts));
}

}  // namespace norvalix
