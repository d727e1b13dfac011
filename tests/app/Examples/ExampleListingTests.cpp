// The rows of a subject's example list for a language: the language's text, else the "en" text,
// else the example is left out; rows keep their place in the file for the image names.
#include "Classes/Examples/ExampleListing.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"

#include "support/FakeApplication.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using norvalix::ListedExample;
using testing::ElementsAre;

// A subject as the file holds it: one example per fallback case.
const json kSubject = json::parse(R"({
  "identifier": "Equations",
  "translations": {"en": "Equations", "es": "Ecuaciones", "pt": "Equações", "he": "משוואות"},
  "examples": [
    {"en": "x+1=2", "es": "x+1=2,5"},
    {"en": "2x=4", "es": null},
    {"es": "solo\\:es"},
    {"en": "\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}", "ismatrix": "TRUE"},
    {"he": 5},
    {"en": "", "pt": "y=3"},
    {"en": "z=1", "ismatrix": "true"}
  ]
})");

TEST(ExampleListingTest, ListsTheLanguageTextElseEnglishAndSkipsExamplesWithNeither) {
    struct Case {
        const char* language;
        std::vector<ListedExample> rows;
    };
    const std::vector<Case> cases = {
        {"en",
         {{0, "x+1=2", false}, {1, "2x=4", false}, {3, "\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}", true},
          {6, "z=1", false}}},
        {"es",
         {{0, "x+1=2,5", false}, {1, "2x=4", false}, {2, "solo\\:es", false},
          {3, "\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}", true}, {6, "z=1", false}}},
        {"pt",
         {{0, "x+1=2", false}, {1, "2x=4", false}, {3, "\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}", true},
          {5, "y=3", false}, {6, "z=1", false}}},
        {"he",
         {{0, "x+1=2", false}, {1, "2x=4", false}, {3, "\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}", true},
          {6, "z=1", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(norvalix::listExamples(kSubject, c.language), c.rows);
    }
}

TEST(ExampleListingTest, TheTypedModelListsTheSameRows) {
    testsupport::FakeApplication app;
    std::optional<platform::Error> error;
    const json data = json::array({json{{"identifier", "Algebra"},
                                        {"translations", {{"en", "Algebra"}}},
                                        {"subjects", json::array({kSubject})}}});
    auto library = norvalix::ExamplesLibrary::createWithSubjectsData(data, app.persistence(), error);
    ASSERT_TRUE(library);
    const auto& subject = library->topics()[0].subjects[0];
    for (const char* language : {"en", "es", "pt", "he"}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(norvalix::listExamples(subject, language), norvalix::listExamples(kSubject, language));
    }
}

TEST(ExampleListingTest, ASubjectWithoutExamplesListsNothing) {
    EXPECT_TRUE(norvalix::listExamples(json{{"identifier", "Empty"}}, "en").empty());
    EXPECT_TRUE(norvalix::listExamples(json{{"examples", "x"}}, "en").empty());
    EXPECT_TRUE(norvalix::listExamples(json::array(), "en").empty());
    EXPECT_EQ(norvalix::exampleText(json("x"), "en"), std::nullopt);
}

}  // namespace
