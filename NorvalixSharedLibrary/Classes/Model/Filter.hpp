#pragma once
// The selection that narrows the notebook list: only favourites, only some origins ("Solutions",
// "Practice", "Graphing Calculator"), only some topics, only some tags. It gives the store the
// predicate of the selection (NotebookEntryRepository::entries) and shows itself to the filter
// editor as a table of four sections (0 type, 1 favourites, 2 topic, 3 tag) with titles, row
// texts, row counts and the selected rows. The repository's blankFilter() lists every known key
// unselected; the editor works on copies and compares filters by their description().
//
// Threads: main thread (a filter is a plain object; hand a copy to another thread). Ownership:
// the notebook screen keeps its current filter; copies are independent values.
#include "platform/store/Predicate.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

// One section of a filter: its keys with whether each is selected. `localized`: the keys are
// localisation keys whose localised texts are shown and order the rows.
struct FilterSection {
    std::map<std::string, bool> dict;
    bool localized = false;
};

// A row of the filter editor's table.
struct IndexPath {
    int row = 0;
    int section = 0;
    bool operator==(const IndexPath&) const = default;
};

// The keys of `dict` in ascending order of their localised texts (the library's resource bundle;
// a key without a text stands for itself). Texts compare by Unicode scalars after canonical
// normalisation, with no locale rules; keys with equal texts keep the dictionary's order.
std::vector<std::string> localizedOrderedKeys(const std::map<std::string, bool>& dict);

class Filter {
public:
    Filter();

    bool filterFavorites() const { return filterFavorites_; }
    void setFilterFavorites(bool value) { filterFavorites_ = value; }
    // Sections are writable in place: the notebook screen marks type and tag keys directly.
    FilterSection& typeFilter() { return typeFilter_; }
    const FilterSection& typeFilter() const { return typeFilter_; }
    void setTypeFilter(FilterSection section) { typeFilter_ = std::move(section); }
    FilterSection& topicFilter() { return topicFilter_; }
    const FilterSection& topicFilter() const { return topicFilter_; }
    void setTopicFilter(FilterSection section) { topicFilter_ = std::move(section); }
    FilterSection& tagFilter() { return tagFilter_; }
    const FilterSection& tagFilter() const { return tagFilter_; }
    void setTagFilter(FilterSection section) { tagFilter_ = std::move(section); }

    // An independent filter with the same selection and keys.
    std::shared_ptr<Filter> copyFilter() const;
    // Type; a section whose only key is "fav" (the favourites flag); topic; tag.
    std::vector<FilterSection> allSections() const;
    // Every selected row, section by section, rows in table order.
    std::vector<IndexPath> allSelected() const;
    // Marks the row selected; never clears a selection. A row beyond its section prints a line
    // and changes nothing; a section outside 0 to 3 changes nothing.
    void updateSelected(const IndexPath& fromIndexPath);
    int numberOfRows(int forSection) const;
    // The row's text; nothing for a row or section that does not exist.
    std::optional<std::string> text(const IndexPath& forIndexPath) const;
    // The section's localised title; nothing for an empty type, topic or tag section.
    std::optional<std::string> text(int forSection) const;
    bool isBlank() const;
    // The selection as one text: per section the selected keys joined by a tab, concatenated.
    std::string description() const;
    // The AND of the conditions of the selected sections; nothing when nothing is selected.
    std::optional<platform::Predicate> predicate() const;

private:
    // The key of a row in the section's table order; nothing (and a printed line) beyond it.
    static std::optional<std::string> rowKey(const FilterSection& section, int row);

    bool filterFavorites_ = false;
    FilterSection typeFilter_{{}, true};
    FilterSection topicFilter_{{}, false};
    FilterSection tagFilter_{{}, false};
};

}  // namespace norvalix
