// Loading the examples file: the typed model with its defaults, the validation errors and the
// order in which keys are checked, the failures of reading the file, and the restore or reset
// of the remembered topic and subject.
#include "Classes/Examples/ExamplesLibrary.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "support/FakeApplication.hpp"
#include "support/TempDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using norvalix::ExamplesLibrary;
using norvalix::ExpectedGraph;
using norvalix::SerializationError;

// One topic with one subject, small enough to change one key per case.
json validSubject() {
    // Holds just the keys that a subject must have, so optional ones start at their defaults. The
    // explicit json::array keeps the list of examples an array, where plain nested braces could be
    // read as an object.
    return json{{"identifier", "Equations"},
                {"translations", {{"en", "Equations"}, {"es", "Ecuaciones"}}},
                {"examples", json::array({json{{"en", "2x+3=7"}}})}};
}
// Returns a new value on each call, so a test can damage its copy without touching another case's
// data.
json validTopic() {
    return json{{"identifier", "Algebra"},
                {"translations", {{"en", "Algebra"}, {"es", "Álgebra"}}},
                {"subjects", json::array({validSubject()})}};
}

// The text of a file of one valid topic whose subject (or, with `inTopic`, the topic itself)
// carries an extra key holding `levels` arrays nested in each other.
std::string withNesting(int levels, bool inTopic) {
    // Builds the brackets as plain text: 3 levels give "[[[]]]". They are put in after dump(), so
    // this helper never holds a JSON value of that depth itself.
    const std::string deep = std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
    json topic = validTopic();
    (inTopic ? topic : topic["subjects"][0])["extra"] = "DEEP";
    std::string text = json::array({topic}).dump();
    // Replaces the six characters of the placeholder, its two quotes included, so that the
    // brackets stand as JSON arrays and not inside a string.
    text.replace(text.find("\"DEEP\""), 6, deep);
    return text;
}

class ExamplesLibraryTest : public testing::Test {
protected:
    // Starts from parsed data and so skips the reading of a file. The error is cleared first, so
    // what a test finds afterwards comes from this load and not from an earlier case.
    std::unique_ptr<ExamplesLibrary> load(const json& data) {
        error.reset();
        return ExamplesLibrary::createWithSubjectsData(data, app.persistence(), error);
    }
    // The bundle of a fresh folder holding "mobile_examples.json" with `text`.
    const platform::Bundle& bundleWithFile(const std::string& text) {
        // The folder object is kept in folders until the fixture is destroyed, so the returned
        // bundle has its folder for the rest of the test. A new folder for each call keeps one
        // case's file out of the next case's bundle.
        folders.push_back(std::make_unique<testsupport::TempDirectory>());
        // The stream is a temporary: it is closed at the end of this statement, so the text is on
        // disk before the bundle is made. Binary mode writes the bytes unchanged.
        std::ofstream(folders.back()->path() / "mobile_examples.json", std::ios::binary) << text;
        return platform::Bundle::atPath(folders.back()->path());
    }
    // Gives nothing in two situations: there is no error, or the error is not a serialization
    // error. Tests that must tell these apart check error itself first.
    std::optional<SerializationError> serializationError() const {
        if (!error) return std::nullopt;
        return SerializationError::from(*error);
    }
    // Sets up what an earlier run would have left behind; an absent value stands for nothing
    // remembered.
    void remember(std::optional<std::string> topic, std::optional<std::string> subject) {
        app.persistence().setLastSelectedTopicIdentifier(topic);
        app.persistence().setLastSelectedSubjectIdentifier(subject);
    }

    // Outlives the libraries that the tests create, as those are locals of the test bodies and get
    // this application's persistence.
    testsupport::FakeApplication app;
    std::optional<platform::Error> error;
    std::vector<std::unique_ptr<testsupport::TempDirectory>> folders;
};

