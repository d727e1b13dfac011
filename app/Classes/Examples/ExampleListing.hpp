#pragma once
// The rows of a subject's example list for one interface language: each example's LaTeX in that
// language, or in "en" when the language has no text for it. An example with text in neither is
// not listed. Rows keep the example's position in the file, which names its image
// ("<topic>_<subject>_<index>.png").
//
// Pure functions; any thread.
//
//   for (const auto& row : listExamples(subjectObject, "es")) { ... row.text ... row.isMatrix ... }
#include "Classes/Examples/ExamplesModel.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

struct ListedExample {
    std::size_t index = 0;  // position in the subject's "examples"
    std::string text;       // the LaTeX to show and insert
    bool isMatrix = false;  // "ismatrix" is "TRUE": shown in the matrix cell

    bool operator==(const ListedExample& other) const = default;
};

// The example's text for `language`: its non-empty string there, else its non-empty string under
// "en", else nothing. `example` is one object of a subject's "examples" as the file holds it.
std::optional<std::string> exampleText(const nlohmann::json& example, const std::string& language);
std::optional<std::string> exampleText(const Example& example, const std::string& language);

// The listed rows of `subject` (a subject object of `ExamplesLibrary::subjectsData`), in file order.
std::vector<ListedExample> listExamples(const nlohmann::json& subject, const std::string& language);
std::vector<ListedExample> listExamples(const Subject& subject, const std::string& language);

}  // namespace norvalix
