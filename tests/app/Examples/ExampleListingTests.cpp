// The rows of a subject's example list for a language: the language's text, else the "en" text,
// else the example is left out; rows keep their place in the file for the image names.
#include "Classes/Examples/ExampleListing.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"

#include "platform/foundation/Bundle.hpp"
#include "support/FakeApplication.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using norvalix::ListedExample;
using testing::ElementsAre;

// The fixture file (Fixtures/mobile_examples.json): one subject, one example per fallback case.
class ExampleListingTest : public testing::Test {
protected:
    // Reads the fixture file through the real bundle loader. The assertion is fatal, and a fatal
    // failure in SetUp keeps the test body from running, so the accessors below can index the
    // first topic and subject without checks.
    void SetUp() override {
        library = norvalix::ExamplesLibrary::createInBundle(platform::Bundle::atPath(NORVALIX_APP_TEST_FIXTURES),
                                                            app.persistence(), error);
        ASSERT_TRUE(library) << (error ? error->description() : "");
    }
    // This and subject() give the same fixture subject in its two forms, raw JSON and typed model,
    // so that both overloads of listExamples() can be compared on equal input.
    const json& subjectObject() const { return library->subjectsData()[0]["subjects"][0]; }
    const norvalix::Subject& subject() const { return library->topics()[0].subjects[0]; }

    // Declared before library and so destroyed after it, as the library is created with this
    // application's persistence.
    testsupport::FakeApplication app;
    std::optional<platform::Error> error;
    std::unique_ptr<norvalix::ExamplesLibrary> library;
};

TEST_F(ExampleListingTest, ListsTheLanguageTextElseEnglishAndSkipsExamplesWithNeither) {
    struct Case {
        const char* language;
        std::vector<ListedExample> rows;
    };
    // Each row holds the position in the file, the text and the matrix flag. Positions keep their
    // gaps: "en" lists 0, 1, 3 and 6, because 2 has Spanish text alone and 5 Portuguese alone.
    // Position 0 has its own Spanish text, "x+1=2,5", which wins over the English "x+1=2".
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
        EXPECT_EQ(norvalix::listExamples(subjectObject(), c.language), c.rows);
    }
}

TEST_F(ExampleListingTest, TheTypedModelListsTheSameRows) {
    // The JSON overload is the reference here, since the test above pins its rows. "fr" adds a
    // language that the table there does not cover.
    for (const char* language : {"en", "es", "pt", "he", "fr"}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(norvalix::listExamples(subject(), language), norvalix::listExamples(subjectObject(), language));
    }
}

TEST(ExampleListingEdgeTest, ASubjectWithoutExamplesListsNothing) {
    // Three ways to have no usable list: the key is absent, "examples" is not an array, and the
    // subject is not an object. Each gives an empty list and no exception.
    EXPECT_TRUE(norvalix::listExamples(json{{"identifier", "Empty"}}, "en").empty());
    EXPECT_TRUE(norvalix::listExamples(json{{"examples", "x"}}, "en").empty());
    EXPECT_TRUE(norvalix::listExamples(json::array(), "en").empty());
    EXPECT_EQ(norvalix::exampleText(json("x"), "en"), std::nullopt);
}

}  // namespace