TEST_F(ExamplesLibraryTest, BuildsTheTypedModelAndKeepsTheFileAsParsed) {
    json subject = validSubject();
    subject["prefixes"] = {{"en", "\\frac{d}{dx}"}, {"es", nullptr}};  // a null value: no typed prefixes
    subject["moveback"] = 2;
    subject["es_exclude"] = true;
    subject["expected_graph"] = "YES";
    // Under a language key, null and the number 3 both count as no text and do not fail the load.
    // The empty object still makes an example, one without any text, so two examples are expected.
    subject["examples"] = json::array({json{{"en", "x"}, {"es", nullptr}, {"pt", 3}, {"he", "y"},
                                            {"ismatrix", "TRUE"}, {"test_me", "t"}},
                                       json::object()});
    // The second subject leaves out "moveback" and "es_exclude", to show the defaults 0 and false
    // beside the first subject's 2 and true.
    json second = validSubject();
    second["identifier"] = "Limits";
    second["prefixes"] = {{"en", "\\lim_{x\\to }"}};
    second["expected_graph"] = "NO";
    json topic = validTopic();
    topic["subjects"] = json::array({subject, second});
    const json data = json::array({topic});

    auto library = load(data);
    ASSERT_TRUE(library) << (error ? error->description() : "");
    // The raw data stays complete, including the null and the number that the typed model leaves
    // out.
    EXPECT_EQ(library->subjectsData(), data);
    ASSERT_EQ(library->topics().size(), 1u);
    const auto& loaded = library->topics()[0];
    EXPECT_EQ(loaded.identifier, "Algebra");
    EXPECT_EQ(loaded.translations.at("es"), "Álgebra");
    ASSERT_EQ(loaded.subjects.size(), 2u);
    const auto& first = loaded.subjects[0];
    EXPECT_FALSE(first.prefixes.has_value());
    EXPECT_EQ(first.moveback, 2);
    EXPECT_TRUE(first.spanishExclude);
    EXPECT_EQ(first.expectsGraph, ExpectedGraph::yes);
    ASSERT_EQ(first.examples.size(), 2u);
    EXPECT_EQ(first.examples[0].en, "x");
    EXPECT_EQ(first.examples[0].es, std::nullopt);
    EXPECT_EQ(first.examples[0].pt, std::nullopt);
    EXPECT_EQ(first.examples[0].he, "y");
    EXPECT_EQ(first.examples[0].ismatrix, "TRUE");
    EXPECT_EQ(first.examples[0].testMe, "t");
    EXPECT_EQ(first.examples[1].en, std::nullopt);
    const auto& limits = loaded.subjects[1];
    ASSERT_TRUE(limits.prefixes.has_value());
    EXPECT_EQ(limits.prefixes->at("en"), "\\lim_{x\\to }");
    EXPECT_EQ(limits.expectsGraph, ExpectedGraph::no);
    EXPECT_EQ(limits.moveback, 0);
    EXPECT_FALSE(limits.spanishExclude);
}

