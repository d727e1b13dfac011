// The examples file that the app ships (app/Resources/mobile_examples.json): it loads, holds
// enough examples, gives every topic and subject a title in each interface language, keeps
// "Statistics" off the first tab, and marks its matrix examples.
#include "Classes/Examples/ExampleListing.hpp"
#include "Classes/Examples/ExamplesLibrary.hpp"

#include "platform/foundation/Bundle.hpp"
#include "support/FakeApplication.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using norvalix::ExamplesLibrary;

// Walks the library built from the shipped examples file and holds its content to rules that the
// loader does not enforce, since the loader also accepts missing translations and empty lists.
// SetUp() loads the file anew for each test and stops the test if that fails, so the bodies can
// use library directly. The tests then go through topics, subjects and examples and name the
// offending entry in their messages. The language codes here drive both the title check and the
// listing check, so a new code extends both.
const char* const kLanguages[] = {"en", "es", "pt", "he"};

class ShippedExamplesTest : public testing::Test {
protected:
    // The fatal assertion keeps a test body from running with a null library and prints the
    // loader's description of the problem.
    void SetUp() override {
        library = ExamplesLibrary::createInBundle(platform::Bundle::atPath(NORVALIX_APP_RESOURCES), app.persistence(),
                                                  error);
        ASSERT_TRUE(library) << (error ? error->description() : "");
    }
    testsupport::FakeApplication app;
    std::optional<platform::Error> error;
    std::unique_ptr<ExamplesLibrary> library;
};

TEST_F(ShippedExamplesTest, LoadsWithAtLeastSixtyExamples) {
    size_t examples = 0;
    for (const auto& topic : library->topics()) {
        for (const auto& subject : topic.subjects) examples += subject.examples.size();
    }
    // A lower bound and not an exact count, so examples can be added without a change here.
    EXPECT_GE(examples, 60u);
}

TEST_F(ShippedExamplesTest, EveryTopicAndSubjectHasATitleInEachLanguage) {
    for (const auto& topic : library->topics()) {
        for (const char* language : kLanguages) {
            auto title = topic.translations.find(language);
            // Fatal, because the next line dereferences the iterator, which must not be the end of
            // the map.
            ASSERT_NE(title, topic.translations.end()) << topic.identifier << " " << language;
            EXPECT_FALSE(title->second.empty()) << topic.identifier << " " << language;
        }
        EXPECT_FALSE(topic.subjects.empty()) << topic.identifier;
        // Starts afresh for each topic: an identifier may not occur twice within a topic, while
        // the same one in two topics passes. insert() returns false in second when the value is
        // already there.
        std::set<std::string> identifiers;
        for (const auto& subject : topic.subjects) {
            EXPECT_TRUE(identifiers.insert(subject.identifier).second) << "twice: " << subject.identifier;
            for (const char* language : kLanguages) {
                auto title = subject.translations.find(language);
                ASSERT_NE(title, subject.translations.end()) << subject.identifier << " " << language;
                EXPECT_FALSE(title->second.empty()) << subject.identifier << " " << language;
            }
        }
    }
}

TEST_F(ShippedExamplesTest, StatisticsIsPresentButNotTheFirstTopic) {
    // front() on an empty vector is undefined behaviour, so emptiness is ruled out first.
    ASSERT_FALSE(library->topics().empty());
    EXPECT_NE(library->topics().front().identifier, "Statistics");
    bool hasStatistics = false;
    for (const auto& topic : library->topics()) hasStatistics = hasStatistics || topic.identifier == "Statistics";
    EXPECT_TRUE(hasStatistics);
}

TEST_F(ShippedExamplesTest, EveryExampleIsListedInEveryLanguage) {
    for (const auto& topic : library->topics()) {
        for (const auto& subject : topic.subjects) {
            for (const char* language : kLanguages) {
                // listExamples() leaves out an example that has neither the language's text nor
                // English text, so equal sizes mean that none was dropped. As "en" is among the
                // languages, each example must have English text.
                EXPECT_EQ(norvalix::listExamples(subject, language).size(), subject.examples.size())
                    << topic.identifier << "/" << subject.identifier << " " << language;
            }
        }
    }
}

TEST_F(ShippedExamplesTest, PrefixesOfTheCalculusSubjectsAndMatrixExamples) {
    // Collects the subjects of all topics under their identifiers; if one occurs in two topics,
    // the later replaces the earlier. The pointers lead into library and stay valid for the length
    // of the test.
    std::map<std::string, const norvalix::Subject*> subjects;
    for (const auto& topic : library->topics()) {
        for (const auto& subject : topic.subjects) subjects[subject.identifier] = &subject;
    }
    // Checked with count() because operator[] would insert a null pointer for an absent name, and
    // the lines below dereference the result.
    ASSERT_TRUE(subjects.count("Derivatives") && subjects.count("Integrals") && subjects.count("Limits"));
    EXPECT_EQ(subjects["Derivatives"]->prefixes->at("en"), "\\frac{d}{dx}");
    EXPECT_EQ(subjects["Integrals"]->prefixes->at("en"), "\\int");
    EXPECT_EQ(subjects["Limits"]->prefixes->at("en"), "\\lim_{x\\to }");
    EXPECT_EQ(subjects["Limits"]->moveback, 1);

    size_t matrixExamples = 0;
    for (const auto& [identifier, subject] : subjects) {
        for (const auto& example : subject->examples) {
            // An absent flag is not equal to "TRUE", so unmarked examples are skipped, as is any
            // other spelling.
            if (example.ismatrix != std::optional<std::string>("TRUE")) continue;
            ++matrixExamples;
            EXPECT_THAT(example.en.value_or(""), testing::HasSubstr("\\begin{pmatrix}")) << identifier;
        }
    }
    // Guards the loop above, which would pass without a single comparison if no example carried
    // the flag.
    EXPECT_GE(matrixExamples, 3u);
}

TEST_F(ShippedExamplesTest, BracesAndEnvironmentsOfEveryExampleBalance) {
    for (const auto& topic : library->topics()) {
        for (const auto& subject : topic.subjects) {
            for (const auto& example : subject.examples) {
                const std::string text = example.en.value_or("");
                SCOPED_TRACE(text);
                // Empty text would pass each count below with zeros.
                ASSERT_FALSE(text.empty());
                int depth = 0;
                for (char c : text) {
                    if (c == '{') ++depth;
                    if (c == '}') --depth;
                    // Checked after each character because the final sum is not enough: "}{" ends
                    // at 0 but is at -1 after its first character.
                    ASSERT_GE(depth, 0);
                }
                EXPECT_EQ(depth, 0);
                size_t lefts = 0, rights = 0, begins = 0, ends = 0;
                // Each search restarts one character past the last hit, so each occurrence is
                // counted once. For "\begin{pmatrix}1&2\\3&4\end{pmatrix}" the counts are one
                // begin, one end and no \left or \right, and the brace depth goes 1, 0, 1, 0.
                for (size_t at = text.find("\\left"); at != std::string::npos; at = text.find("\\left", at + 1)) ++lefts;
                for (size_t at = text.find("\\right"); at != std::string::npos; at = text.find("\\right", at + 1)) ++rights;
                for (size_t at = text.find("\\begin{"); at != std::string::npos; at = text.find("\\begin{", at + 1)) ++begins;
                for (size_t at = text.find("\\end{"); at != std::string::npos; at = text.find("\\end{", at + 1)) ++ends;
                EXPECT_EQ(lefts, rights);
                EXPECT_EQ(begins, ends);
            }
        }
    }
}

}  // namespace
