/*
 * Turns a subject's examples into list rows in two parallel forms, one over the raw JSON and one
 * over the decoded model. Both walk the examples in order, take the text for the language or else
 * the English one, and skip an example that has neither. They share no loop, so a change to the
 * rules of one has to be made in the other as well.
 */
#include "Classes/Examples/ExampleListing.hpp"

namespace norvalix {
namespace {

std::optional<std::string> nonEmptyString(const nlohmann::json& object, const std::string& key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    // A missing key, a value of another type and an empty string all count as no text. The type
    // test has to come before get_ref, which throws when the value is not a string.
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// The pointer leads into `example` and lasts only as long as it does. A language outside these
// four gives null, and so the English text, whereas the JSON form looks up whatever key it is
// given.
const std::optional<std::string>* field(const Example& example, const std::string& language) {
    if (language == "en") return &example.en;
    if (language == "es") return &example.es;
    if (language == "pt") return &example.pt;
    if (language == "he") return &example.he;
    return nullptr;
}

bool present(const std::optional<std::string>* text) { return text != nullptr && text->has_value() && !(*text)->empty(); }

}  // namespace

std::optional<std::string> exampleText(const nlohmann::json& example, const std::string& language) {
    if (auto text = nonEmptyString(example, language)) return text;
    return nonEmptyString(example, "en");
}

std::optional<std::string> exampleText(const Example& example, const std::string& language) {
    if (const auto* text = field(example, language); present(text)) return *text;
    if (present(&example.en)) return example.en;
    return std::nullopt;
}

std::vector<ListedExample> listExamples(const nlohmann::json& subject, const std::string& language) {
    std::vector<ListedExample> rows;
    if (!subject.is_object()) return rows;
    const auto examples = subject.find("examples");
    if (examples == subject.end() || !examples->is_array()) return rows;
    for (std::size_t index = 0; index < examples->size(); ++index) {
        const nlohmann::json& example = (*examples)[index];
        auto text = exampleText(example, language);
        // Skipping leaves a gap in the indices: if the second of three examples has no text, the
        // rows carry 0 and 2.
        if (!text) continue;
        const auto matrix = example.is_object() ? example.find("ismatrix") : example.end();
        // Only the string "TRUE" counts; a JSON true, "true" or a missing key leaves the row
        // plain.
        const bool isMatrix = example.is_object() && matrix != example.end() && matrix->is_string() &&
                              matrix->get_ref<const std::string&>() == "TRUE";
        rows.push_back({index, std::move(*text), isMatrix});
    }
    return rows;
}

std::vector<ListedExample> listExamples(const Subject& subject, const std::string& language) {
    std::vector<ListedExample> rows;
    for (std::size_t index = 0; index < subject.examples.size(); ++index) {
        const Example& example = subject.examples[index];
        auto text = exampleText(example, language);
        if (!text) continue;
        // An unset ismatrix never equals an optional that holds a value, so it gives false.
        rows.push_back({index, std::move(*text), example.ismatrix == std::optional<std::string>("TRUE")});
    }
    return rows;
}

}  // namespace norvalix