TEST_F(ExamplesLibraryTest, OptionalKeysOfTheWrongTypeTakeTheirDefaults) {
    struct Case {
        const char* name;
        const char* key;
        json value;
    };
    // No value is converted to fit: 1.5 is not cut to 1, the number 1 does not become true, and
    // "yes" is not taken for "YES". One number among the prefixes drops the whole map.
    const std::vector<Case> cases = {
        {"moveback as text", "moveback", "3"},
        {"moveback as a fraction", "moveback", 1.5},
        {"es_exclude as a number", "es_exclude", 1},
        {"es_exclude as text", "es_exclude", "true"},
        {"expected_graph in lower case", "expected_graph", "yes"},
        {"expected_graph as a Boolean", "expected_graph", true},
        {"prefixes as an array", "prefixes", json::array({"\\int"})},
        {"prefixes with a number", "prefixes", {{"en", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json subject = validSubject();
        // Sets one optional key, while the others stay absent. That is why the same four default
        // checks hold for each case.
        subject[c.key] = c.value;
        json topic = validTopic();
        topic["subjects"] = json::array({subject});
        auto library = load(json::array({topic}));
        ASSERT_TRUE(library);
        const auto& loaded = library->topics()[0].subjects[0];
        EXPECT_EQ(loaded.moveback, 0);
        EXPECT_FALSE(loaded.spanishExclude);
        EXPECT_EQ(loaded.expectsGraph, ExpectedGraph::some);
        EXPECT_FALSE(loaded.prefixes.has_value());
    }
}

// Pins the order of the checks: identifier, translations, then subjects for a topic, and
// identifier, translations, then examples for a subject. A wrong type is reported like an absent
// key: an identifier of 7 gives missing("identifier"). An array element that is not an object is
// reported under the array's key, so the text "Limits" among the subjects gives "subjects",
// whereas a subject object without its identifier gives "identifier".
TEST_F(ExamplesLibraryTest, TheFirstRequiredKeyThatFailsIsTheMissingKey) {
    struct Case {
        const char* name;
        std::function<void(json& topic)> change;
        const char* missingKey;
    };
    // The return type is spelled out because a lambda would otherwise return a copy, and the
    // changes made through it would be lost.
    auto subjectOf = [](json& topic) -> json& { return topic["subjects"][0]; };
    const std::vector<Case> cases = {
        {"topic without identifier", [](json& t) { t.erase("identifier"); }, "identifier"},
        {"topic identifier a number", [](json& t) { t["identifier"] = 7; }, "identifier"},
        {"null translation value", [](json& t) { t["translations"]["he"] = nullptr; }, "translations"},
        {"translations an array", [](json& t) { t["translations"] = json::array({"Algebra"}); }, "translations"},
        {"identifier checked before translations",
         [](json& t) {
             // Both keys go, so the name in the error tells which one was checked first.
             t.erase("identifier");
             t.erase("translations");
         },
         "identifier"},
        {"no subjects", [](json& t) { t.erase("subjects"); }, "subjects"},
        {"a subject that is not an object", [](json& t) { t["subjects"].push_back("Limits"); }, "subjects"},
        {"subject without identifier", [&](json& t) { subjectOf(t).erase("identifier"); }, "identifier"},
        {"subject translation null", [&](json& t) { subjectOf(t)["translations"]["en"] = nullptr; }, "translations"},
        {"subject without examples", [&](json& t) { subjectOf(t).erase("examples"); }, "examples"},
        {"examples not an array", [&](json& t) { subjectOf(t)["examples"] = json::object(); }, "examples"},
        {"an example that is not an object", [&](json& t) { subjectOf(t)["examples"].push_back("x"); }, "examples"},
        {"translations checked before examples",
         [&](json& t) {
             // One key is absent and the other has the wrong type; the report of "translations"
             // shows that position in the order decides, not the kind of failure.
             subjectOf(t).erase("examples");
             subjectOf(t)["translations"] = "Equations";
         },
         "translations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json topic = validTopic();
        c.change(topic);
        // A valid topic before the broken one: the first failure still stops the whole load.
        auto library = load(json::array({validTopic(), topic}));
        EXPECT_FALSE(library);
        // Fatal, since the message below dereferences the error.
        ASSERT_TRUE(error.has_value());
        auto failure = serializationError();
        ASSERT_TRUE(failure.has_value()) << error->description();
        EXPECT_EQ(*failure, SerializationError::missing(c.missingKey));
    }
}

TEST_F(ExamplesLibraryTest, AnEmptyExamplesArrayLoads) {
    json topic = validTopic();
    // Absence is an error but emptiness is not: the key must be there and hold an array, which may
    // have no elements.
    topic["subjects"][0]["examples"] = json::array();
    auto library = load(json::array({topic}));
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->topics()[0].subjects[0].examples.empty());
}

TEST_F(ExamplesLibraryTest, AnEmptyFileArrayLoadsAndClearsBothRememberedIdentifiers) {
    remember("Algebra", "Equations");
    auto library = load(json::array());
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->topics().empty());
    // With no first topic to fall back on, the old identifiers are cleared, as they name nothing
    // in this file.
    EXPECT_EQ(app.persistence().lastSelectedTopicIdentifier(), std::nullopt);
    EXPECT_EQ(app.persistence().lastSelectedSubjectIdentifier(), std::nullopt);
}

TEST_F(ExamplesLibraryTest, RestoresOrResetsTheRememberedSelection) {
    // "Equations" is in both Algebra and Calculus but "Limits" in Calculus alone, so the cases can
    // pair a known subject with the wrong topic.
    json limits = validSubject();
    limits["identifier"] = "Limits";
    json calculus = validTopic();
    calculus["identifier"] = "Calculus";
    calculus["subjects"] = json::array({validSubject(), limits});
    json noSubjects = validTopic();
    noSubjects["identifier"] = "Empty";
    noSubjects["subjects"] = json::array();

    struct Case {
        const char* name;
        json data;
        std::optional<std::string> topic, subject;
        std::optional<std::string> expectedTopic, expectedSubject;
        bool restored;
    };
    // The remembered pair is kept or replaced as a whole. Algebra with "Limits" does not match, so
    // the first topic and its first subject are taken: Algebra and "Equations". In the "Geometry"
    // case Calculus stands first in the data and is chosen, although the remembered subject
    // exists. In the last case the topic without subjects is still taken, not skipped in favour of
    // Calculus, and the old "Limits" is cleared.
    const std::vector<Case> cases = {
        {"a pair that exists stays", json::array({validTopic(), calculus}), "Calculus", "Limits", "Calculus",
         "Limits", true},
        {"a subject of another topic resets both", json::array({validTopic(), calculus}), "Algebra", "Limits",
         "Algebra", "Equations", false},
        {"an unknown topic resets both", json::array({calculus, validTopic()}), "Geometry", "Equations", "Calculus",
         "Equations", false},
        {"only a topic remembered resets both", json::array({calculus}), "Calculus", std::nullopt, "Calculus",
         "Equations", false},
        {"nothing remembered takes the first pair", json::array({calculus}), std::nullopt, std::nullopt, "Calculus",
         "Equations", false},
        {"a first topic without subjects clears the subject", json::array({noSubjects, calculus}), std::nullopt,
         "Limits", "Empty", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remember(c.topic, c.subject);
        // Created for each case, before the load, so that it holds the lines of this load and of
        // no earlier case.
        platform::ConsoleCapture console;
        auto library = load(c.data);
        ASSERT_TRUE(library);
        EXPECT_EQ(app.persistence().lastSelectedTopicIdentifier(), c.expectedTopic);
        EXPECT_EQ(app.persistence().lastSelectedSubjectIdentifier(), c.expectedSubject);
        const std::string line = "Restored last select topic " + c.topic.value_or("") + " and subject " +
                                 c.subject.value_or("");
        if (c.restored) {
            // Demands that this line is the whole console output of the load. The other branch
            // looks for the opening words alone, so a line naming any pair would fail it.
            EXPECT_THAT(console.lines(), testing::ElementsAre(line));
        } else {
            EXPECT_FALSE(console.contains("Restored last select topic"));
        }
    }
}

TEST_F(ExamplesLibraryTest, AFailedLoadLeavesTheRememberedSelectionAlone) {
    remember("Geometry", "Circles");
    // A load that succeeded would have replaced the unknown "Geometry" with Algebra and
    // "Equations". The unchanged values show that the selection is not touched when validation
    // fails.
    json topic = validTopic();
    topic["subjects"][0].erase("examples");
    EXPECT_FALSE(load(json::array({topic})));
    EXPECT_EQ(app.persistence().lastSelectedTopicIdentifier(), "Geometry");
    EXPECT_EQ(app.persistence().lastSelectedSubjectIdentifier(), "Circles");
}

TEST_F(ExamplesLibraryTest, ReadsTheResourceFromTheBundleOrSaysWhyNot) {
    struct Case {
        const char* name;
        std::optional<std::string> fileText;  // nothing: no file in the bundle
        std::optional<ExamplesLibrary::LoadError> expected;  // nothing: loads
    };
    // With n extra arrays in the subject the file is n + 4 levels deep, so maximumNestingDepth - 4
    // lands on the limit and still loads, while - 3 goes one past it. In the last case the arrays
    // hang on the topic, which is reached after two levels. The cut-off text and the empty file
    // both fail as malformed JSON, while well-formed JSON of the wrong shape has an error of its
    // own.
    const std::vector<Case> cases = {
        {"a valid file", json::array({validTopic()}).dump(), std::nullopt},
        {"no resource", std::nullopt, ExamplesLibrary::LoadError::resourceMissing},
        {"not JSON", "[{\"identifier\": ", ExamplesLibrary::LoadError::malformedJSON},
        {"an empty file", "", ExamplesLibrary::LoadError::malformedJSON},
        {"a top-level object", validTopic().dump(), ExamplesLibrary::LoadError::notArrayOfObjects},
        {"an array holding a string", json::array({validTopic(), "Algebra"}).dump(),
         ExamplesLibrary::LoadError::notArrayOfObjects},
        // The file's array, the topic, its subjects and the subject are four levels.
        {"nested to the limit", withNesting(ExamplesLibrary::maximumNestingDepth - 4, false), std::nullopt},
        {"nested one level too deep", withNesting(ExamplesLibrary::maximumNestingDepth - 3, false),
         ExamplesLibrary::LoadError::nestedTooDeeply},
        {"300,000 levels in the remembered subject", withNesting(300000, false), ExamplesLibrary::LoadError::nestedTooDeeply},
        {"100,000 levels in a topic", withNesting(100000, true), ExamplesLibrary::LoadError::nestedTooDeeply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This test does not go through load(), so it clears the previous case's error itself.
        error.reset();
        const platform::Bundle* bundle = nullptr;
        // Declared outside the branch so that the folder still exists when the library looks for
        // the file in it.
        testsupport::TempDirectory emptyFolder;
        if (c.fileText) {
            bundle = &bundleWithFile(*c.fileText);
        } else {
            bundle = &platform::Bundle::atPath(emptyFolder.path());
        }
        platform::ConsoleCapture console;
        auto library = ExamplesLibrary::createInBundle(*bundle, app.persistence(), error);
        // Stops after the opening bracket so that it serves both outcomes: a success must not
        // print this beginning, and a failure must print it followed by the error's description.
        const std::string said = "ExamplesLibrary: cannot use " + (bundle->bundlePath() / "mobile_examples.json").string() + " (";
        if (!c.expected) {
            ASSERT_TRUE(library);
            EXPECT_FALSE(error.has_value());
            EXPECT_EQ(library->topics().size(), 1u);
            EXPECT_FALSE(console.contains(said));
        } else {
            EXPECT_FALSE(library);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->domain, ExamplesLibrary::errorDomain);
            // The enumerator's number travels as the error's code, so the two are compared as
            // long.
            EXPECT_EQ(error->code, static_cast<long>(*c.expected));
            // Without topics or examples the input screen is empty: the console says why.
            EXPECT_TRUE(console.contains(said + error->description() + "); the input screen has no topics or examples."))
                << testing::PrintToString(console.lines());
        }
    }
}

TEST_F(ExamplesLibraryTest, AFileThatDoesNotValidateIsSaidOnTheConsole) {
    // The file is readable and has the right outer shape, so the failure comes from validation. It
    // is announced with the same console line as a reading failure.
    json topic = validTopic();
    topic.erase("subjects");
    platform::ConsoleCapture console;
    const platform::Bundle& bundle = bundleWithFile(json::array({topic}).dump());
    EXPECT_FALSE(ExamplesLibrary::createInBundle(bundle, app.persistence(), error));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(console.contains("ExamplesLibrary: cannot use " + (bundle.bundlePath() / "mobile_examples.json").string() +
                                 " (" + error->description() + "); the input screen has no topics or examples."));
}

TEST_F(ExamplesLibraryTest, AValidationErrorFromTheBundleIsTheSerializationError) {
    json topic = validTopic();
    // A null translation gets past the reading stage and fails in validation. The error must
    // arrive unwrapped, equal to what createWithSubjectsData() gives for the same data.
    topic["translations"]["pt"] = nullptr;
    auto library = ExamplesLibrary::createInBundle(bundleWithFile(json::array({topic}).dump()), app.persistence(), error);
    EXPECT_FALSE(library);
    // An error of another kind, or none, makes the left side empty, and the comparison fails then
    // too.
    EXPECT_EQ(serializationError(), SerializationError::missing("translations"));
}

// An error of this type is passed on as a general platform error and must be recovered without
// loss: from(asError()) gives an equal value for both kinds, and the rejected value "three" is
// kept in userInfo.
TEST(SerializationErrorTest, CrossesAsAnErrorAndBack) {
    const auto missing = SerializationError::missing("examples");
    const auto invalid = SerializationError::invalid("moveback", "three");
    EXPECT_EQ(SerializationError::from(missing.asError()), missing);
    EXPECT_EQ(SerializationError::from(invalid.asError()), invalid);
    EXPECT_EQ(invalid.asError().userInfo.at("value"), "three");
    EXPECT_NE(missing, SerializationError::missing("subjects"));
    // The domain decides: the same "key" entry under a foreign domain is not recognised.
    EXPECT_EQ(SerializationError::from(platform::Error("OtherDomain", 0, {{"key", "examples"}})), std::nullopt);
    EXPECT_THAT(missing.asError().localizedDescription(), testing::HasSubstr("examples"));
}

}  // namespace
