/*
 * Loads the bundled examples through a chain of checks, each ending the load with a null result
 * and an error: find the resource, read it, limit its nesting, parse it, check its shape and
 * decode every topic. Once all topics are decoded, the stored topic and subject identifiers are
 * compared with them and replaced where they no longer fit, so a failed load leaves the stored
 * selection alone. The library then takes over both the raw JSON and the decoded topics, which
 * stand in the same order.
 */
#include "Classes/Examples/ExamplesLibrary.hpp"

#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace norvalix {
namespace {

platform::Error loadError(ExamplesLibrary::LoadError code, const std::string& description) {
    return platform::Error::withDescription(ExamplesLibrary::errorDomain, static_cast<long>(code), description);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream contents;
    // For an empty file this sets the fail bit on `contents` and not on `file`, so the result is
    // an empty string, which is later refused as malformed JSON and not as unreadable.
    contents << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return std::move(contents).str();
}

// Whether arrays and objects nest deeper than `limit` anywhere in `text`; brackets inside strings
// do not count. Read before parsing, so that a deep file is refused in one linear pass.
bool nestsDeeperThan(std::string_view text, int limit) {
    // Depth equal to the limit still passes: with a limit of 2, "[[1]]" is accepted and "[[[1]]]"
    // stops the scan at its third bracket.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. Without this the scan would lose track of where strings end and count the
            // braces of LaTeX text as nesting.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            // Whether brackets match is left to the parser: text that closes more than it has
            // opened takes the depth below zero here and fails to parse afterwards.
            --depth;
        }
    }
    return false;
}

}  // namespace

ExamplesLibrary::ExamplesLibrary(nlohmann::json subjectsData, std::vector<Topic> topics)
    : subjectsData_(std::move(subjectsData)), topics_(std::move(topics)) {}

std::unique_ptr<ExamplesLibrary> ExamplesLibrary::createInBundle(const platform::Bundle& bundle,
                                                                 SettingsPersistenceType& persistence,
                                                                 std::optional<platform::Error>& error) {
    auto library = readInBundle(bundle, persistence, error);
    // The printed path is put together from the bundle's folder, because the lookup itself may be
    // what failed and then has no path to give. The error stays set for the caller.
    if (!library && error) {
        platform::consolePrint("ExamplesLibrary: cannot use " + (bundle.bundlePath() / "mobile_examples.json").string() +
                               " (" + error->description() + "); the input screen has no topics or examples.");
    }
    return library;
}

std::unique_ptr<ExamplesLibrary> ExamplesLibrary::readInBundle(const platform::Bundle& bundle,
                                                               SettingsPersistenceType& persistence,
                                                               std::optional<platform::Error>& error) {
    const auto path = bundle.pathForResource("mobile_examples", "json");
    if (!path) {
        error = loadError(LoadError::resourceMissing, "The resource mobile_examples.json is not in the bundle");
        return nullptr;
    }
    const auto text = readWholeFile(*path);
    if (!text) {
        error = loadError(LoadError::unreadable, "The file mobile_examples.json could not be read");
        return nullptr;
    }
    if (nestsDeeperThan(*text, maximumNestingDepth)) {
        error = loadError(LoadError::nestedTooDeeply, "The file mobile_examples.json nests deeper than " +
                                                          std::to_string(maximumNestingDepth) + " levels");
        return nullptr;
    }
    // With exceptions off, a syntax error gives a discarded value instead of a throw, so that has
    // to be tested before the value is used.
    nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        error = loadError(LoadError::malformedJSON, "The file mobile_examples.json is not valid JSON");
        return nullptr;
    }
    // all_of is true for an empty array, so a file holding only [] passes and gives a library
    // without topics.
    const bool arrayOfObjects =
        parsed.is_array() && std::all_of(parsed.begin(), parsed.end(), [](const nlohmann::json& element) {
            return element.is_object();
        });
    if (!arrayOfObjects) {
        error = loadError(LoadError::notArrayOfObjects, "The file mobile_examples.json is not an array of objects");
        return nullptr;
    }
    return createWithSubjectsData(std::move(parsed), persistence, error);
}

std::unique_ptr<ExamplesLibrary> ExamplesLibrary::createWithSubjectsData(nlohmann::json subjectsData,
                                                                         SettingsPersistenceType& persistence,
                                                                         std::optional<platform::Error>& error) {
    if (!subjectsData.is_array()) {
        error = loadError(LoadError::notArrayOfObjects, "The examples are not an array of objects");
        return nullptr;
    }
    std::vector<Topic> topics;
    topics.reserve(subjectsData.size());
    // One topic that cannot be decoded refuses the whole set; the topics decoded before it are
    // dropped.
    for (const nlohmann::json& element : subjectsData) {
        std::optional<SerializationError> failure;
        auto topic = element.is_object() ? Topic::fromJson(element, failure) : std::nullopt;
        if (!topic) {
            // No failure is recorded when the element was not an object, since Topic::fromJson was
            // then not called; the general error stands in for it.
            if (!failure) {
                error = loadError(LoadError::notArrayOfObjects, "The examples are not an array of objects");
            } else {
                error = failure->asError();
            }
            return nullptr;
        }
        topics.push_back(std::move(*topic));
    }
    // Has to run before the next line, which moves the topics away.
    restoreSelection(topics, persistence);
    return std::unique_ptr<ExamplesLibrary>(new ExamplesLibrary(std::move(subjectsData), std::move(topics)));
}

// The outcome lies only in `persistence`: afterwards it names a topic and subject that exist
// together, or the first topic with its first subject, or as much of that pair as there is.
void ExamplesLibrary::restoreSelection(const std::vector<Topic>& topics, SettingsPersistenceType& persistence) {
    const auto topicID = persistence.lastSelectedTopicIdentifier();
    const auto subjectID = persistence.lastSelectedSubjectIdentifier();
    // One identifier without the other counts as no selection.
    if (topicID && subjectID) {
        const auto topic = std::find_if(topics.begin(), topics.end(),
                                        [&](const Topic& candidate) { return candidate.identifier == *topicID; });
        if (topic != topics.end()) {
            // The subject is looked for only within the stored topic. If the topic is still there
            // but the subject is not, the selection goes back to the first topic of all, not to
            // the first subject of the stored one.
            const bool hasSubject = std::any_of(topic->subjects.begin(), topic->subjects.end(),
                                                [&](const Subject& subject) { return subject.identifier == *subjectID; });
            if (hasSubject) {
                platform::consolePrint("Restored last select topic " + *topicID + " and subject " + *subjectID);
                return;
            }
        }
    }
    // With no topics, front() below would be undefined, and identifiers kept from earlier data
    // would name nothing.
    if (topics.empty()) {
        persistence.setLastSelectedTopicIdentifier(std::nullopt);
        persistence.setLastSelectedSubjectIdentifier(std::nullopt);
        return;
    }
    const Topic& first = topics.front();
    persistence.setLastSelectedTopicIdentifier(first.identifier);
    // A first topic without subjects is stored with the subject cleared, so the next load finds an
    // incomplete pair and chooses afresh.
    persistence.setLastSelectedSubjectIdentifier(
        first.subjects.empty() ? std::nullopt : std::optional<std::string>(first.subjects.front().identifier));
}

}  // namespace norvalix
